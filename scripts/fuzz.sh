#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ and runs them.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]
#   scripts/fuzz.sh --build-only
#
# Each target runs SECONDS (default 20) on its corpus: the seeds written by
# fuzz_seeds, plus what earlier runs in FUZZ_CORPUS (default
# build-fuzz/corpus/<target>) found. Inputs that break a property land in
# build-fuzz/artifacts/<target>/ and make the script fail. Targets: decompress
# roundtrip search workingcopy session engines (default: all). FUZZ_JOBS (default 1)
# targets run at the same time; each uses one core.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_ONLY=false
if [ "${1:-}" = --build-only ]; then
  BUILD_ONLY=true
  shift
fi
SECONDS_EACH=${1:-20}
shift || true
TARGETS=("$@")
((${#TARGETS[@]})) || TARGETS=(decompress roundtrip search workingcopy session engines)
BUILD=${FUZZ_BUILD_DIR:-build-fuzz}
JOBS=${FUZZ_JOBS:-1}

if [ ! -f "$BUILD/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQ4_BUILD_FUZZ=ON -DQ4_BUILD_GUI=OFF -DQ4_BUILD_TESTS=OFF -DQ4_BUILD_BENCH=OFF >/dev/null
fi
cmake --build "$BUILD" --target fuzz_seeds "${TARGETS[@]/#/fuzz_}"
$BUILD_ONLY && exit 0

rm -rf "$BUILD/seeds"
"$BUILD/fuzz/fuzz_seeds" "$BUILD/seeds"

# Largest input per target: enough to cross the codec's 16 KiB input blocks
# and the search window's 4 KiB blocks a few times.
declare -A MAX_LEN=([decompress]=40000 [roundtrip]=40000 [search]=24000 [workingcopy]=12000 [session]=600
                    [engines]=40000)

# fuzz TARGET: runs one target; fails when it found a fault.
fuzz() {
  local target=$1
  local corpus=${FUZZ_CORPUS:-$BUILD/corpus}/$target
  local artifacts=$BUILD/artifacts/$target
  mkdir -p "$corpus" "$artifacts"
  echo "== fuzz_$target: ${SECONDS_EACH}s"
  if ! "$BUILD/fuzz/fuzz_$target" "$corpus" "$BUILD/seeds/$target" \
      -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 -max_len="${MAX_LEN[$target]}" \
      -artifact_prefix="$artifacts/" -print_final_stats=1 2>"$BUILD/fuzz_$target.log"; then
    echo "fuzz_$target found a fault: see $BUILD/fuzz_$target.log and $artifacts/" >&2
    tail -40 "$BUILD/fuzz_$target.log" >&2
    return 1
  fi
  grep -E '^Done' "$BUILD/fuzz_$target.log" | sed "s/^/fuzz_$target: /" || true
}

# Up to JOBS targets at a time; each result is collected when it ends.
passed=0
failed=0
running=()
collect() {
  if wait "${running[0]}"; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
  running=("${running[@]:1}")
}
for target in "${TARGETS[@]}"; do
  ((${#running[@]} < JOBS)) || collect
  fuzz "$target" &
  running+=($!)
done
while ((${#running[@]})); do collect; done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
