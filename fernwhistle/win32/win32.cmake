# The rest of the Windows build (mingw-w64), after every layer but the window
# shell's backend and the entry: the program's resources and
# fernwhistle_services.exe, which carries the Windows services without a window.
enable_language(RC)

# Every Windows program in one folder, so that tests find each other's programs.
set(FWH_WINDOWS_BIN "${CMAKE_BINARY_DIR}/bin" CACHE INTERNAL "")

# The resources: icon group 32512 from the bundle icon, version information and
# the manifest.
set(FWH_PRODUCT_NAME "Fernwhistle")
set(FWH_ICON_FILE "${CMAKE_CURRENT_SOURCE_DIR}/icons/icon.ico")
set(FWH_MANIFEST_FILE "${CMAKE_CURRENT_SOURCE_DIR}/win32/fernwhistle.manifest")
configure_file(win32/fernwhistle.rc.in "${FWH_GENERATED}/fernwhistle.rc" @ONLY)
add_library(fwh_resources OBJECT "${FWH_GENERATED}/fernwhistle.rc")
set_source_files_properties("${FWH_GENERATED}/fernwhistle.rc" PROPERTIES
  OBJECT_DEPENDS "${FWH_ICON_FILE};${FWH_MANIFEST_FILE}")

# The Windows services behind a small command line (see its source).
add_executable(fernwhistle_services win32/services_main.cpp $<TARGET_OBJECTS:fwh_resources>)
target_link_libraries(fernwhistle_services PRIVATE fwh_os fwh_base fwh_build_config)
set_target_properties(fernwhistle_services PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${FWH_WINDOWS_BIN}")
fwh_warnings(fernwhistle_services)

# The WebView2 loader sits beside the programs that load it.
configure_file("${FWH_WEBVIEW2_SDK}/x64/WebView2Loader.dll" "${FWH_WINDOWS_BIN}/WebView2Loader.dll" COPYONLY)
