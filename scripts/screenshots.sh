#!/usr/bin/env bash
# Draws the README's pictures of the window from the application itself: the welcome view,
# the preview of docs/sample-poster.svg with its lines, and a scan under way. Runs on Qt's
# offscreen platform with the software renderer, so it needs no display.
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
echo "screenshots: docs/window-welcome.png docs/window-preview.png docs/window-scanning.png" >&2
