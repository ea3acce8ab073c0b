#!/usr/bin/env bash
# Installs what is missing, builds the application and opens its window, optionally on a
# picture: bash scripts/run.sh [PICTURE]. The command-line front end is scripts/cli.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && "${QT_QPA_PLATFORM:-}" != offscreen ]]; then
  echo "run: no display (DISPLAY and WAYLAND_DISPLAY are unset): the window cannot open; the command line is bash scripts/cli.sh" >&2
  exit 1
fi

bash scripts/setup.sh >&2
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target glyphwick >&2

# Tesseract's OpenMP threads only slow recognition down on small machines.
export OMP_THREAD_LIMIT=1
exec "$build/Glyphwick/app/glyphwick" "$@"
