# Bash completion of kalvo: its commands, the options of each, the names of
# the formats, and data files (*.NET, JSON networks *.json) where a network
# is named.

_kalvo() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    local commands="check solve report draw export help"
    local common="-h --help -q --quiet -v --verbose"
    local solving="-t --tolerance --pressure-tolerance -n --max-iterations --method"

    # The command: the first word that is no option.
    local command= i
    for ((i = 1; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
            -*) ;;
            *)
                command=${COMP_WORDS[i]}
                break
                ;;
        esac
    done

    # Values of options.
    case $prev in
        -f | --format)
            if [[ $command == draw ]]; then
                COMPREPLY=($(compgen -W "svg pdf" -- "$cur"))
            else
                COMPREPLY=($(compgen -W "text json csv" -- "$cur"))
            fi
            return
            ;;
        --units)
            COMPREPLY=($(compgen -W "us si" -- "$cur"))
            return
            ;;
        --table)
            COMPREPLY=($(compgen -W "nodes equipment" -- "$cur"))
            return
            ;;
        --page)
            COMPREPLY=($(compgen -W "letter a4 a3 fit" -- "$cur"))
            return
            ;;
        --to)
            COMPREPLY=($(compgen -W "inp json net" -- "$cur"))
            return
            ;;
        --method)
            COMPREPLY=($(compgen -W "auto secant newton" -- "$cur"))
            return
            ;;
        -o | --output)
            compopt -o filenames 2>/dev/null
            COMPREPLY=($(compgen -f -- "$cur"))
            return
            ;;
        -t | --tolerance | --pressure-tolerance | -n | --max-iterations | \
            --engineer | --project | --network-title | --other-title)
            return
            ;;
    esac

    local options
    case $command in
        "")
            if [[ $cur == -* ]]; then
                COMPREPLY=($(compgen -W "-h --help -V --version -q --quiet -v --verbose" -- "$cur"))
            else
                # A command, or a data file to open in the program.
                compopt -o filenames 2>/dev/null
                COMPREPLY=($(compgen -W "$commands" -- "$cur")
                    $(compgen -f -X '!*.[Nn][Ee][Tt]' -- "$cur") $(compgen -d -- "$cur"))
            fi
            return
            ;;
        help)
            COMPREPLY=($(compgen -W "check solve report draw export" -- "$cur"))
            return
            ;;
        check) options="$common" ;;
        solve) options="$common $solving -f --format --units --details --table -o --output" ;;
        report) options="$common -r --results $solving --engineer --project --network-title --other-title -o --output" ;;
        draw) options="$common -s --solve $solving --page -f --format --units -o --output" ;;
        export) options="$common --to -s --solve $solving -o --output" ;;
        *) return ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
    else
        compopt -o filenames 2>/dev/null
        COMPREPLY=($(compgen -f -X '!*.[Nn][Ee][Tt]' -- "$cur") $(compgen -f -X '!*.[Jj][Ss][Oo][Nn]' -- "$cur")
            $(compgen -d -- "$cur"))
    fi
}

complete -F _kalvo kalvo
