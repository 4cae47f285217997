#!/bin/sh
# Fails when the library's dynamic symbol table defines anything of its own
# beyond the committed list of exports, or lacks one of them.
set -eu
library=$1
expected=$2
actual=$(mktemp)
trap 'rm -f "$actual"' EXIT
# Skip the version node (an absolute symbol) and strip version suffixes.
nm -D --defined-only "$library" | awk '$2 != "A" { sub(/@.*/, "", $3); print $3 }' | sort -u >"$actual"
if ! diff -u "$expected" "$actual"; then
  echo "exported symbols of $library differ from $expected" >&2
  exit 1
fi
echo "exports match: $(wc -l <"$actual") symbols"
