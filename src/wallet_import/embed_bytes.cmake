# Turns any file into a C++ source defining one extern "C" byte array and its
# size.
file(READ ${IN} content HEX)
string(LENGTH "${content}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${content}")
file(WRITE ${OUT} "// Generated from ${IN}.\n#include <cstddef>\nextern \"C\" const unsigned char ${SYMBOL}[] = {${bytes}};\nextern \"C\" const std::size_t ${SYMBOL}_size = ${size};\n")
