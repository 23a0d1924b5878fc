#!/usr/bin/env bash
# Takes the README's picture of the window: builds the screenshot tool, starts it under a
# virtual X display (Xvfb) with a small sample tune list built in memory, and saves
# docs/window.png (or the path given). Needs xvfb and xauth.
#   bash scripts/screenshot.sh [out.png]
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:-docs/window.png}"
build="${MARLQUIST_BUILD_DIR:-build/default}"

if [ ! -d "$build" ]; then
    cmake --preset default >/dev/null
fi
cmake --build "$build" --target marlquist_window_screenshot
mkdir -p "$(dirname "$out")"
# The X platform, not offscreen, so that the desktop's fonts and style draw the window.
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" \
    "$build/bin/marlquist_window_screenshot" "$out"
echo "wrote $out"
