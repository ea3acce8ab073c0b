#!/usr/bin/env bash
# Fuzzes one target with libFuzzer for a while: builds build/fuzz with clang, AddressSanitizer
# and UndefinedBehaviorSanitizer, then runs the target over a working corpus grown from its
# committed seeds, with the test run's budgets per input (30 s, 1 GB resident). Inputs that crash
# or exceed a budget are written to build/fuzz/artifacts/TARGET-*; a fixed one goes into the
# target's seeds (tests/fuzz/regressions for pictures), which the normal tests replay.
#
#   bash scripts/fuzz.sh [TARGET] [SECONDS] [more libFuzzer options, e.g. -jobs=2 -workers=2]
#
# TARGET: picture (decoding pictures, the default), status (the update status document and an
# application's Info.json) or archive (a downloaded release archive's listing, checks and
# unpacking). SECONDS defaults to 600.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

target=picture
if [[ ${1:-} =~ ^(picture|status|archive)$ ]]; then
  target=$1
  shift
fi
seconds=${1:-600}
shift || true
case $target in
  picture) seeds=(tests/fuzz/seeds tests/fixtures/tiff tests/fuzz/regressions) ;;
  status) seeds=(tests/fuzz/status_seeds) ;;
  archive) seeds=(tests/fuzz/archive_seeds) ;;
esac

build=${GLYPHWICK_FUZZ_BUILD:-build/fuzz}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DGLYPHWICK_FUZZ=ON -DGLYPHWICK_SANITIZE=address,undefined -DBUILD_TESTING=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${target}_fuzz"

mkdir -p "$build/corpus/$target" "$build/artifacts"
export QT_QPA_PLATFORM=offscreen FONTCONFIG_FILE="$PWD/$build/tests/fonts.conf"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
# New inputs go into the first folder only: the committed ones stay as they are.
"$build/tests/${target}_fuzz" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=1024 \
  -artifact_prefix="$PWD/$build/artifacts/$target-" -print_final_stats=1 "$@" \
  "$build/corpus/$target" "${seeds[@]}"
