#!/usr/bin/env bash
# zorvel-pack's speed against cat of the same file: encodes a clip of H.264
# video with AAC sound once, repeats it (stream copy) into a file of about
# SIZE MiB, then times `cat MEDIA > FILE` and `zorvel-pack MEDIA -o FILE`,
# best of RUNS each, and prints the ratio.
#
#   bench/pack_speed.sh BUILD_DIR [SIZE_MIB] [RUNS] [CONTAINER]
set -euo pipefail
build=$1 size=${2:-256} runs=${3:-5} container=${4:-mkv}
pack="$build/tools/zorvel-pack"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

ffmpeg -v error -nostdin -f lavfi -i testsrc2=size=1280x720:rate=25 -f lavfi -i sine=sample_rate=48000 -t 10 \
  -c:v libx264 -preset ultrafast -b:v 8M -g 50 -bf 0 -c:a aac -b:a 128k -shortest "$work/clip.$container"
clip=$(stat -c %s "$work/clip.$container")
loops=$(( (size * 1048576 + clip - 1) / clip - 1 ))
ffmpeg -v error -nostdin -stream_loop "$loops" -i "$work/clip.$container" -c copy "$work/media.$container"
bytes=$(stat -c %s "$work/media.$container")

best() {  # best wall time in seconds of the command, RUNS times
  local best_time=""
  for _ in $(seq "$runs"); do
    local start end
    start=$(date +%s.%N)
    "$@"
    end=$(date +%s.%N)
    local t
    t=$(echo "$end - $start" | bc -l)
    if [[ -z $best_time ]] || (($(echo "$t < $best_time" | bc -l))); then best_time=$t; fi
  done
  echo "$best_time"
}
cat_once() { cat "$work/media.$container" >"$work/copy"; }
pack_once() { "$pack" "$work/media.$container" -o "$work/media.zpk" --start 2023-11-14T22:13:20Z; }

cat_once  # warm the page cache
cat_time=$(best cat_once)
pack_time=$(best pack_once)
printf 'input: %s, %d bytes (H.264 1280x720 8 Mbit/s + AAC), recording %d bytes\n' "$container" "$bytes" \
  "$(stat -c %s "$work/media.zpk")"
printf 'cat: %.3f s (%.0f MB/s)  zorvel-pack: %.3f s (%.0f MB/s)  ratio %.2f\n' "$cat_time" \
  "$(echo "$bytes / $cat_time / 1000000" | bc -l)" "$pack_time" "$(echo "$bytes / $pack_time / 1000000" | bc -l)" \
  "$(echo "$pack_time / $cat_time" | bc -l)"
