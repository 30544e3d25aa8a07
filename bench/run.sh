#!/usr/bin/env bash
# Runs the benchmarks beside their baselines and prints times and ratios.
# Builds nothing: pass the build directory (default: build), and the Windows
# build's to time its q4edit.exe under Wine against the same peers too.
#   bench/run.sh [BUILD_DIR [WIN_BUILD_DIR]]
#   BENCH_CPUS=0,1 bench/run.sh ...   on those cores only (taskset), as on a
#                                     2-core machine
set -euo pipefail
if [ -n "${BENCH_CPUS:-}" ] && [ -z "${Q4_BENCH_PINNED:-}" ]; then
  Q4_BENCH_PINNED=1 exec taskset -c "$BENCH_CPUS" "$0" "$@"
fi
BUILD_DIR=${1:-build}
WIN_BUILD_DIR=${2:-}

# --- Hero search: TSrchFileStream::Search vs grep and a plain read() loop ---
(
  bench="$BUILD_DIR/bench/search_bench"
  runs=9
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  file="$work/big.tmp"
  read -r offset pattern < <("$bench" generate "$file" 128)

  # Wall time in microseconds of one run of a whole process.
  time_us() {
    local t0 t1
    t0=$(date +%s%N)
    "$@" >/dev/null
    t1=$(date +%s%N)
    echo $(((t1 - t0) / 1000))
  }

  cat "$file" >/dev/null  # page cache warm
  # Everyone must find the one occurrence before the times mean anything.
  found=$("$bench" search "$file")
  plain=$("$bench" horspool "$file")
  lines=$(LC_ALL=C grep -c -F -i -a "$pattern" "$file" || true)
  if [ "$found" != "$offset" ] || [ "$plain" != "$offset" ] || [ "$lines" != 1 ]; then
    echo "search bench: wrong result (expected $offset: search $found, horspool $plain, grep lines $lines)" >&2
    exit 1
  fi

  # The three take turns within each round, so that a busy machine slows
  # them alike; each keeps its best time.
  search_us="" grep_us="" horspool_us=""
  for ((run = 0; run < runs; ++run)); do
    t=$(time_us "$bench" search "$file")
    if [ -z "$search_us" ] || ((t < search_us)); then search_us=$t; fi
    t=$(time_us env LC_ALL=C grep -c -F -i -a "$pattern" "$file")
    if [ -z "$grep_us" ] || ((t < grep_us)); then grep_us=$t; fi
    t=$(time_us "$bench" horspool "$file")
    if [ -z "$horspool_us" ] || ((t < horspool_us)); then horspool_us=$t; fi
  done

  echo "Hero search: 128 MiB save-like file, 10-byte pattern at offset $offset"
  echo "(whole processes, page cache warm, best of $runs runs)"
  awk -v s="$search_us" -v g="$grep_us" -v h="$horspool_us" 'BEGIN {
    printf "  %-38s %8.1f ms\n", "TSrchFileStream::Search", s / 1000
    printf "  %-38s %8.1f ms   search/grep     %.2fx (target <= 1.50x)\n", "grep -c -F -i -a", g / 1000, s / g
    printf "  %-38s %8.1f ms   search/horspool %.2fx\n", "Horspool over 4096-byte read() calls", h / 1000, s / h
  }'
)

# --- Gzip codec: TgZip Compress/Decompress vs a plain zlib loop and gzip ---
# 1, 16 and 128 MiB of save-like data, file to file; plus the peak resident
# memory of one compression and one decompression in a fresh process.
(
  bench="$BUILD_DIR/bench/codec_bench"
  echo
  "$bench" --runs 3
)

# --- q4edit pack / unpack / set / hero vs igzip -2 and igzip -dc (each with a
# flush), pigz -dc | pigz -6 -p 2 and grep on a 128 MiB save-like save, in
# paired rounds: median ratios with their spread and the load average (no
# ratio against a multi-threaded peer above a load of 1.5); member sizes, the
# codec on each engine, and the peak memory of pack and unpack from 1 MiB to
# 1 GiB ---
(
  bench="$BUILD_DIR/bench/engines_bench"
  echo
  "$bench" --runs 7
)

# --- Whole editing path: TEditingSession open, find, load, store, save and close
# vs the plain zlib inflate + deflate loops and gzip, on 1, 16 and 128 MiB saves;
# plus the absent-name lookup's share and the path's peak memory ---
(
  bench="$BUILD_DIR/bench/session_bench"
  echo
  "$bench" --runs 3
)

# --- q4edit apply and diff as whole processes: apply of 50 heroes vs one set
# on a 16 MiB save; diff of two 128 MiB saves vs zlib inflate of both + cmp -l,
# and diff's peak memory beyond the tool's start ---
(
  bench="$BUILD_DIR/bench/cli_bench"
  echo
  "$bench" --runs 3
)

# --- The Windows build's q4edit.exe under Wine, against the same Linux peers
# (its targets are the Linux build's; a Wine process takes about 0.1 s to
# start, shown as "q4edit --version") ---
if [ -n "$WIN_BUILD_DIR" ]; then
  (
    win=$(realpath "$WIN_BUILD_DIR")
    export WINEPREFIX=$win/wineprefix-bench WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe,winemenubuilder.exe=d"
    wine=/usr/lib/wine/wine64
    [ -d "$WINEPREFIX" ] || { "$wine" wineboot -i >/dev/null 2>&1; /usr/lib/wine/wineserver -w; }
    # One server for all the runs, so that none pays for starting it.
    /usr/lib/wine/wineserver -p
    trap '/usr/lib/wine/wineserver -k >/dev/null 2>&1 || true' EXIT
    echo
    "$BUILD_DIR/bench/engines_bench" --runs 7 --memory-mib none --ours "$wine $win/cli/q4edit.exe"
  )
fi
