#!/usr/bin/env bash
# Checks a built tool against the files installed beside it: every option of
# its --help is in its manual page and is offered by its bash completion;
# every value the completion offers the tool accepts, and the options named
# after the page are offered values at all.
#
#   check_tool_files.sh TOOL PAGE COMPLETION [OPTION-WITH-LISTED-VALUES...]
set -uo pipefail
tool=$1 page=$2 completion=$3
shift 3
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

help=$("$tool" --help) || { echo "FAIL: $tool --help exited $?" >&2; exit 1; }
mapfile -t options < <(grep -oE -- '(^|[ ,])--[a-z][a-z0-9-]*' <<<"$help" | sed 's/^[ ,]*//' | sort -u)
((${#options[@]} > 0)) || fail "no options found in $tool --help"

# The page as text: roff font changes and escapes taken out.
text=$(sed -e 's/\\f[BIRP]//g' -e 's/\\f([A-Z][A-Z]//g' -e 's/\\-/-/g' -e 's/\\[,/&]//g' "$page")
for option in "${options[@]}"; do
  grep -qE -- "(^|[^a-z0-9-])${option}([^a-z0-9-]|$)" <<<"$text" || fail "$page lacks $option"
done

# Completion as bash runs it on a tab: COMP_WORDS and COMP_CWORD set, the
# function registered for the tool called with the command name.
complete_words() {
  bash -c '
    source "$1"; shift
    function=$(complete -p "${1##*/}" | sed -E "s/.* -F ([^ ]+) .*/\1/")
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
    "$function" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf "%s\n" "${COMPREPLY[@]}"' _ "$completion" "$@"
}

offered=$(complete_words "$tool" --)
for option in "${options[@]}"; do
  grep -qxF -- "$option" <<<"$offered" || fail "completion of '--' lacks $option"
done
for option in "${options[@]}"; do
  while IFS= read -r quoted; do
    [ -n "$quoted" ] || continue
    value=$(eval "printf '%s' $quoted")  # undo the completion's shell quoting
    "$tool" "$option" "$value" --help >/dev/null 2>&1 || fail "$tool refuses $option '$value', which completion offers"
  done < <(complete_words "$tool" "$option" "")
done
for option in "$@"; do
  count=$(complete_words "$tool" "$option" "" | grep -c .)
  ((count >= 2)) || fail "completion offers $count values for $option"
  "$tool" "$option" "no-such-value" --help >/dev/null 2>&1 && fail "$tool accepts any value for $option"
done

if ((failures > 0)); then
  exit 1
fi
echo "$tool: ${#options[@]} options in the page and the completion"
