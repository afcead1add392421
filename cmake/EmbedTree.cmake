# Writes a C++ source file that holds every file below a folder, by its
# path relative to that folder:
#   cmake -DROOT=<dir> -DOUT=<file.cpp> -DSYMBOL=<name> -P EmbedTree.cmake
# defines `extern const lorv::embedded::File <name>[]` and `<name>_count` in
# namespace lorv::embedded (see src/lorv_ui/embedded_files.hpp), sorted by
# path. Each file's bytes are followed by a NUL that its size leaves out.
file(GLOB_RECURSE files RELATIVE "${ROOT}" "${ROOT}/*")
list(SORT files)
set(body "")
set(table "")
set(index 0)
foreach(rel ${files})
  file(READ "${ROOT}/${rel}" hex HEX)
  string(LENGTH "${hex}" hex_len)
  math(EXPR size "${hex_len} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f])" "\\1\"\n\"" hex "${hex}")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" hex "${hex}")
  string(APPEND body "const unsigned char file_${index}[] =\n\"${hex}\";\n")
  string(APPEND table "  {\"${rel}\", file_${index}, ${size}},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE "${OUT}.tmp"
  "// Generated from ${ROOT}; do not edit.\n"
  "#include \"lorv_ui/embedded_files.hpp\"\n"
  "namespace lorv::embedded {\n"
  "namespace {\n${body}}\n"
  "extern const File ${SYMBOL}[];\n"
  "extern const std::size_t ${SYMBOL}_count;\n"
  "const File ${SYMBOL}[] = {\n${table}  {nullptr, nullptr, 0}};\n"
  "const std::size_t ${SYMBOL}_count = ${index};\n"
  "}\n")
file(RENAME "${OUT}.tmp" "${OUT}")
