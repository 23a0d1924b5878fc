#!/usr/bin/env bash
# Takes the README's pictures of the window: builds the screenshot tools, starts them under a
# virtual X display (Xvfb) with a small sample tune list, and saves docs/window.png and the
# window with a tune's tool tip, docs/window-tooltip.png (or the paths given), and, when a
# third path is given, the same tool tip with a Hangul title there, to check that the fonts
# installed draw Korean (fonts-noto-cjk) rather than boxes. Needs xvfb and xauth.
#   bash scripts/screenshot.sh [out.png [tooltip.png [hangul.png]]]
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:-docs/window.png}"
tooltip_out="${2:-docs/window-tooltip.png}"
hangul_out="${3:-}"
build="${MARLQUIST_BUILD_DIR:-build/default}"

if [ ! -d "$build" ]; then
    cmake --preset default >/dev/null
fi
cmake --build "$build" --target marlquist_window_screenshot marlquist_tooltip_screenshot
mkdir -p "$(dirname "$out")" "$(dirname "$tooltip_out")"
# The X platform, not offscreen, so that the desktop's fonts and style draw the window.
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" \
    "$build/bin/marlquist_window_screenshot" "$out"
echo "wrote $out"
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" \
    "$build/bin/marlquist_tooltip_screenshot" "$tooltip_out"
echo "wrote $tooltip_out"
if [ -n "$hangul_out" ]; then
    QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" \
        "$build/bin/marlquist_tooltip_screenshot" "$hangul_out" "그린 힐 존"
    echo "wrote $hangul_out"
fi
