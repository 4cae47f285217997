#!/bin/sh
# Installs the Debian packages the inspector is built with (argument parsing,
# JSON, and the fast formatting of its output lines) and the system's zone
# data that the time tests read, only when they are missing. Runs unattended as root in CI and is harmless on a
# machine that already has them.
set -eu

packages="libcli11-dev nlohmann-json3-dev libfmt-dev tzdata"

missing=""
for package in $packages; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing="$missing $package"
  fi
done

if [ -z "$missing" ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then
    as_root="sudo"
  else
    echo "install-deps: missing:$missing; run this script as root" >&2
    exit 1
  fi
else
  as_root=""
fi

export DEBIAN_FRONTEND=noninteractive
$as_root apt-get update </dev/null
# shellcheck disable=SC2086
$as_root apt-get install -y --no-install-recommends $missing </dev/null
