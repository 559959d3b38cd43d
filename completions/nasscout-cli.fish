# fish completion for nasscout-cli
complete -c nasscout-cli -f
complete -c nasscout-cli -s t -l timeout -x -d 'How long to listen after the search (seconds)'
complete -c nasscout-cli -s j -l json -d 'Print JSON'
complete -c nasscout-cli -s w -l watch -d 'Keep running and print every change of the list'
complete -c nasscout-cli -s r -l rescan -x -d 'With --watch: search again every SECONDS'
complete -c nasscout-cli -l publish -d 'With --watch: announce each device over DNS-SD'
complete -c nasscout-cli -s a -l all -d 'Also list devices of other makers'
complete -c nasscout-cli -l log -x -a '(__fish_complete_directories)' -d 'Write the search log'
complete -c nasscout-cli -l single-address -d 'Search without the per-address sockets'
complete -c nasscout-cli -l target -x -a '(__fish_print_hostnames)' -d 'Also search this address, host name or range'
complete -c nasscout-cli -l rate -x -d 'Datagrams per second for the searches to targets'
complete -c nasscout-cli -l known -d 'List the remembered devices and exit'
complete -c nasscout-cli -l forget -x -a all -d 'Remove a remembered device (or all) and exit'
complete -c nasscout-cli -l no-remember -d 'Neither read nor write the remembered devices'
complete -c nasscout-cli -s v -l verbose -d "Show the library's own lines on stderr"
complete -c nasscout-cli -s q -l quiet -d 'Does nothing; quiet is the default'
complete -c nasscout-cli -s h -l help -d 'Show the options and exit'
complete -c nasscout-cli -l version -d 'Show the version and exit'
