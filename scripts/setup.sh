#!/usr/bin/env bash
# Installs the Debian packages Marlquist needs (only those missing), builds, and then either
# starts the program (`run`) or runs every test (`test`). Safe to run again: a second run
# installs nothing and rebuilds only what changed.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/gba_rom_program.sh

PACKAGES=(
    cmake ninja-build g++ pkg-config
    zlib1g-dev libicu-dev
    qt6-base-dev qt6-base-dev-tools fonts-dejavu-core
    libgtest-dev libgmock-dev libbenchmark-dev
    clang libclang-rt-14-dev
    gcc-arm-none-eabi binutils-arm-none-eabi libnewlib-arm-none-eabi
    libmgba-dev gbsplay libgme-dev
    # The player's Japanese glyphs: the 8x8 font, read through FreeType when the ROM image is built.
    fonts-misaki libfreetype-dev
    # The package and desktop-file tests: cpack's dependency scan, Debian's package checks, the
    # validators, man's checks of the manual pages, the MIME database compiler.
    dpkg-dev lintian appstream desktop-file-utils man-db groff-base shared-mime-info
)
# What the window needs on the desktop besides its libraries: xdg-open hands the ROM and tunes
# over; Noto CJK shows the Japanese, Chinese and Korean (Hangul) texts of tunes' tags in the
# tool tips (and in the README's picture of one), which the desktop's usual fonts show as
# boxes. mGBA comes on top when no program opens Game Boy Advance ROMs yet.
RUN_PACKAGES=(xdg-utils fonts-noto-cjk)

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_missing() {
    local missing=()
    for p in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$p")
        fi
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        as_root apt-get update
        as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
    fi
}

build() {
    cmake --preset "$1" >/dev/null
    cmake --build --preset "$1"
}

run_tests() {
    build default
    ctest --preset default
    if [ -x scripts/fuzz.sh ]; then
        scripts/fuzz.sh
    fi
    # The sanitizer build comes last, so that the run ends on its test summary.
    build asan
    ctest --preset asan
}

case "${1:-}" in
    run)
        install_missing "${PACKAGES[@]}" "${RUN_PACKAGES[@]}"
        if ! gba_rom_has_program; then
            echo "No program opens Game Boy Advance ROMs: installing mGBA for Play ROM"
            install_missing mgba-qt
        fi
        build default
        if [ -x build/default/bin/marlquist ]; then
            exec build/default/bin/marlquist
        fi
        exec build/default/bin/marlquist-cli --help
        ;;
    test)
        install_missing "${PACKAGES[@]}"
        run_tests
        ;;
    *)
        echo "usage: $0 run|test" >&2
        exit 2
        ;;
esac
