# The Windows window shell's tests, with the recording stand-in engine, under
# Wine (see scripts/test-windows.sh).
set(_shell_tests "${CMAKE_CURRENT_SOURCE_DIR}/windows/shell")

add_library(fwh_recording_engine STATIC "${_shell_tests}/recording_engine.cpp" "${_shell_tests}/shell_support.cpp")
target_link_libraries(fwh_recording_engine PUBLIC fwh_win32_shell)
target_include_directories(fwh_recording_engine PUBLIC "${_shell_tests}")
fwh_warnings(fwh_recording_engine)

add_executable(fwh_win32_shell_tests "${_shell_tests}/shell_test.cpp" $<TARGET_OBJECTS:fwh_resources>)
target_link_libraries(fwh_win32_shell_tests PRIVATE fwh_recording_engine GTest::gtest)
set_target_properties(fwh_win32_shell_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${FWH_WINDOWS_BIN}")
fwh_warnings(fwh_win32_shell_tests)
gtest_add_tests(TARGET fwh_win32_shell_tests SOURCES "${_shell_tests}/shell_test.cpp" TEST_LIST _shell_test_list)
# Tests that make windows carry the label window_system: the test script runs
# them in a session with a display driver.
set_tests_properties(${_shell_test_list} PROPERTIES RESOURCE_LOCK wine_prefix TIMEOUT 120 LABELS window_system)

# The shell as a process, started by the Windows tests.
add_executable(shell_probe "${_shell_tests}/shell_probe.cpp"
               "${CMAKE_CURRENT_SOURCE_DIR}/../shell/src/platform/instance/plugin.cpp")
target_link_libraries(shell_probe PRIVATE fwh_recording_engine fwh_services)
set_target_properties(shell_probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${FWH_WINDOWS_BIN}")
fwh_warnings(shell_probe)

fwh_windows_program(fwh_win32_shell_process_tests "${_shell_tests}/shell_process_test.cpp" "${_here}/support.cpp")
target_link_libraries(fwh_win32_shell_process_tests PRIVATE GTest::gtest_main)
target_include_directories(fwh_win32_shell_process_tests PRIVATE "${_here}")
add_dependencies(fwh_win32_shell_process_tests shell_probe)
gtest_add_tests(TARGET fwh_win32_shell_process_tests SOURCES "${_shell_tests}/shell_process_test.cpp"
                TEST_LIST _shell_process_tests)
set_tests_properties(${_shell_process_tests} PROPERTIES RESOURCE_LOCK wine_prefix TIMEOUT 120 LABELS window_system)

# The address parser of the Windows build, against the same cases as the Linux one.
fwh_windows_program(fwh_url_tests "${CMAKE_CURRENT_SOURCE_DIR}/unit/url_test.cpp")
target_link_libraries(fwh_url_tests PRIVATE fwh_url GTest::gtest_main)
gtest_add_tests(TARGET fwh_url_tests SOURCES "${CMAKE_CURRENT_SOURCE_DIR}/unit/url_test.cpp" TEST_LIST _url_tests)
set_tests_properties(${_url_tests} PROPERTIES RESOURCE_LOCK wine_prefix TIMEOUT 120)

# The shell imports only the system's libraries; the engine's loader comes at run time.
find_program(FWH_OBJDUMP x86_64-w64-mingw32-objdump REQUIRED)
add_test(NAME Win32Imports.TheShellImportsOnlySystemLibraries
         COMMAND "${CMAKE_COMMAND}" -DOBJDUMP=${FWH_OBJDUMP} -DPROGRAM=$<TARGET_FILE:shell_probe>
                 -P "${_shell_tests}/check_imports.cmake")
