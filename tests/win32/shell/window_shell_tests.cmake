# The window shell's Win32 backend, with the recording stand-in engine, and the
# program built on it (included from ../CMakeLists.txt). Tests that make
# windows carry the label window_system: scripts/test-windows.sh runs them in a
# session with a display driver.
set(_shell_tests "${_here}/shell")

add_library(fwh_recording_engine STATIC "${_shell_tests}/recording_engine.cpp" "${_shell_tests}/shell_support.cpp")
target_link_libraries(fwh_recording_engine PUBLIC fwh_window_shell_win32 fwh_window_shell fwh_base)
target_include_directories(fwh_recording_engine PUBLIC "${_shell_tests}")
fwh_warnings(fwh_recording_engine)

add_executable(fwh_window_shell_tests "${_shell_tests}/shell_test.cpp" $<TARGET_OBJECTS:fwh_resources>)
target_link_libraries(fwh_window_shell_tests PRIVATE fwh_recording_engine GTest::gtest)
set_target_properties(fwh_window_shell_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${FWH_WINDOWS_BIN}")
fwh_warnings(fwh_window_shell_tests)
gtest_add_tests(TARGET fwh_window_shell_tests SOURCES "${_shell_tests}/shell_test.cpp" TEST_LIST _shell_test_list)
set_tests_properties(${_shell_test_list} PROPERTIES RESOURCE_LOCK wine_prefix TIMEOUT 120 LABELS window_system)

# The shell as a process, started by the tests below.
fwh_windows_program(shell_probe "${_shell_tests}/shell_probe.cpp")
target_link_libraries(shell_probe PRIVATE fwh_recording_engine fwh_window_shell)

fwh_windows_program(fwh_window_shell_process_tests "${_shell_tests}/shell_process_test.cpp" "${_here}/support.cpp")
target_link_libraries(fwh_window_shell_process_tests PRIVATE GTest::gtest_main)
target_include_directories(fwh_window_shell_process_tests PRIVATE "${_here}")
add_dependencies(fwh_window_shell_process_tests shell_probe fernwhistle)
gtest_add_tests(TARGET fwh_window_shell_process_tests SOURCES "${_shell_tests}/shell_process_test.cpp"
                TEST_LIST _shell_process_tests)
set_tests_properties(${_shell_process_tests} PROPERTIES RESOURCE_LOCK wine_prefix TIMEOUT 120 LABELS window_system)

# The program imports only the system's libraries; the engine's loader comes at run time.
find_program(FWH_OBJDUMP x86_64-w64-mingw32-objdump REQUIRED)
add_test(NAME Win32Program.ImportsOnlySystemLibraries
         COMMAND "${CMAKE_COMMAND}" -DOBJDUMP=${FWH_OBJDUMP} -DPROGRAM=$<TARGET_FILE:fernwhistle>
                 -P "${_shell_tests}/check_imports.cmake")

# The program's window logic on this shell, with the real configuration.
add_executable(fwh_window_shell_program_tests "${_shell_tests}/program_test.cpp" "${_here}/support.cpp"
               $<TARGET_OBJECTS:fwh_resources>)
target_link_libraries(fwh_window_shell_program_tests PRIVATE fwh_recording_engine fwh_window fwh_config
                      fwh_updater fwh_os fwh_build_config GTest::gtest)
target_include_directories(fwh_window_shell_program_tests PRIVATE "${_here}")
set_target_properties(fwh_window_shell_program_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${FWH_WINDOWS_BIN}")
fwh_warnings(fwh_window_shell_program_tests)
gtest_add_tests(TARGET fwh_window_shell_program_tests SOURCES "${_shell_tests}/program_test.cpp"
                TEST_LIST _program_tests)
set_tests_properties(${_program_tests} PROPERTIES RESOURCE_LOCK wine_prefix TIMEOUT 120 LABELS window_system)
