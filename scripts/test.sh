#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and UndefinedBehaviorSanitizer and
# warnings as errors, lints every QML file, and runs every test; then builds the engine's tests
# with ThreadSanitizer and runs those that share fonts, catalogue and renderer between threads.
# Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

# A compiler cache, when the machine has one, is chosen when a tree is made (an existing tree
# keeps its own launcher: changing it would recompile everything).
launcher() {
  if [[ ! -f $1/CMakeCache.txt ]] && command -v ccache >/dev/null; then
    echo -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache
  fi
}

build=${GLYPHWICK_TEST_BUILD:-build/asan}
# shellcheck disable=SC2046
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DGLYPHWICK_WERROR=ON \
  -DGLYPHWICK_SANITIZE=address,undefined -DBUILD_TESTING=ON $(launcher "$build") >/dev/null
cmake --build "$build" -j "$(nproc)"

# qmllint over every QML file, with the build's C++ types: any warning fails the run.
bash scripts/qmllint.sh "$build"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"

# ThreadSanitizer: the tests whose names say they use threads. Debian's oneTBB is not built for
# it (its hand-offs between threads are invisible to it), so the tests drive plain threads; the
# scan's own oneTBB loops are held equal to serial runs in the tests above.
tsan=${GLYPHWICK_TSAN_BUILD:-build/tsan}
# shellcheck disable=SC2046
cmake -S . -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DGLYPHWICK_WERROR=ON \
  -DGLYPHWICK_SANITIZE=thread -DBUILD_TESTING=ON $(launcher "$tsan") >/dev/null
cmake --build "$tsan" -j "$(nproc)" --target engine_tests
FONTCONFIG_FILE="$PWD/$tsan/tests/fonts.conf" TSAN_OPTIONS=halt_on_error=1 \
  "$tsan/tests/engine_tests" --gtest_filter='*Threads*' --gtest_brief=1

# The updater end to end: the application installed as build N, updated to N+1 from a local HTTPS
# server, then a tampered archive refused. It reuses the sanitizer tree built above (only the few
# files carrying its test website, key and build number compile again; their values are put
# back afterwards), so the run makes no second full build.
GLYPHWICK_E2E_BUILD=$build bash scripts/update-e2e.sh
