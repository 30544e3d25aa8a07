#!/usr/bin/env bash
# The Windows side of the tests (run by scripts/test.sh): installs what is
# missing (scripts/setup.sh --windows: mingw-w64, Wine, and once per machine
# the static Qt for Windows), cross-builds the core, q4edit, the editor and
# the tests that need no POSIX process calls into build-win/, runs them under
# Wine in a fresh prefix inside that folder (the editor's GUI tests on the
# offscreen platform, on a virtual X display that Wine needs), compares
# q4edit.exe under Wine with the Linux q4edit (scripts/wine-compare.sh),
# starts q4editor.exe on that display with a save from the registry's folder
# (scripts/wine-editor.sh, with a screenshot in build-win/q4editor-wine.png),
# makes the ZIP and the installer, and installs and uninstalls it under Wine
# (scripts/wine-installer.sh).
#
# WIN_BUILD_DIR (default build-win) and BUILD_DIR (default build) choose the
# build directories.
set -euo pipefail
cd "$(dirname "$0")/.."

# The Linux build is needed too: its q4edit is what the Windows one must match.
scripts/setup.sh --windows

WIN_BUILD_DIR=${WIN_BUILD_DIR:-build-win}
BUILD_DIR=${BUILD_DIR:-build}
qt_prefix=$(scripts/build-qt-windows.sh --print-prefix)
if [ ! -f "$WIN_BUILD_DIR/build.ninja" ] ||
  ! grep -qF "Qt6_DIR:PATH=$qt_prefix/" "$WIN_BUILD_DIR/CMakeCache.txt"; then
  # A new folder, or one made without the Windows Qt or against another build
  # of it (from before a change of its configuration), which its cache would
  # keep: configured afresh.
  launcher=()
  command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  cmake --fresh -S . -B "$WIN_BUILD_DIR" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
    -DCMAKE_BUILD_TYPE=Release -DQ4_BUILD_BENCH=OFF "${launcher[@]}" >/dev/null
fi
if grep -q '^Q4_DEFLATE_ENGINE:STRING=ZLIB' "$WIN_BUILD_DIR/CMakeCache.txt" &&
  ! grep -q '^ISAL_LIBRARY:' "$WIN_BUILD_DIR/CMakeCache.txt"; then
  # A build folder from before ISA-L for Windows, where zlib was the default:
  # the default engine is tested here.
  cmake "$WIN_BUILD_DIR" -DQ4_DEFLATE_ENGINE=ISAL >/dev/null
fi
cmake --build "$WIN_BUILD_DIR"

# Statically linked: a program that imported the compiler's runtime, Qt,
# zlib or ISA-L would not start on a Windows without them.
for exe in "$WIN_BUILD_DIR/app/q4editor.exe" "$WIN_BUILD_DIR/cli/q4edit.exe"; do
  foreign=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p' |
    grep -iE '^(lib|qt|zlib|isa)' || true)
  [ -z "$foreign" ] || { echo "FAIL: $(basename "$exe") imports $foreign" >&2; exit 1; }
done

# A fresh prefix each run; without Mono and Gecko, which console programs
# never need and whose installers would only slow the first start.
# A crash ends the program at once instead of starting the debugger, which
# would wait until the test's timeout; no menu entries or file types are
# exported to the Linux desktop.
WINE=/usr/lib/wine/wine64
export WINEPREFIX=$PWD/$WIN_BUILD_DIR/wineprefix WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe,winemenubuilder.exe=d"
rm -rf "$WINEPREFIX"
# Wine's programs need an X display, even the tests on the offscreen platform.
display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
xvfb_pid=$!
trap '/usr/lib/wine/wineserver -k >/dev/null 2>&1 || true; kill $xvfb_pid 2>/dev/null || true; rm -f "$display_file"' EXIT
for _ in $(seq 100); do [ -s "$display_file" ] && break; sleep 0.1; done
[ -s "$display_file" ] || { echo "FAIL: Xvfb did not start" >&2; exit 1; }
DISPLAY=:$(cat "$display_file")
export DISPLAY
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

echo "== q4editor.exe under Wine on a virtual display"
WINE=$WINE scripts/wine-editor.sh "$WIN_BUILD_DIR/app/q4editor.exe" "$BUILD_DIR/cli/q4edit" \
  "$WIN_BUILD_DIR/q4editor-wine.png"

echo "== The Windows ZIP and installer"
package_dir=$(mktemp -d)
(cd "$package_dir" && cpack --config "$OLDPWD/$WIN_BUILD_DIR/CPackConfig.cmake" >/dev/null)
zip=$(ls "$package_dir"/q4editor-*-win64.zip)
listing=$(unzip -l "$zip")
for expected in bin/q4edit.exe bin/q4editor.exe README.md NOTICE.txt licences/zlib.txt licences/ISA-L.txt \
  licences/Qt-qt6-base.txt; do
  grep -q "/$expected\$" <<<"$listing" || { echo "FAIL: $expected is missing from $(basename "$zip")"; exit 1; }
done
echo "$(basename "$zip"): $(tail -1 <<<"$listing" | awk '{ print $2 }') files"
installer=$(ls "$package_dir"/q4editor-*-win64.exe)
echo "$(basename "$installer"): $(($(stat -c %s "$installer") / 1024)) KiB"
WINE=$WINE scripts/wine-installer.sh "$installer"
rm -rf "$package_dir"
