# The window shell's Win32 backend: windows of the system's own, each view's
# web engine behind an engine seam, WebView2 as the engine. The page bridge's
# relay is a script of its own, embedded at build time.
include(${CMAKE_CURRENT_LIST_DIR}/webview2_sdk.cmake)

set(_win32_dir "${CMAKE_CURRENT_SOURCE_DIR}/src/window_shell/win32")
set(_relay "${FWH_GENERATED}/win32_relay_script.cpp")
add_custom_command(
  OUTPUT "${_relay}"
  COMMAND "${CMAKE_COMMAND}" -DINPUT=${_win32_dir}/relay.js -DOUTPUT=${_relay} -DNAME=RELAY_SCRIPT
          -P "${PROJECT_SOURCE_DIR}/cmake/embed_text.cmake"
  DEPENDS "${_win32_dir}/relay.js" "${PROJECT_SOURCE_DIR}/cmake/embed_text.cmake")

file(GLOB _win32_sources CONFIGURE_DEPENDS "${_win32_dir}/*.cpp")
add_library(fwh_window_shell_win32 STATIC ${_win32_sources} "${_relay}")
target_link_libraries(fwh_window_shell_win32 PUBLIC fwh_window_shell
                      PRIVATE fwh_base fwh_webview2_sdk user32 gdi32 dwmapi shlwapi bcrypt ole32 shell32 uuid)
target_compile_definitions(fwh_window_shell_win32 PRIVATE UNICODE _UNICODE)
fwh_warnings(fwh_window_shell_win32)
