# The Windows build (mingw-w64): the portable core, the Windows backends of the
# platform layer and the program's resources. A WebView2 host cannot be built
# here, so there is no window shell and no program window; the services are
# carried by fernwhistle_services.exe.
enable_language(RC)

# Every Windows program in one folder, so that tests find each other's programs.
set(FWH_WINDOWS_BIN "${CMAKE_BINARY_DIR}/bin" CACHE INTERNAL "")

fwh_sources(os_sources platform/os/windows platform/text/windows)
fwh_library(fwh_os ${os_sources})
target_link_libraries(fwh_os PUBLIC fwh_core ole32 shell32 uuid)
# The system's wide-character calls everywhere, also behind its generic names.
target_compile_definitions(fwh_os PUBLIC UNICODE _UNICODE)

# The installer's command line. The rest of the updater needs libraries that
# this build does not have yet.
fwh_library(fwh_installer_command "${CMAKE_CURRENT_SOURCE_DIR}/src/platform/updater/installer_command.cpp")
target_link_libraries(fwh_installer_command PUBLIC fwh_core)

fwh_sources(service_sources platform/autostart/windows platform/instance/windows platform/icon/windows)
fwh_library(fwh_services ${service_sources})
target_link_libraries(fwh_services PUBLIC fwh_core fwh_os advapi32 user32 gdi32)

# The resources: icon group 32512 from the bundle icon, version information and
# the manifest.
set(FWH_PRODUCT_NAME "Fernwhistle")
set(FWH_ICON_FILE "${CMAKE_CURRENT_SOURCE_DIR}/icons/icon.ico")
set(FWH_MANIFEST_FILE "${CMAKE_CURRENT_SOURCE_DIR}/windows/fernwhistle.manifest")
configure_file(windows/fernwhistle.rc.in "${FWH_GENERATED}/fernwhistle.rc" @ONLY)
add_library(fwh_resources OBJECT "${FWH_GENERATED}/fernwhistle.rc")
set_source_files_properties("${FWH_GENERATED}/fernwhistle.rc" PROPERTIES
  OBJECT_DEPENDS "${FWH_ICON_FILE};${FWH_MANIFEST_FILE}")

# The Windows services behind a small command line (see its source).
add_executable(fernwhistle_services windows/services_main.cpp $<TARGET_OBJECTS:fwh_resources>)
target_link_libraries(fernwhistle_services PRIVATE fwh_services fwh_os fwh_core)
set_target_properties(fernwhistle_services PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${FWH_WINDOWS_BIN}")
fwh_warnings(fernwhistle_services)
include(${CMAKE_CURRENT_SOURCE_DIR}/win32_shell.cmake)
