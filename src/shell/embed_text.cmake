# Turns a text file into a C++ source defining one extern "C" string. With
# SHARED set, the file's line "// @ZANTRO_BRIDGE_SHARED@ (bridge_shared.js)"
# is replaced by that file's text, so both halves of the bridge carry one
# source for what they have in common.
file(READ ${IN} content)
if(DEFINED SHARED)
  set(marker "  // @ZANTRO_BRIDGE_SHARED@ (bridge_shared.js)\n")
  string(FIND "${content}" "${marker}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${IN} has no line for ${SHARED}")
  endif()
  file(READ ${SHARED} shared)
  string(REPLACE "${marker}" "${shared}\n" content "${content}")
endif()
file(WRITE ${OUT} "// Generated from ${IN}.\nextern \"C\" const char ${SYMBOL}[] = R\"ZANTRO_EMBED(${content})ZANTRO_EMBED\";\n")
