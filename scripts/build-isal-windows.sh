#!/usr/bin/env bash
# Builds ISA-L's igzip (the codec's default deflate engine) as a static
# library for 64-bit Windows (mingw-w64, with nasm for its assembly) from
# Debian's own source package of the host's libisal-dev, and prints the folder
# it is installed in. Debian packages no ISA-L for mingw-w64, so the project
# builds one once per machine (in well under a minute) and keeps it in a cache
# outside the build trees:
#
#   ${Q4_ISAL_CACHE:-${XDG_CACHE_HOME:-~/.cache}/q4editor}/isal-VERSION-win64-static-KEY
#
# with lib/libisal.a and include/isa-l/*.h. KEY is a hash of the make options
# below, so a change of them builds a new library beside the old one.
#
#   scripts/build-isal-windows.sh [--print-prefix]
#
# With --print-prefix it only prints where the library is (or would be)
# installed. Needs the Windows packages and nasm (scripts/setup.sh --windows)
# and dpkg-dev.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/debian-source.sh

# The same version as the host's ISA-L: the Linux and Windows builds compress
# alike.
isal_source=$(dpkg-query -W -f='${source:Package}' libisal-dev)
isal_version=$(dpkg-query -W -f='${Version}' libisal-dev)

# ISA-L's own makefile for other systems has a mingw-w64 mode: C by the
# cross gcc, the assembly as win64 objects. nasm instead of the yasm it
# expects (Debian's nasm knows every instruction set ISA-L uses, AVX-512
# included), only the gzip unit (it pulls in the CRCs), no threads test (it
# only serves ISA-L's own programs) and no debug information.
isal_options=(
  -f Makefile.unx arch=mingw host_cpu=x86_64 AS=nasm units=igzip have_threads=n DEBUG= DEBUG_nasm=
)
key=$(printf '%s\n' "${isal_options[@]}" | sha256sum | cut -c1-12)
windows_build_prefix isal "$isal_version" "$key" "${Q4_ISAL_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/q4editor}" "${1:-}"
cache=${prefix%/*}

echo "Building ISA-L $isal_version for Windows into $prefix." >&2
work=$cache/isal-work-$key
rm -rf "$work"
mkdir -p "$work"
source_dir=$work/$isal_source
debian_source "$work" "$isal_source" "$isal_version" "$source_dir"
make -C "$source_dir" "${isal_options[@]}" -j"$(nproc)" lib >"$work/build.log" 2>&1 ||
  { tail -40 "$work/build.log" >&2; exit 1; }

# Every object must be a win64 one: a host object in the archive would only
# fail when the editor links.
formats=$(x86_64-w64-mingw32-objdump -f "$source_dir/bin/isa-l.a" | sed -n 's/.*file format //p' | sort -u)
[ "$formats" = pe-x86-64 ] || { echo "Not only win64 objects in ISA-L's library: $formats" >&2; exit 1; }

rm -rf "$prefix"
mkdir -p "$prefix/lib" "$prefix/include/isa-l"
cp "$source_dir/bin/isa-l.a" "$prefix/lib/libisal.a"
cp "$source_dir"/include/*.h "$prefix/include/isa-l/"
touch "$prefix/.complete"
# The sources are not needed once the library is installed.
rm -rf "$work"
echo "$prefix"
