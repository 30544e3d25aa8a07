# Sourced by the scripts that build a library for Windows from Debian's own
# source package of it (build-qt-windows.sh, build-isal-windows.sh).
#
#   windows_build_prefix NAME VERSION KEY CACHE [--print-prefix]
#
# sets `prefix` to the build's folder in the per-machine cache,
# CACHE/NAME-VERSION-win64-static-KEY, and ends the script with that folder
# on standard output when only the folder is asked for (--print-prefix) or
# the build is there already (its .complete mark). Otherwise it holds the
# cache's lock for NAME-KEY on descriptor 9 (one build at a time per
# configuration: a second caller waits for the first and then finds its
# result) and returns.
#
#   debian_source WORK PACKAGE VERSION DEST
#
# downloads the source package PACKAGE=VERSION into WORK/download and extracts
# it into DEST (dpkg-source applies Debian's patches). It uses a private apt
# state in WORK/apt with source entries for the archives the system already
# uses, so that neither the system's lists nor its lock are touched.
# Needs dpkg-dev.
debian_source() {
  local work=$1 package=$2 version=$3 dest=$4
  local apt_dir=$work/apt
  mkdir -p "$apt_dir"/lists/partial "$apt_dir"/cache/archives/partial "$apt_dir"/sources.list.d
  : >"$apt_dir"/sources.list
  local list sources
  for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$list" ] && sed -n 's/^deb \(.*\)$/deb-src \1/p' "$list" >>"$apt_dir"/sources.list
  done
  for sources in /etc/apt/sources.list.d/*.sources; do
    [ -f "$sources" ] || continue
    sed 's/^Types:.*$/Types: deb-src/' "$sources" >"$apt_dir/sources.list.d/$(basename "$sources")"
  done
  local apt_options=(
    -o "Dir::Etc::sourcelist=$apt_dir/sources.list"
    -o "Dir::Etc::sourceparts=$apt_dir/sources.list.d"
    -o "Dir::State::Lists=$apt_dir/lists"
    -o "Dir::Cache=$apt_dir/cache"
    -o "Debug::NoLocking=1"
  )
  # As root, apt's download user cannot enter the private state in root's
  # cache: download as root, without the warning about it.
  [ "$(id -u)" -eq 0 ] && apt_options+=(-o APT::Sandbox::User=root)

  rm -rf "$work/download" "$dest"
  mkdir -p "$work/download"
  apt-get "${apt_options[@]}" -qq update
  (cd "$work/download" && apt-get "${apt_options[@]}" -qq source --download-only "$package=$version")
  dpkg-source --no-check -x "$work/download/${package}_"*.dsc "$dest" >/dev/null
}

windows_build_prefix() {
  local name=$1 version=$2 key=$3 cache=$4 ask=${5:-}
  prefix=$cache/$name-${version//[^A-Za-z0-9.]/_}-win64-static-$key
  if [ "$ask" = --print-prefix ] || [ -f "$prefix/.complete" ]; then
    echo "$prefix"
    exit 0
  fi
  mkdir -p "$cache"
  exec 9>"$cache/$name-$key.lock"
  flock 9
  if [ -f "$prefix/.complete" ]; then
    echo "$prefix"
    exit 0
  fi
}
