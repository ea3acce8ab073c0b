#!/usr/bin/env bash
# Draws the README's pictures of the window from the application itself: the welcome view,
# the preview of docs/sample-poster.svg with its lines (and while it is read, and with the
# keyboard's focus mark on a control), a scan under way and in its second pass, and, from a whole scan
# of docs/sample-sign.svg over the tests' fonts (tests/fonts.conf.in: DejaVu, Liberation and the
# fixture fonts), the results and the enlarged overlay of the best one. Runs on Qt's offscreen
# platform with the software renderer, so it needs no display.
# Usage: bash scripts/screenshots.sh [BUILD_DIR]   (default build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
if [[ ! -x "$build/Glyphwick/app/glyphwick" ]]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$build" -j "$(nproc)" --target glyphwick >&2
fi
export QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software OMP_THREAD_LIMIT=1 LANGUAGE=en
app="$build/Glyphwick/app/glyphwick"
"$app" --screenshot docs/window-welcome.png
"$app" --screenshot docs/window-preview.png docs/sample-poster.svg
"$app" --screenshot docs/window-scanning.png --scan docs/sample-poster.svg
"$app" --screenshot docs/window-reading.png --reading docs/sample-poster.svg
"$app" --screenshot docs/window-refining.png --refining docs/sample-poster.svg
"$app" --screenshot docs/window-focus.png --tab 6 docs/sample-poster.svg

# The scans that finish see only the tests' fonts, so that the pictures do not depend on what
# this machine has installed.
fonts="$build/screenshot-fonts"
mkdir -p "$fonts"
sed -e "s|@GLYPHWICK_DEJAVU_DIR@|/usr/share/fonts/truetype/dejavu|g" \
    -e "s|@GLYPHWICK_LIBERATION_DIR@|/usr/share/fonts/truetype/liberation2|g" \
    -e "s|@CMAKE_CURRENT_SOURCE_DIR@|$PWD/tests|g" \
    -e "s|@CMAKE_CURRENT_BINARY_DIR@|$PWD/$fonts|g" tests/fonts.conf.in >"$fonts/fonts.conf"
FONTCONFIG_FILE="$PWD/$fonts/fonts.conf" "$app" --screenshot docs/window-results.png --results docs/sample-sign.svg
FONTCONFIG_FILE="$PWD/$fonts/fonts.conf" "$app" --screenshot docs/window-overlay.png --overlay docs/sample-sign.svg
FONTCONFIG_FILE="$PWD/$fonts/fonts.conf" "$app" --screenshot docs/window-focus-card.png --results --tab 14 docs/sample-sign.svg
echo "screenshots: docs/window-{welcome,preview,reading,focus,scanning,refining,results,focus-card,overlay}.png" >&2
