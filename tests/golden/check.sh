#!/usr/bin/env bash
# Runs the commands of tests/golden/commands and compares what each gives
# with the files kept beside them, byte for byte.
#
#   check.sh [--update] [--case COMMAND] TOOL...
#
# TOOL: the path of a built tool (zorvel-inspect, zorvel-export, ...); a
# command runs the one of its first word's name. --case runs one command of the list
# (as CTest does); without it, every command. --update writes the files
# from what the tools give now instead of comparing (and, for the whole
# list, removes files of commands no longer in it).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
samples="$here/../../samples"
update=0
only=""
declare -A tools=()
while (($#)); do
    case "$1" in
    --update) update=1 ;;
    --case) only="$2"; shift ;;
    *) tools[$(basename "$1")]=$(cd "$(dirname "$1")" && pwd)/$(basename "$1") ;;
    esac
    shift
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The command with spaces as underscores, and "<" (standard input from a
# file) as "stdin".
name_of() {
    local name="${1// /_}"
    printf '%s' "${name//</stdin}"
}

failures=0
run_one() {
    local command="$1" name words tool
    name=$(name_of "$command")
    read -r -a words <<<"$command"
    tool="${tools[${words[0]}]:-}"
    if [[ -z "$tool" ]]; then
        echo "golden: no path given for ${words[0]}" >&2
        failures=$((failures + 1))
        return
    fi
    # A fresh folder of samples for each command, so that nothing one
    # command leaves behind reaches another.
    local dir="$scratch/run"
    rm -rf "$dir"
    mkdir -p "$dir"
    cp "$samples"/*.zpk "$dir/"
    local input=/dev/null count=${#words[@]}
    if ((count >= 3)) && [[ "${words[count - 2]}" == "<" ]]; then
        input="$dir/${words[count - 1]}"
        words=("${words[@]:0:count-2}")
    fi
    local status=0
    (cd "$dir" && TZ=UTC LC_ALL=C "$tool" "${words[@]:1}" <"$input" >"$scratch/stdout" 2>"$scratch/stderr") || status=$?
    echo "$status" >"$scratch/status"
    if ((update)); then
        for part in stdout stderr status; do
            cp "$scratch/$part" "$here/$name.$part"
        done
        return
    fi
    for part in stdout stderr status; do
        if ! cmp -s "$scratch/$part" "$here/$name.$part"; then
            echo "golden: '$command': $part differs from $name.$part" >&2
            if [[ -f "$here/$name.$part" ]]; then
                diff -u "$here/$name.$part" "$scratch/$part" | head -40 >&2 || true
            fi
            failures=$((failures + 1))
        fi
    done
}

if [[ -n "$only" ]]; then
    run_one "$only"
else
    declare -A kept=()
    while IFS= read -r line; do
        [[ -z "$line" || "$line" == \#* ]] && continue
        run_one "$line"
        kept[$(name_of "$line")]=1
    done <"$here/commands"
    if ((update)); then
        for file in "$here"/*.stdout "$here"/*.stderr "$here"/*.status; do
            [[ -e "$file" ]] || continue
            base=$(basename "$file")
            [[ -n "${kept[${base%.*}]:-}" ]] || rm -f "$file"
        done
    fi
fi
((failures == 0))
