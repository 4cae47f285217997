#!/bin/sh
# Holds the library's sources to src/README.md: which folder may include
# which. Prints every include that breaks the order and fails.
#
#   tests/source_layers/check_includes.sh <source dir>/src
set -eu
src=$1
status=0
# The top-level headers and the public C header are open to every folder.
open='byte_view.h clear_words.h zorvel.h'
allowed() {
  case $1 in
    .) echo "$open layout_checks.h" ;;
    platform) echo "platform/" ;;
    header) echo "$open platform/ header/" ;;
    tlv) echo "$open tlv/" ;;
    polygon) echo "$open header/ tlv/ polygon/" ;;
    extended) echo "$open header/ tlv/ platform/ extended/ zorvel.hpp" ;;
    stream) echo "$open header/ stream/" ;;
    *) echo "" ;;
  esac
}
cd "$src"
for file in $(find . -name '*.h' -o -name '*.c' -o -name '*.cpp' | sort); do
  folder=$(dirname "$file" | sed 's|^\./||')
  [ "$folder" = "." ] || folder=${folder%%/*}
  rules=$(allowed "$folder")
  if [ -z "$rules" ]; then
    echo "$file: folder $folder is not in src/README.md" >&2
    status=1
    continue
  fi
  for included in $(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file"); do
    ok=no
    for rule in $rules; do
      case $rule in
        */) case $included in "$rule"*) ok=yes ;; esac ;;
        *) [ "$included" = "$rule" ] && ok=yes ;;
      esac
    done
    if [ "$ok" = no ]; then
      echo "$file includes \"$included\", which src/README.md does not allow" >&2
      status=1
    fi
  done
done
exit $status
