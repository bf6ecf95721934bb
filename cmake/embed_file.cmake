# Writes INPUT's bytes into OUTPUT as a constant NAME in namespace NAMESPACE
# (default fwh): a std::span of bytes, or with TEXT set, a std::string_view.
# Run as a script: cmake -DINPUT=... -DOUTPUT=... -DNAME=... [-DTEXT=ON] -P embed_file.cmake
if(NOT NAMESPACE)
  set(NAMESPACE fwh)
endif()
file(READ "${INPUT}" _hex HEX)
if(TEXT)
  # Every byte as an escape, so nothing in the file can end the literal.
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" _escaped "${_hex}")
  file(WRITE "${OUTPUT}" "#include <string_view>\nnamespace ${NAMESPACE} {\nextern const std::string_view ${NAME};\nconst std::string_view ${NAME} = \"${_escaped}\";\n}\n")
else()
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _bytes "${_hex}")
  file(WRITE "${OUTPUT}" "#include <cstdint>\n#include <span>\nnamespace ${NAMESPACE} {\nstatic const std::uint8_t ${NAME}_bytes[] = {${_bytes}};\nextern const std::span<const std::uint8_t> ${NAME}(${NAME}_bytes);\n}\n")
endif()
