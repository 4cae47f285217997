#!/bin/sh
# Installs, from Debian's packages and only when they are missing, what the
# README's commands need on a bare Debian 12 machine:
#
#   build:     g++, make, CMake and pkg-config;
#   tests:     GoogleTest, Google Benchmark, the system's zone data
#              (tzdata), which the time tests read, and Chromium, in which
#              the tests open zorvel-inspect's report pages (headless);
#   tools:     CLI11 (argument parsing), nlohmann-json (JSON), fmt (output
#              lines) and help2man (their manual pages, made from --help);
#              FFmpeg's libraries, which zorvel-export muxes and converts
#              audio with (libswresample too) and zorvel-inspect --report
#              makes its pictures with (libswscale too), and the ffmpeg and
#              ffprobe commands, which the tests and the sample generator
#              encode and check media with;
#              Chart.js (libjs-chart.js), which zorvel-inspect builds into
#              its report pages, so that they need no network;
#   python:    the system interpreter's headers, setuptools, pip, venv, build
#              and wheel (to build and install the package in python/),
#              pytest, NumPy, pandas, Dask and distributed (its tests).
#
# With --ci it also installs what .ci/run uses beyond those: clang with its
# sanitizer and fuzzer runtimes, Ninja, Valgrind, and for the Debian packages
# and the binary-interface check debhelper, dpkg-dev, fakeroot, lintian,
# libabigail's tools, and dh-python with the headers of every supported
# Python 3 (python3-zorvel).
#
# Runs unattended as root in CI, asks for sudo otherwise, and is harmless on
# a machine that already has everything.
set -eu

build="g++ make cmake pkg-config"
tests="libgtest-dev libbenchmark-dev tzdata chromium"
tools="libcli11-dev nlohmann-json3-dev libfmt-dev help2man libavformat-dev libavcodec-dev libavutil-dev libswscale-dev
       libswresample-dev libjs-chart.js ffmpeg"
python="python3-dev python3-setuptools python3-pip python3-venv python3-build python3-wheel python3-pytest
        python3-numpy python3-pandas python3-dask python3-distributed"
# zorvel-pack's events schema is checked against the tool with it.
schema="python3-jsonschema"
# The documentation's examples pipe the tools' JSON lines through jq.
docs="jq"
ci="clang libclang-rt-dev ninja-build valgrind debhelper dpkg-dev fakeroot lintian abigail-tools
    dh-python pybuild-plugin-pyproject python3-all-dev"

packages="$build $tests $tools $python $schema $docs"
case "${1:-}" in
  --ci) packages="$packages $ci" ;;
  "") ;;
  *) echo "usage: tools/install-deps.sh [--ci]" >&2; exit 2 ;;
esac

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

echo "install-deps: installing$missing"
export DEBIAN_FRONTEND=noninteractive
$as_root apt-get update </dev/null
# shellcheck disable=SC2086
$as_root apt-get install -y --no-install-recommends $missing </dev/null
