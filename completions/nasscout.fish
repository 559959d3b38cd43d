# fish completion for nasscout
complete -c nasscout -f
complete -c nasscout -l language -x -a 'en zh-Hans zh-Hant ja' -d 'Captions in this language first'
complete -c nasscout -l search-interval -x -d 'Search again every SECONDS (0 never)'
complete -c nasscout -s h -l help -d 'Show the options and exit'
complete -c nasscout -l version -d 'Show the version and exit'
