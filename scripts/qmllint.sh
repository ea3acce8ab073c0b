#!/usr/bin/env bash
# qmllint over every QML file of the sources, with the C++ types of the given (already built)
# build tree, the default build/asan: exits non-zero on any warning, or when a QML file of the
# sources belongs to no QML module (qmllint would not see it). The lint itself is the all_qmllint
# target Qt's CMake functions make for the QML modules (their import paths, type descriptions and
# resources given to qmllint); its run prints each warning with its file and line.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/asan}

cmake --build "$build" --target all_qmllint -- --quiet

# The files the lint target names (by the path the tree was configured with), against the QML
# files of the sources, new ones included.
source=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")
sources=$(git ls-files --cached --others --exclude-standard '*.qml')
unlinted=$(comm -23 <(sed "s|^|$source/|" <<<"$sources" | sort) \
  <(ninja -C "$build" -t commands all_qmllint | tr ' ' '\n' | grep '\.qml$' | sort -u))
if [[ -n $unlinted ]]; then
  echo "qmllint: these QML files are in no QML module, so nothing lints them:" >&2
  echo "$unlinted" >&2
  exit 1
fi
echo "qmllint: no warnings in $(wc -l <<<"$sources") QML files"
