# Writes OUTPUT, a C++ file that holds each of FILES (a ;-list of
# NAME=PATH) as `extern const std::string_view NAME`: the report page's
# script, styles and charting library, built into the tool so that the page
# needs nothing beside it. Run as `cmake -DOUTPUT=... -DFILES=... -P`.
set(_text "// Made at build time by embed_files.cmake from the files it names.\n#include <string_view>\n\nnamespace zorvel::report {\n")
foreach(_entry IN LISTS FILES)
  string(FIND "${_entry}" "=" _at)
  string(SUBSTRING "${_entry}" 0 ${_at} _name)
  math(EXPR _from "${_at} + 1")
  string(SUBSTRING "${_entry}" ${_from} -1 _path)
  file(READ "${_path}" _hex HEX)
  string(LENGTH "${_hex}" _digits)
  math(EXPR _bytes "${_digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," _chars "${_hex}")
  string(APPEND _text "namespace {\nconst char ${_name}Bytes[] = {${_chars}'\\0'};\n}  // namespace\n")
  string(APPEND _text "extern const std::string_view ${_name}(${_name}Bytes, ${_bytes});\n")
endforeach()
string(APPEND _text "}  // namespace zorvel::report\n")
file(WRITE "${OUTPUT}.new" "${_text}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
