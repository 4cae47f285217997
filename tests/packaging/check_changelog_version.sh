#!/bin/sh
# Fails when the newest entry of debian/changelog is not the header's version:
# the packages would carry another version than the library they hold.
set -eu
changelog=$1 header=$2
version=$(sed -nE 's/^#define ZORVEL_VERSION_(MAJOR|MINOR|PATCH) ([0-9]+)$/\2/p' "$header" | paste -sd.)
packaged=$(sed -nE '1s/^zorvel \(([^)]+)\).*/\1/p' "$changelog")
if [ "$packaged" != "$version" ]; then
  echo "FAIL: $changelog starts with version $packaged, the header says $version" >&2
  exit 1
fi
echo "debian/changelog is at $version"
