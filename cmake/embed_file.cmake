# Writes INPUT's bytes as a C++ array named by its file name into OUTPUT.
file(READ "${INPUT}" _hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _bytes "${_hex}")
file(WRITE "${OUTPUT}" "#include <cstdint>\n#include <span>\nnamespace fwh {\nstatic const std::uint8_t icon_png_bytes[] = {${_bytes}};\nextern const std::span<const std::uint8_t> ICON_PNG(icon_png_bytes);\n}\n")
