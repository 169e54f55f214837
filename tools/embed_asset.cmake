# Turns one committed asset file into a C++ source holding it as a constant
# array, so the program carries its artwork and reads no file at run time.
#   cmake -DINPUT=file.bin -DOUTPUT=file.cpp -DNAME=symbol -DSIZE=bytes -P embed_asset.cmake
# The size is checked: an asset of the wrong length fails the build instead
# of being linked against a declaration of another length.
foreach(var INPUT OUTPUT NAME SIZE)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "embed_asset.cmake: ${var} is not set")
  endif()
endforeach()

file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR bytes "${digits} / 2")
if(NOT bytes EQUAL SIZE)
  message(FATAL_ERROR "${INPUT}: ${bytes} bytes, expected ${SIZE}")
endif()

# Sixteen bytes to a line.
string(REGEX REPLACE "([0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f])"
       "\\1\n" hex "${hex}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," hex "${hex}")

get_filename_component(source_name "${INPUT}" NAME)
file(WRITE "${OUTPUT}.tmp"
  "// Generated from assets/${source_name} at build time; do not edit.\n"
  "#include <cstdint>\n\n"
  "namespace ag::assets::embedded {\n"
  "extern const std::uint8_t ${NAME}[${SIZE}];\n"
  "const std::uint8_t ${NAME}[${SIZE}] = {\n${hex}\n};\n"
  "}  // namespace ag::assets::embedded\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
