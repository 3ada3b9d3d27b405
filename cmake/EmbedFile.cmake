# SPDX-License-Identifier: MIT
# Writes a C++ source defining the bytes of a file as an array, run at build time:
#   cmake -DINPUT=file -DOUTPUT=source.cpp -DSYMBOL=name -DHEADER=header.h -P EmbedFile.cmake
# The source defines `const unsigned char SYMBOL[]` and `const std::size_t SYMBOL_size`
# in namespace plotvane, as declared in HEADER.
file(READ "${INPUT}" _hex HEX)
string(LENGTH "${_hex}" _digits)
math(EXPR _size "${_digits} / 2")
# Sixteen bytes to a line keeps the generated file readable in a diff tool.
string(REPEAT "[0-9a-f]" 32 _line)
string(REGEX REPLACE "(${_line})" "\\1\n" _bytes "${_hex}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _bytes "${_bytes}")
file(WRITE "${OUTPUT}.tmp"
  "// Generated from ${INPUT} by cmake/EmbedFile.cmake; do not edit.\n"
  "#include \"${HEADER}\"\n\n"
  "namespace plotvane {\n"
  "alignas(16) const unsigned char ${SYMBOL}[] = {\n${_bytes}\n};\n"
  "const std::size_t ${SYMBOL}_size = ${_size};\n"
  "}  // namespace plotvane\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
