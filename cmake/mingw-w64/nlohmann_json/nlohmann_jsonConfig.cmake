# nlohmann-json for the mingw-w64 build. The library is header-only, so the
# build machine's headers serve; they are seen through a folder that holds
# them alone, so that no other header of the build machine reaches the cross
# compiler.
if(NOT TARGET nlohmann_json::nlohmann_json)
  set(_nlohmann_headers "${CMAKE_BINARY_DIR}/mingw-w64-headers")
  if(NOT EXISTS "${_nlohmann_headers}/nlohmann/json.hpp")
    file(MAKE_DIRECTORY "${_nlohmann_headers}")
    file(CREATE_LINK /usr/include/nlohmann "${_nlohmann_headers}/nlohmann" SYMBOLIC)
  endif()
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${_nlohmann_headers}")
endif()
