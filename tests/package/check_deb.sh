# Builds the Debian package from the build folder, then checks it as Debian and a user's machine
# would meet it: lintian finds no error and no warning (and each of its notes is explained in
# packaging/README.md), its file list, that its dependencies resolve on this system, that it
# installs into a throwaway root where the installed marlquist-cli builds a ROM with the
# installed player, and that removing it leaves nothing behind.
set -uo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

cpack -G DEB --config "$BUILD_DIR/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
    fail "cpack: $(cat "$work/cpack.log")"
debs=("$work"/out/marlquist_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one marlquist_*.deb, found: ${debs[*]}"
deb=${debs[0]}

# Exactly these files, nothing else (folders aside).
expected='./usr/bin/marlquist
./usr/bin/marlquist-cli
./usr/share/applications/io.github.marlquist.Marlquist.desktop
./usr/share/bash-completion/completions/marlquist-cli
./usr/share/doc/marlquist/changelog.Debian.gz
./usr/share/doc/marlquist/copyright
./usr/share/icons/hicolor/16x16/apps/marlquist.png
./usr/share/icons/hicolor/256x256/apps/marlquist.png
./usr/share/icons/hicolor/32x32/apps/marlquist.png
./usr/share/icons/hicolor/48x48/apps/marlquist.png
./usr/share/lintian/overrides/marlquist
./usr/share/man/man1/marlquist-cli.1.gz
./usr/share/man/man1/marlquist.1.gz
./usr/share/marlquist/lutebox.gba
./usr/share/metainfo/io.github.marlquist.Marlquist.metainfo.xml
./usr/share/mime/packages/marlquist-vgm.xml'
files=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | LC_ALL=C sort)
[ "$files" = "$expected" ] || fail "file list differs:"$'\n'"$(diff <(echo "$expected") <(echo "$files"))"

# Debian's own checks: no error and no warning. A note (I:) or a tag the package overrides (O:)
# may stay when packaging/README.md says why; one it does not name fails too, so that none
# creeps in unexplained.
# (--fail-on would count the overridden tags shown, so the report is read for E: and W:.)
# A sanitizer build is packaged only to test the install with its programs; what ships, and
# what lintian judges, is the plain build.
if [ "$SANITIZED" != 1 ]; then
    lintian --display-info --show-overrides "$deb" >"$work/lintian.log" 2>&1 ||
        fail "lintian: $(cat "$work/lintian.log")"
    while read -r severity _ tag _; do
        case $severity in
            E: | W:) fail "lintian: $(cat "$work/lintian.log")" ;;
            I: | O:) ;;
            *) continue ;;
        esac
        grep -q -- "\`$tag\`" "$SOURCE_DIR/packaging/README.md" ||
            fail "lintian's $tag is not explained in packaging/README.md: $(cat "$work/lintian.log")"
    done <"$work/lintian.log"
fi

# No maintainer scripts: the MIME, desktop and icon caches follow Debian's file triggers.
scripts=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -E 'inst$|rm$' || true)
[ -z "$scripts" ] || fail "maintainer scripts in the package: $scripts"

# The libraries come from dpkg-shlibdeps, and apt can satisfy all of them here.
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libc6 libqt6widgets6 zlib1g xdg-utils; do
    [[ $depends == *"$needed"* ]] || fail "Depends lacks $needed: $depends"
done
apt-get install --simulate "$deb" >"$work/apt.log" 2>&1 ||
    fail "apt-get cannot satisfy the dependencies: $(cat "$work/apt.log")"

# Install into a throwaway root (dependencies are this system's, so they are not checked).
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
dpkg --root="$root" --force-depends --force-not-root -i "$deb" >"$work/dpkg.log" 2>&1 ||
    fail "dpkg -i: $(cat "$work/dpkg.log")"

# The installed marlquist-cli finds the installed lutebox.gba in ../share/marlquist.
printf 'Vgm \x10\x00\x00\x00one plain tune' >"$work/plain.vgm"
printf 'Vgm \x10\x00\x00\x00packed tune inside gzip' | gzip -n >"$work/packed.vgz"
"$root/usr/bin/marlquist-cli" -o "$work/out.gba" "$work/plain.vgm" "$work/packed.vgz" \
    >"$work/cli.log" 2>&1 || fail "installed marlquist-cli: $(cat "$work/cli.log")"
player="$root/usr/share/marlquist/lutebox.gba"
# Its header titled after the ROM's file name (0xA0-0xAB, the complement at 0xBD), the rest of
# the player unchanged.
size=$(stat -c %s "$player")
{ cmp -s -n 160 "$player" "$work/out.gba" &&
    cmp -s -i 192 -n $((size - 192)) "$player" "$work/out.gba" &&
    [ "$(dd if="$work/out.gba" bs=1 skip=160 count=12 2>/dev/null | tr -d '\0')" = OUT ]; } ||
    fail "the ROM does not start with the installed player, titled OUT"
grep -q -a 'one plain tune' "$work/out.gba" && grep -q -a 'packed tune inside gzip' "$work/out.gba" ||
    fail "the ROM does not hold both tunes' data"
MANPATH="$root/usr/share/man" man -w marlquist-cli >/dev/null 2>&1 ||
    fail "man does not find the installed marlquist-cli page"

# Removal, as apt remove does it, leaves no file or folder outside dpkg's own records.
dpkg --root="$root" --force-not-root --remove marlquist >"$work/dpkg.log" 2>&1 ||
    fail "dpkg --remove: $(cat "$work/dpkg.log")"
left=$(cd "$root" && find . -path ./var/lib/dpkg -prune -o ! -type d -print)
[ -z "$left" ] || fail "left behind after removal: $left"
left_dirs=$(cd "$root" && find ./usr -mindepth 0 2>/dev/null)
[ -z "$left_dirs" ] || fail "folders left behind after removal: $left_dirs"
echo "ok: $(basename "$deb"), Depends: $depends"
