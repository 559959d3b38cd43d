# bash completion for nasscout-cli

_nasscout_cli()
{
    local cur prev words cword split
    _init_completion -s || return

    # Options that take a value, and what the value is.
    case $prev in
        -t | --timeout | -r | --rescan)
            return # a number of seconds
            ;;
        --log)
            _filedir -d
            return
            ;;
    esac
    $split && return

    if [[ $cur == -* ]]; then
        local options='--timeout --json --watch --rescan --publish --all --log --single-address
            --verbose --quiet --help --version -t -j -w -r -a -v -q -h'
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        [[ ${COMPREPLY-} == *= ]] && compopt -o nospace
    fi
} &&
    complete -F _nasscout_cli nasscout-cli

# ex: filetype=sh
