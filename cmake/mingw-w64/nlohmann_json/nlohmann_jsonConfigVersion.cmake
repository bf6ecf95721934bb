# The build machine's nlohmann-json decides the version (header-only, so any
# platform's copy serves).
include(/usr/share/cmake/nlohmann_json/nlohmann_jsonConfigVersion.cmake)
