#!/bin/sh
# Fails unless the Debian symbols file lists exactly the exports of the
# version script, each as NAME@NODE with the release of its node (ZORVEL_1:
# 1.0.0, ZORVEL_1.1: 1.1.0), and each node itself: a new export needs its
# line there, or the package build fails.
set -eu
map=$1 symbols=$2
expected=$(mktemp) listed=$(mktemp)
trap 'rm -f "$expected" "$listed"' EXIT
release() { # ZORVEL_1 -> 1.0.0, ZORVEL_1.2 -> 1.2.0
  v=${1#ZORVEL_}
  case $v in *.*) echo "$v.0" ;; *) echo "$v.0.0" ;; esac
}
node=""
while IFS= read -r line; do
  case $line in
    ZORVEL_*\{*) node=${line%%[ {]*}; echo "$node@$node $(release "$node")" ;;
    *Zorvel_*\;*) name=$(echo "$line" | tr -d ' \t;'); echo "$name@$node $(release "$node")" ;;
  esac
done <"$map" | sort >"$expected"
sed -n 's/^ \([^ ].*\)$/\1/p' "$symbols" | sort >"$listed"
if ! diff -u "$expected" "$listed"; then
  echo "$symbols differs from the exports of $map (- missing, + not exported)" >&2
  exit 1
fi
echo "symbols file lists all $(wc -l <"$listed") symbols"
