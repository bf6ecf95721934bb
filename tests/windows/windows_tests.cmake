# The Windows services' tests, run under Wine (scripts/test-windows.sh). They
# share one Wine prefix, so they run one at a time.
set(_here "${CMAKE_CURRENT_SOURCE_DIR}/windows")
find_package(Python3 REQUIRED COMPONENTS Interpreter)

function(fwh_windows_program name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE fwh_services fwh_os fwh_core)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${FWH_WINDOWS_BIN}")
  fwh_warnings(${name})
endfunction()

# Programs that the tests start.
fwh_windows_program(recorder "${_here}/helpers/recorder.cpp")
fwh_windows_program(forge_launch "${_here}/helpers/forge_launch.cpp")
fwh_windows_program(fatal_probe "${_here}/helpers/fatal_probe.cpp")
# The default window icon of three executables: with the program's resources,
# with an icon whose alpha bytes are all 0, and with no icon at all.
fwh_windows_program(icon_probe_program "${_here}/helpers/icon_probe.cpp"
                    $<TARGET_OBJECTS:fwh_resources>)
set(FWH_ZERO_ALPHA_ICON "${FWH_WINDOWS_BIN}/fixtures/zero_alpha.ico")
add_custom_command(
  OUTPUT "${FWH_ZERO_ALPHA_ICON}"
  COMMAND "${Python3_EXECUTABLE}" "${_here}/make_zero_alpha_icon.py" "${FWH_ZERO_ALPHA_ICON}"
  DEPENDS "${_here}/make_zero_alpha_icon.py")
configure_file("${_here}/zero_alpha_icon.rc.in" "${CMAKE_CURRENT_BINARY_DIR}/zero_alpha_icon.rc" @ONLY)
set_source_files_properties("${CMAKE_CURRENT_BINARY_DIR}/zero_alpha_icon.rc" PROPERTIES
  OBJECT_DEPENDS "${FWH_ZERO_ALPHA_ICON}")
fwh_windows_program(icon_probe_zero_alpha "${_here}/helpers/icon_probe.cpp"
                    "${CMAKE_CURRENT_BINARY_DIR}/zero_alpha_icon.rc")
fwh_windows_program(icon_probe_none "${_here}/helpers/icon_probe.cpp")

# The program's icon file, for the pixels the tests expect.
configure_file("${PROJECT_SOURCE_DIR}/shell/icons/icon.ico" "${FWH_WINDOWS_BIN}/fixtures/icon.ico" COPYONLY)

file(GLOB _test_sources CONFIGURE_DEPENDS "${_here}/*_test.cpp")
fwh_windows_program(fwh_windows_tests ${_test_sources} "${_here}/support.cpp")
target_link_libraries(fwh_windows_tests PRIVATE fwh_installer_command GTest::gtest_main version ntdll)
target_include_directories(fwh_windows_tests PRIVATE "${_here}")
add_dependencies(fwh_windows_tests recorder forge_launch fatal_probe icon_probe_program icon_probe_zero_alpha
                 icon_probe_none fernwhistle_services)

gtest_add_tests(TARGET fwh_windows_tests SOURCES ${_test_sources} TEST_LIST _windows_tests)
set_tests_properties(${_windows_tests} PROPERTIES RESOURCE_LOCK wine_prefix TIMEOUT 120)
include(${CMAKE_CURRENT_SOURCE_DIR}/windows/shell/win32_shell_tests.cmake)
