# Writes INPUT's bytes into OUTPUT as the text fwh::embedded::NAME
# (a std::string_view), so scripts stay files of their own in the tree.
file(READ "${INPUT}" _hex HEX)
string(LENGTH "${_hex}" _length)
math(EXPR _size "${_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," _chars "${_hex}")
file(WRITE "${OUTPUT}" "#include <string_view>\nnamespace fwh::embedded {\nstatic const char ${NAME}_chars[] = {${_chars}};\nextern const std::string_view ${NAME}(${NAME}_chars, ${_size});\n}\n")
