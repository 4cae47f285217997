#!/bin/sh
# Checks that a built libzorvel only adds to each released interface
# (abi/zorvel-*.xml): abidiff must find no removed or changed function or
# variable, and no changed record layout behind one. Added functions are
# what a release may bring and are left out of the report.
#
#   abi/check.sh build/src/libzorvel.so
#
# The library needs its debug information (a RelWithDebInfo or Debug build).
set -eu
library=$1
here=$(cd "$(dirname "$0")" && pwd)
headers="$here/../include"
status=0
for baseline in "$here"/zorvel-*.xml; do
  release=$(basename "$baseline" .xml)
  set +e
  report=$(abidiff --no-added-syms --fail-no-debug-info --drop-private-types \
    --headers-dir2 "$headers" "$baseline" "$library" 2>&1)
  result=$?
  set -e
  if [ "$result" -eq 0 ]; then
    echo "$release: only additions"
  else
    # abidiff's exit status: 1 error, 2 usage, 4 an ABI change, 8 an incompatible one.
    echo "$release: $library changes the interface (abidiff status $result):" >&2
    echo "$report" >&2
    status=1
  fi
done
exit "$status"
