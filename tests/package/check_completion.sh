# Drives the bash completion of marlquist-cli as bash does on Tab: sets COMP_WORDS and
# COMP_CWORD, calls the function and compares COMPREPLY, sorted, with what it should offer, in a
# folder with a file of every kind (extensions in both cases, names with spaces).
set -uo pipefail
source "$SOURCE_DIR/packaging/completion/marlquist-cli" || exit 1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir "sub folder" more
touch a.vgm B.VGZ "c d.m3u" e.gba F.GBA notes.txt tune.vgm.txt vgm noext

status=0
# Usage: expect "WORD WORD ... " "EXPECTED|EXPECTED|..." where the last word is completed.
expect() {
    local -a words
    IFS=' ' read -r -a words <<<"$1"
    [[ $1 == *" " ]] && words+=("")
    COMP_WORDS=(marlquist-cli "${words[@]}")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _marlquist_cli
    local got
    got=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd '|')
    if [ "$got" != "$2" ]; then
        echo "FAIL: completing '$1': got '$got', want '$2'" >&2
        status=1
    fi
}

tunes='B.VGZ|a.vgm|c d.m3u|more|sub folder'
expect " " "$tunes"
expect "--list " "$tunes"
expect "a" "a.vgm"
expect "sub" "sub folder"
expect "-" "--|--boot-logo|--help|--info|--list|--player|--save-playlists|--sort-root|--version|-o"
expect "--s" "--save-playlists|--sort-root"
expect "--so" "--sort-root"
expect "--save-playlists " "c d.m3u|more|sub folder"
expect "--v" "--version"
expect "-o " "F.GBA|e.gba|more|sub folder"
expect "-o e" "e.gba"
expect "-o out.gba --boot-logo " "F.GBA|e.gba|more|sub folder"
expect "--i" "--info"
expect "-o out.gba --player " \
    "B.VGZ|F.GBA|a.vgm|c d.m3u|e.gba|more|noext|notes.txt|sub folder|tune.vgm.txt|vgm"
expect "-o out.gba a.vgm " "$tunes"
# After -- every word is a path, even one that starts with a dash.
expect "-- -" ""
expect "-- " "$tunes"
expect "nothing" ""
exit $status
