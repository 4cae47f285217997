#!/usr/bin/env bash
# zorvel-serve against cat: a large recording sent at a very high --rate to
# one client over TCP on this machine (the client: cat of the socket into
# /dev/null), beside cat of the file into /dev/null and through a pipe; and
# how close --rate 1 comes to a recording's own duration.
#
#   bench/serve_speed.sh BUILD_DIR [MIB] [KIND] [PACED_RECORDING]
#
# KIND: mixed (the default: mostly large video packets), audio or video, as
# zorvel-make-samples makes them.
# Medians of 5 runs. The paced part takes the recording's duration
# (samples/recording.zpk: 60 s); PACED_RECORDING "none" leaves it out.
set -euo pipefail
build=$1 mib=${2:-256} kind=${3:-mixed}
root=$(cd "$(dirname "$0")/.." && pwd)
paced=${4:-$root/samples/recording.zpk}
work=$(mktemp -d)
server=""
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$work"' EXIT

"$build/tools/zorvel-make-samples" --"$kind" "$mib" "$work/big.zpk" >/dev/null
size=$(stat -c %s "$work/big.zpk")
packets=$({ "$build/tools/zorvel-inspect" --summary "$work/big.zpk" 2>/dev/null || true; } | grep -oE '^\{"packets":[0-9]+' | cut -d: -f2)
cat "$work/big.zpk" >/dev/null  # into the page cache

now() { date +%s.%N; }
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
calc() { awk "BEGIN { print $* }"; }
seconds() { local start; start=$(now); "$@"; calc "$(now) - $start"; }

start_server() {
  "$build/tools/zorvel-serve" "$@" >"$work/port" 2>"$work/errors" &
  server=$!
  for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.05; done
  port=$(head -1 "$work/port")
}
stop_server() { kill -TERM "$server"; wait "$server" || true; server=""; }

fetch() { exec 3<>"/dev/tcp/127.0.0.1/$port"; cat <&3 >/dev/null; exec 3<&-; }
cat_file() { cat "$work/big.zpk" >/dev/null; }
cat_pipe() { cat "$work/big.zpk" | cat >/dev/null; }

start_server "$work/big.zpk" --rate 1e12
serve_s=$(for _ in 1 2 3 4 5; do seconds fetch; done | median)
stop_server
cat_s=$(for _ in 1 2 3 4 5; do seconds cat_file; done | median)
pipe_s=$(for _ in 1 2 3 4 5; do seconds cat_pipe; done | median)
mb=$(calc "$size / 1000000")
printf 'recording: %.0f MB, %s packets (zorvel-make-samples --%s %s)\n' "$mb" "$packets" "$kind" "$mib"
printf 'zorvel-serve --rate 1e12 to one TCP client: %.3f s, %.0f MB/s\n' "$serve_s" "$(calc "$mb / $serve_s")"
printf 'cat FILE > /dev/null:                       %.3f s (serve takes %.2f times as long)\n' "$cat_s" \
  "$(calc "$serve_s / $cat_s")"
printf 'cat FILE | cat > /dev/null:                 %.3f s (serve takes %.2f times as long)\n' "$pipe_s" \
  "$(calc "$serve_s / $pipe_s")"

if [ "$paced" != none ]; then
  # The recording's span, from the inspector's summary.
  # (status 1 for a recording with damage, as samples/recording.zpk has)
  span=$({ TZ=UTC "$build/tools/zorvel-inspect" --summary "$paced" 2>/dev/null || true; } |
    grep -oE '"durationSeconds":[0-9.]+' | head -1 | cut -d: -f2)
  start_server "$paced" --rate 1
  exec 3<>"/dev/tcp/127.0.0.1/$port"
  head -c 1 <&3 >/dev/null
  first=$(now)
  cat <&3 >/dev/null
  took=$(calc "$(now) - $first")
  exec 3<&-
  stop_server
  printf -- '--rate 1 on %s: first byte to last %.3f s for a span of %s s (off by %+.3f s, %+.2f%%)\n' \
    "$(basename "$paced")" "$took" "$span" "$(calc "$took - $span")" \
    "$(calc "($took - $span) * 100 / $span")"
fi
