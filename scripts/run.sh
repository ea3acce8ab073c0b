#!/usr/bin/env bash
# Installs what is missing, builds the application and runs it. Arguments go to the program;
# without any, it prints the command-line front end's help.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh >&2

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" >&2

if (($# == 0)); then
  set -- --help
fi
# Tesseract's OpenMP threads only slow recognition down on small machines.
export OMP_THREAD_LIMIT=1
exec "$build/Glyphwick/cli/glyphwick-cli" "$@"
