# Writes a C++ source file that holds the bytes of one file as an array:
#   cmake -DIN=<file> -DOUT=<file.cpp> -DSYMBOL=<name> -P EmbedFile.cmake
# defines `extern const unsigned char <name>[]` in namespace lorv::embedded
# (its size is a constant of the header lorv_embed_fonts writes, so taking it
# reads nothing next to the bytes). The bytes are written as string literals
# (16 bytes a line), which compilers read much faster than a list of numbers.
file(READ "${IN}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f])" "\\1\"\n\"" hex "${hex}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" hex "${hex}")
file(WRITE "${OUT}.tmp"
  "// Generated from ${IN}; do not edit.\n"
  "namespace lorv::embedded {\n"
  "extern const unsigned char ${SYMBOL}[];\n"
  "alignas(16) const unsigned char ${SYMBOL}[] =\n\"${hex}\";\n"
  "}\n")
file(RENAME "${OUT}.tmp" "${OUT}")
