#!/usr/bin/env bash
# Sets everything up (scripts/setup.sh) and runs every test: first in the
# normal build, then the Windows cross-build's tests under Wine with q4edit
# compared against the Linux one (scripts/test-windows.sh), then every test
# again in a second build under AddressSanitizer and UndefinedBehaviorSanitizer,
# then each fuzz target for a short, bounded time on its seed corpus.
#
# BUILD_DIR, WIN_BUILD_DIR, ASAN_BUILD_DIR and FUZZ_BUILD_DIR choose the build
# directories (default build, build-win, build-asan, build-fuzz); FUZZ_SECONDS
# the time per fuzz target (default 20).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "${BUILD_DIR:-build}" --output-on-failure -j2

echo "== The editor under Xvfb: starts, opens the demo save, loads a hero"
shots=$(mktemp -d)
BUILD_DIR=${BUILD_DIR:-build} scripts/screenshots.sh "$shots" >/dev/null
rm -rf "$shots"

echo "== Windows: cross-build, tests under Wine, q4edit against Linux"
BUILD_DIR=${BUILD_DIR:-build} scripts/test-windows.sh

ASAN_BUILD_DIR=${ASAN_BUILD_DIR:-build-asan}
echo "== Sanitizer build: $ASAN_BUILD_DIR"
if [ ! -f "$ASAN_BUILD_DIR/build.ninja" ]; then
  cmake -S . -B "$ASAN_BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQ4_SANITIZE=ON -DQ4_BUILD_BENCH=OFF >/dev/null
fi
cmake --build "$ASAN_BUILD_DIR"
# Leaks count as failures; any undefined behaviour stops the test at once.
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1} \
UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
  ctest --test-dir "$ASAN_BUILD_DIR" --output-on-failure -j2

echo "== Fuzz targets, ${FUZZ_SECONDS:-20} s each"
# A fresh corpus each time: the run starts from the seeds alone.
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
FUZZ_BUILD_DIR=${FUZZ_BUILD_DIR:-build-fuzz} FUZZ_CORPUS=$corpus scripts/fuzz.sh "${FUZZ_SECONDS:-20}"
