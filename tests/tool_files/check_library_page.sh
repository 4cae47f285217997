#!/bin/sh
# Fails when the zorvel(3) page misses a function the library exports (every
# name of the version script) or names another version than the header's.
set -eu
page=$1 map=$2 header=$3
status=0
for name in $(grep -oE '^ *Zorvel_[A-Za-z0-9_]+;' "$map" | tr -d ' ;'); do
  if ! grep -qE "(^|[^A-Za-z0-9_])$name([^A-Za-z0-9_]|$)" "$page"; then
    echo "FAIL: $page does not name $name" >&2
    status=1
  fi
done
version=$(sed -nE 's/^#define ZORVEL_VERSION_(MAJOR|MINOR|PATCH) ([0-9]+)$/\2/p' "$header" | paste -sd.)
if ! grep -qE "^\.TH ZORVEL 3 \"[^\"]*\" \"zorvel $version\"" "$page"; then
  echo "FAIL: $page is not headed with version $version" >&2
  status=1
fi
[ "$status" -eq 0 ] && echo "zorvel(3) names every export of $version"
exit "$status"
