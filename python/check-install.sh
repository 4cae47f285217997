#!/bin/sh
# Installs the package as its users do, each time in a fresh virtual
# environment and without network: the wheel of `python3 -m build --wheel
# --no-isolation`, and the source directory through
# `pip install --no-build-isolation`. Then checks that the extension needs no
# libzorvel and runs the test suite against the installed package.
#
#   python/check-install.sh [ZORVEL_INSPECT]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
python=${PYTHON:-/usr/bin/python3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ZORVEL_SAMPLES="$here/../samples"
if [ -n "${1:-}" ]; then
  ZORVEL_INSPECT=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
  export ZORVEL_INSPECT
fi

# Stale build products of an earlier build would be taken for this one.
rm -rf "$here/build" "$here/zorvel.egg-info"

echo "== the wheel"
"$python" -m build --wheel --no-isolation --outdir "$work/dist" "$here"
"$python" -m venv --system-site-packages "$work/wheel"
"$work/wheel/bin/python" -m pip install --quiet --no-index --no-deps "$work"/dist/zorvel-*.whl
core=$(find "$work/wheel" -name '_core*.so')
if readelf -d "$core" | grep NEEDED | grep -q zorvel; then
  echo "check-install: the extension needs a libzorvel" >&2
  exit 1
fi
# From a directory of its own, so that the source tree is not what is imported.
(cd "$work" && "$work/wheel/bin/python" -m pytest -q -p no:cacheprovider "$here/tests")

echo "== pip install of the source directory"
"$python" -m venv --system-site-packages "$work/source"
"$work/source/bin/python" -m pip install --quiet --no-build-isolation --no-index "$here"
(cd "$work" && "$work/source/bin/python" -c "
import zorvel, sys
packets = [e for e in zorvel.read(sys.argv[1]) if isinstance(e, zorvel.Packet)]
print('zorvel', zorvel.__version__, 'from', zorvel.__file__ + ':', len(packets), 'packets')
" "$ZORVEL_SAMPLES/recording.zpk")
