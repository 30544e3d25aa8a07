#!/usr/bin/env bash
# Sets up a Debian 12 machine for this project (installs what is missing with
# apt-get) and builds into build/. Safe to run again: it installs nothing that
# is there and rebuilds only what changed.
#
#   scripts/setup.sh [--tests] [--fuzz] [--windows] [--editor-only]
#
# --editor-only builds the editor q4editor and what it needs, nothing else
# (scripts/run.sh starts it at once; the rest is built by the next run
# without it).
# The packages come in groups: building and running the editor and q4edit
# (always); the tests (--tests, which also turns the tests on in build/); the
# fuzz targets (--fuzz: clang and its sanitizer runtimes, for build-fuzz/);
# the Windows cross-build and Wine (--windows, for scripts/test-windows.sh),
# which also builds the static Qt and ISA-L for Windows once per machine into
# a cache (scripts/build-qt-windows.sh, scripts/build-isal-windows.sh).
# ccache is not needed; CMake uses it when it is installed and configured.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_PACKAGES=(
  g++ cmake ninja-build zlib1g-dev libcli11-dev nlohmann-json3-dev qt6-base-dev
  libisal-dev  # ISA-L's igzip, the codec's default deflate engine
  help2man  # q4edit's manual page
  librsvg2-bin  # the editor's icon at each size, drawn from its SVG
  dpkg-dev  # cpack -G DEB: the package's dependencies (dpkg-shlibdeps)
)
TEST_PACKAGES=(
  libgtest-dev
  python3 gzip                      # the reference gzip the codec is tested against
  pigz isal                         # the gzip tools bench/ measures the codec against
  xvfb xauth fonts-dejavu-core      # the editor under a virtual display (screenshots)
  lintian                           # the Debian package's check (scripts/test-deb.sh), with
  xdg-utils libglib2.0-bin          # the file type and default application of a save
  desktop-file-utils shared-mime-info  # as a desktop's caches know them
)
FUZZ_PACKAGES=(clang libclang-rt-14-dev)
WINDOWS_PACKAGES=(
  g++-mingw-w64-x86-64-posix libz-mingw-w64-dev googletest wine64 unzip
  dpkg-dev                                   # unpacks the source packages of Qt and ISA-L for Windows
  nasm                                       # ISA-L's assembly for Windows
  nsis                                       # the installer
  xvfb xauth openbox xdotool imagemagick     # q4editor.exe under Wine on a virtual display
  fonts-dejavu-core                          # fonts for the offscreen platform under Wine
)

tests=OFF
windows=OFF
editor_only=OFF
packages=("${BUILD_PACKAGES[@]}")
for option in "$@"; do
  case "$option" in
    --tests) tests=ON; packages+=("${TEST_PACKAGES[@]}") ;;
    --fuzz) packages+=("${FUZZ_PACKAGES[@]}") ;;
    --windows) windows=ON; packages+=("${WINDOWS_PACKAGES[@]}") ;;
    --editor-only) editor_only=ON ;;
    *) echo "usage: scripts/setup.sh [--tests] [--fuzz] [--windows] [--editor-only]" >&2; exit 2 ;;
  esac
done

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed"; then
    missing+=("$package")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Debian packages no Qt for mingw-w64: the Windows editor needs one built
# from Qt's source package, once per machine, kept outside the build trees.
if [ "$windows" = ON ]; then
  qt_prefix=$(scripts/build-qt-windows.sh --print-prefix)
  if [ ! -f "$qt_prefix/.complete" ]; then
    echo "Building Qt for Windows into $qt_prefix (the cache of every later run)."
    echo "The first build takes about half an hour on two cores (about an hour on a busy machine)."
    begin=$SECONDS
    scripts/build-qt-windows.sh >/dev/null
    echo "Qt for Windows built in $(((SECONDS - begin) / 60)) minutes."
  fi
  # Nor ISA-L, the codec's default engine: built the same way, in seconds.
  scripts/build-isal-windows.sh >/dev/null
fi

# The tests are turned on by --tests and stay on; without it a new build
# directory leaves them out, as their packages may be missing.
BUILD_DIR=${BUILD_DIR:-build}
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQ4_BUILD_TESTS=$tests
elif [ "$tests" = ON ] && ! grep -q '^Q4_BUILD_TESTS:BOOL=ON' "$BUILD_DIR/CMakeCache.txt"; then
  cmake "$BUILD_DIR" -DQ4_BUILD_TESTS=ON
fi
# A build without the editor (Q4_BUILD_GUI=OFF) has no q4editor to build:
# run.sh then says how to turn it on.
if [ "$editor_only" = ON ] && ! grep -q '^Q4_BUILD_GUI:BOOL=OFF' "$BUILD_DIR/CMakeCache.txt"; then
  cmake --build "$BUILD_DIR" --target q4editor
else
  cmake --build "$BUILD_DIR"
fi
