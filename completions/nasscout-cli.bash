# bash completion for nasscout-cli

_nasscout_cli()
{
    local cur prev words cword split
    _init_completion -s || return

    # Options that take a value, and what the value is.
    case $prev in
        -t | --timeout | -n | --count | -r | --rescan | --rate)
            return # a number
            ;;
        --target)
            _known_hosts_real -- "$cur"
            return
            ;;
        --forget)
            COMPREPLY=($(compgen -W "all" -- "$cur"))
            return
            ;;
        --log)
            _filedir -d
            return
            ;;
        --protocols)
            # A comma-separated list: complete the name after the last comma.
            local done=""
            [[ $cur == *,* ]] && done=${cur%,*},
            COMPREPLY=($(compgen -P "$done" -W "vendor dns-sd wsd" -- "${cur##*,}"))
            compopt -o nospace
            return
            ;;
    esac
    $split && return

    if [[ $cur == -* ]]; then
        local options='--timeout --count --json --watch --rescan --publish --all --protocols --log --single-address
            --verbose --quiet --target --rate --known --forget --no-remember --no-legend --help --version
            -t -n -j -w -r -a -v -q -h'
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        [[ ${COMPREPLY-} == *= ]] && compopt -o nospace
    fi
} &&
    complete -F _nasscout_cli nasscout-cli

# ex: filetype=sh
