# The Windows window shell's engine: the WebView2 SDK, fetched with the
# machine's dotnet into the build folder (scripts/fetch-webview2-sdk.sh). Only
# its headers and its x64 loader are used; the loader is loaded at run time
# from beside the executable, so nothing links against it.
set(FWH_WEBVIEW2_SDK "" CACHE PATH "The WebView2 SDK's native folder (empty: fetched into the build folder)")
if(NOT FWH_WEBVIEW2_SDK)
  execute_process(
    COMMAND bash "${PROJECT_SOURCE_DIR}/scripts/fetch-webview2-sdk.sh" "${CMAKE_BINARY_DIR}/webview2"
    OUTPUT_VARIABLE _native OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE _fetched)
  if(NOT _fetched EQUAL 0)
    message(FATAL_ERROR "The WebView2 SDK could not be fetched (see the output above)")
  endif()
  set(FWH_WEBVIEW2_SDK "${_native}" CACHE PATH "The WebView2 SDK's native folder" FORCE)
endif()
if(NOT EXISTS "${FWH_WEBVIEW2_SDK}/include/WebView2.h" OR NOT EXISTS "${FWH_WEBVIEW2_SDK}/x64/WebView2Loader.dll")
  message(FATAL_ERROR "No WebView2 SDK in ${FWH_WEBVIEW2_SDK}")
endif()

add_library(fwh_webview2_sdk INTERFACE)
# The SDK's header is not ours to keep free of warnings.
target_include_directories(fwh_webview2_sdk SYSTEM INTERFACE
  "${PROJECT_SOURCE_DIR}/cmake/webview2/compat" "${FWH_WEBVIEW2_SDK}/include")

# The loader sits beside the programs that use it.
configure_file("${FWH_WEBVIEW2_SDK}/x64/WebView2Loader.dll" "${FWH_WINDOWS_BIN}/WebView2Loader.dll" COPYONLY)

# ---- the Win32 window shell ---------------------------------------------------------
set(_shell_dir "${CMAKE_CURRENT_SOURCE_DIR}/src/platform/shell")
set(_embedded)
foreach(_script bridge autostart updater)
  string(TOUPPER "${_script}_SCRIPT" _name)
  set(_output "${FWH_GENERATED}/win32_${_script}_script.cpp")
  add_custom_command(
    OUTPUT "${_output}"
    COMMAND "${CMAKE_COMMAND}" -DINPUT=${_shell_dir}/win32/${_script}.js -DOUTPUT=${_output} -DNAME=${_name}
            -P "${PROJECT_SOURCE_DIR}/cmake/embed_text.cmake"
    DEPENDS "${_shell_dir}/win32/${_script}.js" "${PROJECT_SOURCE_DIR}/cmake/embed_text.cmake")
  list(APPEND _embedded "${_output}")
endforeach()

file(GLOB _win32_shell_sources CONFIGURE_DEPENDS "${_shell_dir}/win32/*.cpp")
fwh_library(fwh_win32_shell ${_win32_shell_sources} ${_embedded}
            "${_shell_dir}/commands.cpp" "${_shell_dir}/local_serving.cpp" "${_shell_dir}/permissions.cpp")
target_link_libraries(fwh_win32_shell PUBLIC fwh_core fwh_os fwh_webview2_sdk user32 gdi32 dwmapi shlwapi bcrypt
                      ole32 shell32 uuid)
# Addresses, for the handlers' parsed addresses.
if(NOT TARGET fwh_url)
  fwh_library(fwh_url "${CMAKE_CURRENT_SOURCE_DIR}/src/platform/url/windows/url.cpp")
  target_link_libraries(fwh_url PUBLIC fwh_core fwh_os normaliz)
endif()
target_link_libraries(fwh_win32_shell PUBLIC fwh_url)
