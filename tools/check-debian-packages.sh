#!/usr/bin/env bash
# Builds the Debian packages from a copy of this tree (dpkg-buildpackage -b),
# fails on any lintian error, installs them, builds the examples against the
# installed /usr files (CMake package and pkg-config), runs the installed
# tools on the samples, imports the installed Python package when there is
# one, and removes the packages again: also when a step fails or the run is
# interrupted. Needs root (dpkg) and tools/install-deps.sh --ci.
#
#   tools/check-debian-packages.sh [JOBS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${1:-$(nproc)}
work=$(mktemp -d)
installed=()

names=$(sed -n 's/^Package: //p' "$root/debian/control")
before=$(dpkg-query -W -f='${Package} ${Status}\n' $names 2>/dev/null | awk '/ installed$/ { print $1 }' || true)
if [ -n "$before" ]; then
  echo "note: installed before this check, and removed after it:" $before
fi

cleanup() {
  status=$?
  if ((${#installed[@]} > 0)); then
    dpkg --purge "${installed[@]}" >/dev/null || status=1
    left=$(dpkg-query -W -f='${Package} ${Status}\n' "${installed[@]}" 2>/dev/null | awk '/ installed$/' || true)
    if [ -n "$left" ]; then
      echo "packages left installed: $left" >&2
      status=1
    fi
  fi
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

step() { printf -- '--- %s\n' "$*"; }

step "dpkg-buildpackage -us -uc -b"
mkdir "$work/zorvel"
# The files git knows or would add, as they are now: no build output.
if git -C "$root" rev-parse --git-dir >/dev/null 2>&1; then
  (cd "$root" && git ls-files -z --cached --others --exclude-standard | tar --null -T - -cf -) | tar -x -C "$work/zorvel"
else
  tar -C "$root" --exclude='./build*' --exclude='./obj-*' -cf - . | tar -x -C "$work/zorvel"
fi
# With the system's PATH, as a Debian build machine has it: pybuild runs the
# python3.X it finds first, which must be the one the packages serve.
if ! (cd "$work/zorvel" && PATH=/usr/sbin:/usr/bin:/sbin:/bin DEB_BUILD_OPTIONS="parallel=$jobs" \
        dpkg-buildpackage -us -uc -b >"$work/build.log" 2>&1); then
  tail -n 60 "$work/build.log" >&2
  echo "the package build failed" >&2
  exit 1
fi
grep -E '^dpkg-gensymbols|^dpkg-shlibdeps: warning' "$work/build.log" || true
mapfile -t debs < <(find "$work" -maxdepth 1 -name '*.deb' ! -name '*-dbgsym_*' | sort)
for deb in "${debs[@]}"; do
  echo "$(basename "$deb"): $(dpkg-deb -c "$deb" | grep -vc '/$') files"
done

# The library needs only the C runtime: its package depends on libc6 alone.
library_deb=$(printf '%s\n' "${debs[@]}" | grep '/libzorvel1_')
depends=$(dpkg-deb -f "$library_deb" Depends)
case $depends in
  "libc6 "*) [[ $depends != *,* ]] || { echo "libzorvel1 depends on more than the C runtime: $depends" >&2; exit 1; } ;;
  *) echo "libzorvel1 depends on: $depends" >&2; exit 1 ;;
esac
echo "libzorvel1 depends on: $depends"

step "lintian"
lintian --fail-on error --display-info "$work"/*.changes

step "install"
for deb in "${debs[@]}"; do
  installed+=("$(dpkg-deb -f "$deb" Package)")
done
dpkg -i "${debs[@]}" >/dev/null

step "the examples against /usr"
version=$(sed -nE 's/^#define ZORVEL_VERSION_(MAJOR|MINOR|PATCH) ([0-9]+)$/\2/p' /usr/include/zorvel.h | paste -sd.)
for way in find_package pkg_config; do
  cmake -S "$root/examples/consumers/$way" -B "$work/$way" -DZORVEL_EXPECTED_VERSION="$version" >/dev/null
  cmake --build "$work/$way" -j"$jobs" >/dev/null
  ldd "$work/$way/decode_packet" | grep -qE "libzorvel\.so\.1 => (/usr)?/lib/" \
    || { echo "$way: decode_packet does not use the installed library" >&2; exit 1; }
  "$work/$way/decode_packet" "$root/samples/video.zpk" | grep -q "codec h264 (0x8)"
  echo "$way: decode_packet built against /usr and ran"
done
"$work/find_package/read_stream" "$root/samples/damaged.zpk" | grep -q "bytes passed over"
echo "find_package: read_stream built against /usr and ran"

step "the installed tools"
TZ=UTC /usr/bin/zorvel-inspect --summary "$root/samples/recording.zpk" >"$work/summary.json" 2>/dev/null || [ $? -eq 1 ]
grep -q '"packets":' "$work/summary.json"
TZ=UTC /usr/bin/zorvel-inspect --format text --tlv "$root/samples/video.zpk" | grep -q "^packet at offset 0: h264"
mkdir "$work/samples"
/usr/bin/zorvel-make-samples "$work/samples" >/dev/null
for sample in "$root"/samples/*.zpk; do
  cmp -s "$sample" "$work/samples/$(basename "$sample")" \
    || { echo "installed zorvel-make-samples writes another $(basename "$sample")" >&2; exit 1; }
done
if [ -x /usr/bin/zorvel-export ]; then
  /usr/bin/zorvel-export -o "$work/camera.mkv" "$root/samples/camera.zpk" 2>/dev/null
  streams=$(ffprobe -v error -show_entries stream=codec_name -of csv=p=0 "$work/camera.mkv" | sort | paste -sd' ')
  [ "$streams" = "h264 pcm_mulaw" ] || { echo "installed zorvel-export wrote streams: $streams" >&2; exit 1; }
  echo "zorvel-export: camera.zpk into Matroska with $streams"
fi
if [ -x /usr/bin/zorvel-serve ]; then
  /usr/bin/zorvel-serve "$root/samples/camera.zpk" --rate 1000 >"$work/serve.port" 2>/dev/null &
  server=$!
  for _ in $(seq 100); do [ -s "$work/serve.port" ] && break; sleep 0.1; done
  exec 3<>"/dev/tcp/127.0.0.1/$(head -1 "$work/serve.port")"
  cat <&3 >"$work/served.zpk"
  exec 3<&-
  kill -TERM "$server"
  wait "$server"
  cmp -s "$work/served.zpk" "$root/samples/camera.zpk" || { echo "installed zorvel-serve sent other bytes" >&2; exit 1; }
  echo "zorvel-serve: camera.zpk over TCP, byte for byte"
fi
for tool in /usr/bin/zorvel-*; do
  name=$(basename "$tool")
  "$tool" --help >/dev/null
  [ -f "/usr/share/man/man1/$name.1.gz" ] || { echo "no manual page for $name" >&2; exit 1; }
  bash -c 'source "$1" && complete -p "$2"' _ "/usr/share/bash-completion/completions/$name" "$name" >/dev/null
  echo "$name: runs, has its manual page and completion"
done
[ -f /usr/share/man/man3/zorvel.3.gz ]

if dpkg-query -W -f='${Status}' python3-zorvel 2>/dev/null | grep -q 'install ok installed'; then
  step "the installed Python package"
  # From a directory of its own, so that python/ of the tree is not what is imported.
  (cd "$work" && /usr/bin/python3 -c '
import sys, zorvel
assert zorvel.__file__.startswith("/usr/lib/python3/dist-packages/"), zorvel.__file__
with zorvel.read(sys.argv[1]) as events:
    packets = sum(isinstance(e, zorvel.Packet) for e in events)
assert packets > 0
print("python3-zorvel", zorvel.__version__ + ":", packets, "packets of", sys.argv[1].rsplit("/", 1)[-1])
' "$root/samples/recording.zpk")
fi

step "remove"
