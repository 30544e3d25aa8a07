#!/usr/bin/env bash
# Builds a static Qt for 64-bit Windows (mingw-w64) from Debian's own qt6-base
# source package, for the Windows build of the editor, and prints the folder
# it is installed in. Debian packages no Qt for mingw-w64, so the project
# builds one once per machine and keeps it in a cache outside the build trees:
#
#   ${Q4_QT_CACHE:-${XDG_CACHE_HOME:-~/.cache}/q4editor}/qt-VERSION-win64-static-KEY
#
# KEY is a hash of the configuration below (its options and source patches),
# so a change of it builds a new Qt beside the old one. The first build takes about half an hour on two
# cores (about 3,700 CPU seconds); later calls find it and return at once.
#
#   scripts/build-qt-windows.sh [--print-prefix]
#
# With --print-prefix it only prints where the Qt is (or would be) installed.
# Needs the Windows packages (scripts/setup.sh --windows) and dpkg-dev.
set -euo pipefail
cd "$(dirname "$0")/.."
project=$PWD
source scripts/debian-source.sh

# The same version as the host's Qt: the cross build runs the host's moc,
# rcc, uic and tracegen.
qt_version=$(dpkg-query -W -f='${Version}' qt6-base-dev)

# A static release Qt with only Core, Gui, Widgets and Test, and its own
# copies of the third-party libraries (freetype is needed by the offscreen
# platform plugin the tests run on). The dfsg tarball has no wintab, so no
# tablet events; no Direct2D; Debian's cross patch turns androiddeployqt on.
qt_options=(
  -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
  -DFEATURE_network=OFF -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_xml=OFF
  -DFEATURE_concurrent=OFF -DFEATURE_printsupport=OFF -DFEATURE_opengl=OFF
  -DFEATURE_vulkan=OFF -DFEATURE_testlib=ON
  -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_doubleconversion=OFF
  -DFEATURE_freetype=ON -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF
  -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF
  -DFEATURE_tabletevent=OFF -DFEATURE_direct2d=OFF -DFEATURE_androiddeployqt=OFF
  # Without interprocedural register allocation: a Qt function compiled with
  # it keeps values in registers across a call to an inline or template
  # function that its own copy of the callee leaves alone, but the program
  # is linked with the first copy the linker meets, often one of ours, built
  # with other optimisation, which may use those registers (the global
  # random generator's own loop, calling std::mt19937's refill, then wrote
  # past its buffer over the generator and crashed in QTemporaryDir).
  -DCMAKE_C_FLAGS=-fno-ipa-ra -DCMAKE_CXX_FLAGS=-fno-ipa-ra
)
# Without OpenGL the window still reaches for the GL context under dynamicgl,
# and without Direct2D the integration still picks the DirectWrite font
# database: both get a guard (file, line, guarded line).
qt_patches=(
  src/plugins/platforms/windows/qwindowswindow.cpp
  '#if QT_CONFIG(dynamicgl)' '#if QT_CONFIG(dynamicgl) \&\& QT_CONFIG(opengl)'
  src/plugins/platforms/windows/qwindowsintegration.cpp
  '#if QT_CONFIG(directwrite3)' '#if QT_CONFIG(directwrite3) \&\& QT_CONFIG(direct2d)'
)
key=$(printf '%s\n' "${qt_options[@]}" "${qt_patches[@]}" | sha256sum | cut -c1-12)
windows_build_prefix qt "$qt_version" "$key" "${Q4_QT_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/q4editor}" "${1:-}"
cache=${prefix%/*}

echo "Building Qt $qt_version for Windows into $prefix." >&2
echo "The first build takes about half an hour on two cores; later runs reuse it." >&2
work=$cache/work-$key
mkdir -p "$work"

source_dir=$work/qt6-base
if [ ! -f "$source_dir/.extracted" ]; then
  # Extracting applies Debian's patches, as in the host's Qt.
  debian_source "$work" qt6-base "$qt_version" "$source_dir"
  for ((i = 0; i < ${#qt_patches[@]}; i += 3)); do
    file=$source_dir/${qt_patches[i]}
    grep -qxF "${qt_patches[i + 1]}" "$file" || { echo "No '${qt_patches[i + 1]}' in $file" >&2; exit 1; }
    sed -i "s/^${qt_patches[i + 1]}\$/${qt_patches[i + 2]}/" "$file"
  done
  touch "$source_dir/.extracted"
fi

build_dir=$work/build
if [ ! -f "$build_dir/build.ninja" ]; then
  cmake -S "$source_dir" -B "$build_dir" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$project/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_CROSSCOMPILING_EMULATOR= \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DCMAKE_INSTALL_PREFIX="$prefix" "${qt_options[@]}" \
    >"$work/configure.log" 2>&1 || { tail -40 "$work/configure.log" >&2; exit 1; }
fi
cmake --build "$build_dir" >"$work/build.log" 2>&1 || { tail -40 "$work/build.log" >&2; exit 1; }
cmake --install "$build_dir" >"$work/install.log" 2>&1 || { tail -40 "$work/install.log" >&2; exit 1; }
touch "$prefix/.complete"
# The sources and the build tree are not needed once Qt is installed.
rm -rf "$work"
echo "$prefix"
