cmake_minimum_required(VERSION 3.25)
# Fails unless PROGRAM imports only libraries that every Windows system has:
#   cmake -DOBJDUMP=... -DPROGRAM=... -P check_imports.cmake
# The WebView2 loader in particular is loaded at run time, never imported.
set(_system
  advapi32 bcrypt comctl32 crypt32 dwmapi gdi32 iphlpapi kernel32 msvcrt normaliz ntdll ole32 oleaut32 rpcrt4
  secur32 shell32 shlwapi ucrtbase user32 userenv uxtheme version winhttp wldap32 ws2_32)
execute_process(COMMAND "${OBJDUMP}" -p "${PROGRAM}" OUTPUT_VARIABLE _dump RESULT_VARIABLE _status)
if(NOT _status EQUAL 0)
  message(FATAL_ERROR "cannot read ${PROGRAM}")
endif()
string(REGEX MATCHALL "DLL Name: [^\n]+" _imports "${_dump}")
if(NOT _imports)
  message(FATAL_ERROR "${PROGRAM} names no imported library")
endif()
foreach(_import IN LISTS _imports)
  string(REGEX REPLACE "DLL Name: ([^.]+)\\.[dD][lL][lL]" "\\1" _name "${_import}")
  string(TOLOWER "${_name}" _name)
  string(STRIP "${_name}" _name)
  if(NOT _name IN_LIST _system AND NOT _name MATCHES "^api-ms-win-")
    message(FATAL_ERROR "${PROGRAM} imports ${_name}.dll, which is not part of Windows")
  endif()
  message(STATUS "imports ${_name}.dll")
endforeach()
