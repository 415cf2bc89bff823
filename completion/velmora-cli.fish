# Fish completion for velmora-cli: the command word, the options that the
# command takes, the encodings, and folders for FOLDER and DEST.

set -l commands folder-page tree-page list copy copy-pages folder-sheet tree-sheets list-sheet

complete -c velmora-cli -f
complete -c velmora-cli -n "not __fish_seen_subcommand_from $commands" -a folder-page -d 'The one-folder link page'
complete -c velmora-cli -n "not __fish_seen_subcommand_from $commands" -a tree-page -d 'The page of a folder and all folders below it'
complete -c velmora-cli -n "not __fish_seen_subcommand_from $commands" -a list -d 'The all-files list'
complete -c velmora-cli -n "not __fish_seen_subcommand_from $commands" -a copy -d 'Copy every listed file into DEST'
complete -c velmora-cli -n "not __fish_seen_subcommand_from $commands" -a copy-pages -d 'Copy the listed saved pages with their .files folders'
complete -c velmora-cli -n "not __fish_seen_subcommand_from $commands" -a folder-sheet -d "The folder's sheet"
complete -c velmora-cli -n "not __fish_seen_subcommand_from $commands" -a tree-sheets -d 'One sheet per folder of the tree'
complete -c velmora-cli -n "not __fish_seen_subcommand_from $commands" -a list-sheet -d 'The all-files list as one sheet'

complete -c velmora-cli -s h -l help -d 'Show the help'
complete -c velmora-cli -s V -l version -d 'Show the version'

# Folders for FOLDER and DEST.
complete -c velmora-cli -n "__fish_seen_subcommand_from $commands" -a '(__fish_complete_directories)'

set -l all "__fish_seen_subcommand_from $commands"
complete -c velmora-cli -n $all -l pattern -x -d 'File-name pattern'
complete -c velmora-cli -n $all -l days -x -d 'Only files last modified FROM to TO days ago'
complete -c velmora-cli -n $all -l exclude -x -d 'Leave out files and folders whose name matches'
complete -c velmora-cli -n $all -l one-file-system -d 'Do not enter folders on another file system'
complete -c velmora-cli -n $all -l threads -x -d 'Folder-reading threads'
complete -c velmora-cli -n $all -l authentication-file -r -F -d 'User name and password for a share'
complete -c velmora-cli -n '__fish_seen_subcommand_from folder-page tree-page list' -l out -r -F -d 'Where the page or the list goes'
complete -c velmora-cli -n '__fish_seen_subcommand_from list' -l encoding -x -a 'utf-8-bom cp932' -d "The list's encoding"
complete -c velmora-cli -n '__fish_seen_subcommand_from folder-sheet tree-sheets list-sheet' -l xlsx -r -F -d 'Write the workbook as FILE'
