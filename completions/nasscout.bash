# bash completion for nasscout

_nasscout()
{
    local cur prev words cword split
    _init_completion -s || return

    case $prev in
        --language)
            COMPREPLY=($(compgen -W 'en zh-Hans zh-Hant ja' -- "$cur"))
            return
            ;;
        --search-interval)
            return # whole seconds
            ;;
    esac
    $split && return

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '--language --search-interval --help --version -h' -- "$cur"))
    fi
} &&
    complete -F _nasscout nasscout

# ex: filetype=sh
