# bash completion for the zorvel tools (zorvel-inspect, zorvel-make-samples,
# zorvel-export, zorvel-serve), installed once under each tool's name.
#
# The options come from the tool's own --help, read once a shell, so a new
# option completes without a change here. Values: an option shown as
# "--format json|text" (or zorvel-export's "--audio auto|copy") completes to
# the words between the bars; the packet choices that
# the tools share (--class, --codec) to the values below; one with a value
# in capitals (SECONDS, SIZE) to nothing; anything else to file names.

declare -gA _zorvel_tool_help
declare -gA _zorvel_shared_values=(
    [--class]="video audio metadata"
    [--codec]="jpeg h263 mp4v h264 h265 DMYV 7221 729A aac GAMR SAMR G711 PCMU PCMA G726 DMYA metx metj"
)

_zorvel_tool_help_text() {
    local tool=$1
    if [[ -z ${_zorvel_tool_help[$tool]+set} ]]; then
        _zorvel_tool_help[$tool]=$("$tool" --help 2>/dev/null)
    fi
    printf '%s' "${_zorvel_tool_help[$tool]}"
}

# The values an option takes, one a line; returns 1 for an option that takes
# no value, 2 for a value that cannot be listed.
_zorvel_tool_values() {
    local help=$1 option=$2
    local choices='(^|[ ,])'"$option"' ([a-z0-9]+(\|[a-z0-9]+)+)'
    local named='(^|[ ,])'"$option"' [A-Z][A-Z0-9_]*'
    if [[ $help =~ $choices ]]; then
        local IFS='|'
        printf '%s\n' ${BASH_REMATCH[2]}
        return 0
    fi
    if [[ -n ${_zorvel_shared_values[$option]+set} ]]; then
        printf '%s\n' ${_zorvel_shared_values[$option]}
        return 0
    fi
    if [[ $help =~ $named ]]; then
        return 2
    fi
    return 1
}

_zorvel_tool() {
    local tool=$1 cur=${COMP_WORDS[COMP_CWORD]} prev=""
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    local help
    help=$(_zorvel_tool_help_text "$tool")
    COMPREPLY=()

    # "--format=js": bash splits at "=", leaving "--format" "=" "js".
    if [[ $cur == = && $prev == --* ]]; then
        cur=""
    elif [[ $prev == = ]] && ((COMP_CWORD > 1)); then
        prev=${COMP_WORDS[COMP_CWORD - 2]}
    fi

    if [[ $prev == --* ]]; then
        local values status line
        values=$(_zorvel_tool_values "$help" "$prev")
        status=$?
        if ((status == 0)); then
            while IFS= read -r line; do
                [[ $line == "$cur"* ]] && COMPREPLY+=("$(printf '%q' "$line")")
            done <<<"$values"
            compopt +o default 2>/dev/null
            return 0
        fi
        if ((status == 2)); then
            compopt +o default 2>/dev/null
            return 0
        fi
    fi

    if [[ $cur == -* ]]; then
        local options
        options=$(grep -oE -- '(^|[ ,])--[a-z][a-z0-9-]*' <<<"$help" | sed 's/^[ ,]*//' | sort -u)
        mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
        compopt +o default 2>/dev/null
        return 0
    fi
    # Otherwise bash falls back to file names (complete -o default).
    return 0
}

complete -o default -F _zorvel_tool zorvel-inspect zorvel-make-samples zorvel-export
complete -o default -F _zorvel_tool zorvel-serve

# zorvel-pack
complete -o default -F _zorvel_tool zorvel-pack
