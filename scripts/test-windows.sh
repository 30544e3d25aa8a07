#!/usr/bin/env bash
# The Windows side of the tests (run by scripts/test.sh): installs what is
# missing (scripts/setup.sh --windows: mingw-w64, Wine), cross-builds the
# core, q4edit and the tests that need no POSIX process calls into build-win/,
# runs them under Wine in a fresh prefix inside that folder, and compares
# q4edit.exe under Wine with the Linux q4edit (scripts/wine-compare.sh).
#
# WIN_BUILD_DIR (default build-win) and BUILD_DIR (default build) choose the
# build directories.
set -euo pipefail
cd "$(dirname "$0")/.."

# The Linux build is needed too: its q4edit is what the Windows one must match.
scripts/setup.sh --windows

WIN_BUILD_DIR=${WIN_BUILD_DIR:-build-win}
BUILD_DIR=${BUILD_DIR:-build}
if [ ! -f "$WIN_BUILD_DIR/build.ninja" ]; then
  launcher=()
  command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  cmake -S . -B "$WIN_BUILD_DIR" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
    -DCMAKE_BUILD_TYPE=Release -DQ4_BUILD_GUI=OFF -DQ4_BUILD_BENCH=OFF "${launcher[@]}" >/dev/null
fi
cmake --build "$WIN_BUILD_DIR"

# A fresh prefix each run; without Mono and Gecko, which console programs
# never need and whose installers would only slow the first start.
WINE=/usr/lib/wine/wine64
export WINEPREFIX=$PWD/$WIN_BUILD_DIR/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
rm -rf "$WINEPREFIX"
trap '/usr/lib/wine/wineserver -k >/dev/null 2>&1 || true' EXIT
start=$(date +%s)
"$WINE" wineboot -i >/dev/null 2>&1
/usr/lib/wine/wineserver -w
# One server for everything below, stopped by the trap: without it the server
# quits three seconds after its last program, the next one starts it and its
# services again, and a program that connects while it quits fails ("wine
# client error: recvmsg: Connection reset by peer"). Its services start here,
# with their output discarded: started by the first test, they would keep
# that test's output open and ctest would wait for them.
/usr/lib/wine/wineserver -p
"$WINE" cmd /c exit >/dev/null 2>&1
echo "== Wine prefix ready in $(($(date +%s) - start)) s"

echo "== Windows tests under Wine"
ctest --test-dir "$WIN_BUILD_DIR" --output-on-failure -j2

echo "== q4edit on Linux and q4edit.exe under Wine"
WINE=$WINE scripts/wine-compare.sh "$BUILD_DIR/cli/q4edit" "$WIN_BUILD_DIR/cli/q4edit.exe" \
  "$WIN_BUILD_DIR/tests/hold_file.exe"

echo "== The Windows ZIP"
package_dir=$(mktemp -d)
(cd "$package_dir" && cpack --config "$OLDPWD/$WIN_BUILD_DIR/CPackConfig.cmake" >/dev/null)
zip=$(ls "$package_dir"/q4edit-*-win64.zip)
listing=$(unzip -l "$zip")
for expected in bin/q4edit.exe README.md licences/zlib.txt; do
  grep -q "/$expected\$" <<<"$listing" || { echo "FAIL: $expected is missing from $(basename "$zip")"; exit 1; }
done
echo "$(basename "$zip"): $(tail -1 <<<"$listing" | awk '{ print $2 }') files"
rm -rf "$package_dir"
