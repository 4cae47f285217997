#!/bin/sh
# Times zorvel-inspect --report against --summary on large recordings made
# by zorvel-make-samples, and gives the size of each page:
#   mixed-100M: --mixed 100 (video, audio, metadata; no decodable pictures);
#   day:        --day (24 hours, a frame a second, real H.264: 60 pictures);
#   day-100M:   the day's first 100 MiB (pictures too; its end is cut).
# Each time is the best of three runs, in seconds.
#
#   bench/report_pages.sh BUILD_DIR [WORK_DIR]
set -eu
build=${1:?usage: bench/report_pages.sh BUILD_DIR [WORK_DIR]}
work=${2:-$(mktemp -d)}
inspect="$build/tools/zorvel-inspect"
make_samples="$build/tools/zorvel-make-samples"
mkdir -p "$work"

[ -f "$work/mixed-100M.zpk" ] || "$make_samples" --mixed 100 "$work/mixed-100M.zpk"
[ -f "$work/day.zpk" ] || "$make_samples" --day "$work/day.zpk"
[ -f "$work/day-100M.zpk" ] || head -c 104857600 "$work/day.zpk" >"$work/day-100M.zpk"

best() {  # best wall time of three runs of "$@", output thrown away
  best_time=""
  for run in 1 2 3; do
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1 || true
    end=$(date +%s.%N)
    best_time=$(echo "$start $end ${best_time:-1e9}" | awk '{t = $2 - $1; print (t < $3 ? t : $3)}')
  done
  echo "$best_time"
}

printf '%-12s %10s %10s %10s %14s %8s %10s\n' recording MiB summary report "report/summary" pictures "page MiB"
for name in mixed-100M day-100M day "$@"; do
  case "$name" in mixed-100M | day-100M | day) file="$work/$name.zpk" ;; *) continue ;; esac
  summary=$(best "$inspect" --summary "$file")
  report=$(best "$inspect" --report "$work/$name.html" "$file")
  nopictures=$(best "$inspect" --report "$work/$name.html" --report-pictures 0 "$file")
  "$inspect" --report "$work/$name.html" "$file" >/dev/null 2>&1 || true
  pictures=$(grep -o 'data:image/jpeg' "$work/$name.html" | wc -l)
  echo "$name $(stat -c %s "$file") $summary $report $nopictures $pictures $(stat -c %s "$work/$name.html")" |
    awk '{printf "%-12s %10.1f %10.3f %10.3f %14.2f %8d %10.2f   (without pictures: %.3f s, %.2f x)\n",
                 $1, $2 / 1048576, $3, $4, $4 / $3, $6, $7 / 1048576, $5, $5 / $3}'
done
