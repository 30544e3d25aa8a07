#!/usr/bin/env bash
# Sets everything up (scripts/setup.sh --tests --fuzz) and runs every test:
# first in the normal build (with the editor started once under Xvfb, and
# the Debian package built, checked, installed and purged by
# scripts/test-deb.sh), then every test again in a second build (with clang)
# under AddressSanitizer and UndefinedBehaviorSanitizer, then the Windows
# cross-build's tests under Wine with q4edit compared against the Linux one,
# the editor started under Wine and the installer installed and removed
# (scripts/test-windows.sh, which on a fresh machine first builds the Windows
# Qt and ISA-L, once, into its cache), and each fuzz target for a short,
# bounded time on its seed corpus.
# It prints how long each phase took: wall time, and the CPU time (user +
# system) of what ended in it.
#
# On two or more cores the phases overlap where they do not compete for the
# same work: the normal tests run while the sanitizer build compiles (at a
# lower priority), the fuzz targets build while the sanitizer tests run, and
# they fuzz while the Windows build compiles and its tests run under Wine.
#
# BUILD_DIR, WIN_BUILD_DIR, ASAN_BUILD_DIR and FUZZ_BUILD_DIR choose the build
# directories (default build, build-win, build-asan, build-fuzz); FUZZ_SECONDS
# the time per fuzz target (default 20).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
ASAN_BUILD_DIR=${ASAN_BUILD_DIR:-build-asan}
FUZZ_BUILD_DIR=${FUZZ_BUILD_DIR:-build-fuzz}
FUZZ_SECONDS=${FUZZ_SECONDS:-20}
export QT_QPA_PLATFORM=offscreen

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
started=$SECONDS
timings=()
# The CPU seconds of this script's children that have ended (fields 16 and 17
# of /proc/PID/stat, in clock ticks): a background command counts once it is
# waited for.
children_cpu() {
  local stat
  read -ra stat </proc/$$/stat
  echo $(((stat[15] + stat[16]) / $(getconf CLK_TCK)))
}
# phase NAME COMMAND...: runs the command and notes its time.
phase() {
  local name=$1 begin=$SECONDS cpu_begin
  cpu_begin=$(children_cpu)
  shift
  echo "== $name"
  "$@"
  timings+=("$(printf '%4d s %5d s CPU  %s' $((SECONDS - begin)) $(($(children_cpu) - cpu_begin)) "$name")")
}
# in_background LOG COMMAND...: starts the command with its output in LOG;
# its process id is left in background_pid. The log ends with its time.
in_background() {
  local log=$1
  shift
  (
    begin=$SECONDS
    "$@"
    echo "($((SECONDS - begin)) s on its own clock)"
  ) >"$log" 2>&1 &
  background_pid=$!
}
# finish PID LOG NAME: waits for a background command; shows its log on failure.
finish() {
  if ! wait "$1"; then
    cat "$2" >&2
    echo "$3 failed" >&2
    exit 1
  fi
  tail -3 "$2"
}

phase "Set-up and normal build" scripts/setup.sh --tests --fuzz

normal_tests() {
  ctest --test-dir "$BUILD_DIR" --output-on-failure -j2
  echo "The editor under Xvfb: starts, opens the demo save, loads a hero"
  local shots
  shots=$(mktemp -d)
  BUILD_DIR=$BUILD_DIR scripts/screenshots.sh "$shots" >/dev/null
  rm -rf "$shots"
  echo "The Debian package: contents, lintian, install, the programs and the file type, purge"
  BUILD_DIR=$BUILD_DIR scripts/test-deb.sh
}
# The sanitizer build uses clang (installed for the fuzz targets): it builds
# this code in half the time gcc takes with the sanitizers on, and its
# programs start and run faster. A folder configured with another compiler
# starts over.
sanitizer_build() {
  if [ -f "$ASAN_BUILD_DIR/CMakeCache.txt" ] &&
    ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++' "$ASAN_BUILD_DIR/CMakeCache.txt"; then
    rm -rf "$ASAN_BUILD_DIR/CMakeCache.txt" "$ASAN_BUILD_DIR/CMakeFiles" "$ASAN_BUILD_DIR/build.ninja"
  fi
  if [ ! -f "$ASAN_BUILD_DIR/build.ninja" ]; then
    CC=clang CXX=clang++ cmake -S . -B "$ASAN_BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQ4_SANITIZE=ON \
      -DQ4_BUILD_BENCH=OFF >/dev/null
  fi
  nice cmake --build "$ASAN_BUILD_DIR"
}
sanitizer_tests() {
  # Leaks count as failures; any undefined behaviour stops the test at once.
  ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1} \
  UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
    ctest --test-dir "$ASAN_BUILD_DIR" --output-on-failure -j2
}
fuzz_build() { FUZZ_BUILD_DIR=$FUZZ_BUILD_DIR scripts/fuzz.sh --build-only; }

in_background "$logs/tests" normal_tests
tests_pid=$background_pid
phase "Sanitizer build ($ASAN_BUILD_DIR), beside the normal tests" sanitizer_build
phase "Normal tests and the editor under Xvfb (rest)" finish "$tests_pid" "$logs/tests" "The normal tests"

in_background "$logs/fuzz-build" fuzz_build
fuzz_build_pid=$background_pid
phase "Sanitizer tests, beside the fuzz build" sanitizer_tests
phase "Fuzz build (rest)" finish "$fuzz_build_pid" "$logs/fuzz-build" "The fuzz build"

# A fresh corpus each time: the run starts from the seeds alone.
corpus=$(mktemp -d -p "$logs")
in_background "$logs/fuzz" env FUZZ_BUILD_DIR="$FUZZ_BUILD_DIR" FUZZ_CORPUS="$corpus" FUZZ_JOBS=2 \
  scripts/fuzz.sh "$FUZZ_SECONDS"
fuzz_pid=$background_pid
phase "Windows: cross-build, tests under Wine, q4edit against Linux; beside the fuzz targets" \
  env BUILD_DIR="$BUILD_DIR" scripts/test-windows.sh
phase "Fuzz targets, $FUZZ_SECONDS s each, two at a time (rest)" finish "$fuzz_pid" "$logs/fuzz" "Fuzzing"

echo "== Times"
printf '%s\n' "${timings[@]}"
printf '%4d s %5d s CPU  all\n' $((SECONDS - started)) "$(children_cpu)"
