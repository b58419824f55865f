# Script mode: writes a C++ file that registers the bytes of IN as resource NAME of type TYPE.
file(READ ${IN} hex HEX)
if(MODE STREQUAL "crlf")
  # 0a -> 0d0a, then drop the final line break
  string(REGEX REPLACE "0a" "0d0a" hex "${hex}")
  string(REGEX REPLACE "0d0a$" "" hex "${hex}")
endif()
string(LENGTH "${hex}" len)
math(EXPR size "${len} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){32})" "\\1\n" bytes "${bytes}")
file(WRITE ${OUT} "// Generated from ${IN}; do not edit.\n#include <kz/rtl/Resources.h>\nnamespace {\nconst unsigned char data[] = {\n${bytes}0};\nconst kz::ResourceRegistration registration(u\"${NAME}\", u\"${TYPE}\", data, ${size});\n}\n")
