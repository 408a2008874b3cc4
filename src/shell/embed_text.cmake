# Turns a text file into a C++ source defining one extern "C" string.
file(READ ${IN} content)
file(WRITE ${OUT} "// Generated from ${IN}.\nextern \"C\" const char ${SYMBOL}[] = R\"ZANTRO_EMBED(${content})ZANTRO_EMBED\";\n")
