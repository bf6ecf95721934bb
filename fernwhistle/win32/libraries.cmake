# The C libraries of the Windows build, made from Debian's sources for
# mingw-w64 by scripts/windows-libraries.sh into FWH_WINDOWS_LIBRARIES, and
# linked statically with the system libraries they call.
set(FWH_WINDOWS_LIBRARIES "" CACHE PATH "Prefix of the C libraries built for mingw-w64")
if(NOT EXISTS "${FWH_WINDOWS_LIBRARIES}/include/sodium.h")
  message(FATAL_ERROR "FWH_WINDOWS_LIBRARIES must name the prefix that scripts/windows-libraries.sh filled")
endif()
set(_prefix "${FWH_WINDOWS_LIBRARIES}")

target_include_directories(fwh_sodium SYSTEM INTERFACE "${_prefix}/include")
target_compile_definitions(fwh_sodium INTERFACE SODIUM_STATIC)
target_link_libraries(fwh_sodium INTERFACE "${_prefix}/lib/libsodium.a" advapi32)

target_include_directories(fwh_brotli SYSTEM INTERFACE "${_prefix}/include")
target_link_libraries(fwh_brotli INTERFACE "${_prefix}/lib/libbrotlienc-static.a" "${_prefix}/lib/libbrotlidec-static.a"
                      "${_prefix}/lib/libbrotlicommon-static.a")

# zlib is Debian's libz-mingw-w64-dev, linked in: its DLL is no part of Windows.
set(ZLIB_USE_STATIC_LIBS ON)
find_package(ZLIB REQUIRED)
target_include_directories(fwh_zip SYSTEM INTERFACE "${_prefix}/include")
target_compile_definitions(fwh_zip INTERFACE ZIP_STATIC)
target_link_libraries(fwh_zip INTERFACE "${_prefix}/lib/libzip.a" ZLIB::ZLIB advapi32 bcrypt)

# HTTPS through Schannel, the system's TLS and trust store.
target_include_directories(fwh_curl SYSTEM INTERFACE "${_prefix}/include")
target_compile_definitions(fwh_curl INTERFACE CURL_STATICLIB)
target_link_libraries(fwh_curl INTERFACE "${_prefix}/lib/libcurl.a" ws2_32 crypt32 secur32 bcrypt advapi32
                      iphlpapi)
