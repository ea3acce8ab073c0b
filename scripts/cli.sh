#!/usr/bin/env bash
# Installs what is missing, builds the command-line front end and runs it; arguments go to
# glyphwick-cli (without any, it prints its help): bash scripts/cli.sh identify poster.jpg
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh >&2

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target glyphwick-cli >&2

if (($# == 0)); then
  set -- --help
fi
export OMP_THREAD_LIMIT=1
exec "$build/Glyphwick/cli/glyphwick-cli" "$@"
