#!/bin/sh
# Writes the interface of the library as it was at a commit, for abi/check.sh:
#
#   abi/make-baseline.sh COMMIT abi/zorvel-1.2.xml
#
# The commit's tree is built (library only, with debug information) in a
# scratch directory outside the work tree, and abidw records the functions
# the library exports and the records of include/ behind them, without
# build paths.
set -eu
commit=$1 out=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
git archive "$commit" | tar -x -C "$scratch"
cmake -S "$scratch" -B "$scratch/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZORVEL_BUILD_TESTS=OFF -DZORVEL_BUILD_BENCH=OFF -DZORVEL_BUILD_TOOLS=OFF \
  -DZORVEL_BUILD_EXAMPLES=OFF >/dev/null
cmake --build "$scratch/build" -j4 >/dev/null
library=$(find "$scratch/build" -name 'libzorvel.so.*.*.*' -type f | head -n 1)
abidw --no-corpus-path --no-comp-dir-path --short-locs --type-id-style hash \
  --headers-dir "$scratch/include" --drop-private-types --exported-interfaces-only \
  --out-file "$out" "$library"
echo "$out: the interface of $(git rev-parse --short "$commit")"
