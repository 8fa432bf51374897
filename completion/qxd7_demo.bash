# bash completion for qxd7_demo                            -*- shell-script -*-
#
# Installed as /usr/share/bash-completion/completions/qxd7_demo, where
# bash-completion loads it the first time qxd7_demo is completed; it needs
# nothing of bash-completion and works sourced on its own as well.
#
# Completes the connection options, the command words, each command's
# options, the interface names of /sys/class/net after --interface, the
# bit rates after --bitrate, the modes after --mode, and file names after
# --dll, --trace, --result, --junit, --csv, --plot, --html and run, and
# files and folders as the paths of report. (expect is a script line only,
# never a command word here.)

_qxd7_demo_files()
{
    local IFS=$'\n'
    compopt -o filenames 2>/dev/null
    COMPREPLY=($(compgen -f -- "$1"))
}

_qxd7_demo_interfaces()
{
    local path names=()
    for path in /sys/class/net/*; do
        [ -e "$path" ] && names+=("${path##*/}")
    done
    COMPREPLY=($(compgen -W "${names[*]}" -- "$1"))
}

# _qxd7_demo_unused CUR FIRST LAST OPTION...: the OPTIONs that start with CUR
# and are not among COMP_WORDS[FIRST..LAST].
_qxd7_demo_unused()
{
    local cur=$1 first=$2 last=$3 option i used
    shift 3
    COMPREPLY=()
    for option in "$@"; do
        used=
        for ((i = first; i <= last; i++)); do
            [ "${COMP_WORDS[i]}" = "$option" ] && used=1 && break
        done
        [ -z "$used" ] && [[ $option == "$cur"* ]] && COMPREPLY+=("$option")
    done
}

_qxd7_demo()
{
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=
    [ "$COMP_CWORD" -gt 0 ] && prev=${COMP_WORDS[COMP_CWORD - 1]}

    local connection_values='--id --timeout --interface --dll --channel --bitrate --trace --result --junit --station --operator --part --lot'
    local connection_flags='--dry-run --help --version'
    local commands='move-mm move-raw pwm pwm-zero clear read watch scan sleep run sn version shell help quit exit report units'

    # The command is the first word that is neither a connection option nor
    # the value of one.
    local i=1 word command= at=0
    while [ "$i" -lt "$COMP_CWORD" ]; do
        word=${COMP_WORDS[i]}
        case " $connection_values " in
            *" $word "*) i=$((i + 2)); continue ;;
        esac
        case $word in
            -*) i=$((i + 1)) ;;
            *) command=$word; at=$i; break ;;
        esac
    done

    if [ -z "$command" ]; then
        if [ "$i" -gt "$COMP_CWORD" ]; then   # the word is an option's value
            case $prev in
                --interface) _qxd7_demo_interfaces "$cur" ;;
                --dll | --trace | --result | --junit) _qxd7_demo_files "$cur" ;;
                --bitrate) COMPREPLY=($(compgen -W '125000 250000 500000 1000000' -- "$cur")) ;;
                *) COMPREPLY=() ;;   # a number or a name: nothing to offer
            esac
        elif [[ $cur == -* ]]; then
            # shellcheck disable=SC2086   # word lists on purpose
            _qxd7_demo_unused "$cur" 1 $((COMP_CWORD - 1)) $connection_values $connection_flags
        else
            COMPREPLY=($(compgen -W "$commands" -- "$cur"))
        fi
        return 0
    fi

    # Within the command: its argument, then its options.
    local options= takes_argument=
    case $command in
        move-mm | move-raw)
            options='--speed --current --mode --wait --tolerance --settle --interval --csv --plot'
            takes_argument=1 ;;
        watch) options='--count --interval --csv --plot' ;;
        scan) options='--from --to' ;;
        report) options='--since --until --station --part --csv --html' ;;
        units) options='--poll --gone --count --confirm --session'
            takes_argument=1 ;;
        pwm | sleep | run) takes_argument=1 ;;
    esac

    if [ -n "$takes_argument" ] && [ "$COMP_CWORD" -eq $((at + 1)) ]; then
        if [ "$command" = run ] || [ "$command" = units ]; then
            _qxd7_demo_files "$cur"
            [[ - == "$cur"* ]] && COMPREPLY+=(-)
        else
            COMPREPLY=()   # a number
        fi
        return 0
    fi

    case $prev in
        --mode) COMPREPLY=($(compgen -W 'psc ps' -- "$cur")); return 0 ;;
        --csv | --plot | --html | --session) _qxd7_demo_files "$cur"; return 0 ;;
        --speed | --current | --wait | --tolerance | --settle | --count | --interval | --from | --to | \
        --since | --until | --station | --part | --poll | --gone)
            COMPREPLY=(); return 0 ;;
    esac
    # report reads any number of record files and folders.
    if [ "$command" = report ] && [[ $cur != -* ]]; then
        _qxd7_demo_files "$cur"
        return 0
    fi
    # shellcheck disable=SC2086
    _qxd7_demo_unused "$cur" $((at + 1)) $((COMP_CWORD - 1)) $options
    return 0
}

complete -F _qxd7_demo qxd7_demo
