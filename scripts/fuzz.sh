#!/usr/bin/env bash
# Fuzzes picture decoding with libFuzzer for a while: builds build/fuzz with clang,
# AddressSanitizer and UndefinedBehaviorSanitizer, then runs the target over a working corpus
# grown from the committed seeds, with the test run's budgets per input (30 s, 1 GB resident).
# Inputs that crash or exceed a budget are written to build/fuzz/artifacts/; a fixed one goes
# into tests/fuzz/regressions, which the normal tests replay.
#
#   bash scripts/fuzz.sh [SECONDS] [more libFuzzer options, e.g. -jobs=2 -workers=2]
#
# SECONDS defaults to 600.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

seconds=${1:-600}
shift || true
build=${GLYPHWICK_FUZZ_BUILD:-build/fuzz}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DGLYPHWICK_FUZZ=ON -DGLYPHWICK_SANITIZE=address,undefined -DBUILD_TESTING=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target picture_fuzz

mkdir -p "$build/corpus" "$build/artifacts"
export QT_QPA_PLATFORM=offscreen FONTCONFIG_FILE="$PWD/$build/tests/fonts.conf"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
# New inputs go into the first folder only: the committed ones stay as they are.
"$build/tests/picture_fuzz" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=1024 \
  -artifact_prefix="$PWD/$build/artifacts/" -print_final_stats=1 "$@" \
  "$build/corpus" tests/fuzz/seeds tests/fixtures/tiff tests/fuzz/regressions
