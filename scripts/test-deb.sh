#!/usr/bin/env bash
# The Debian package as a player gets it (run by scripts/test.sh after the
# normal build): `cpack -G DEB` must make q4editor_VERSION_ARCH.deb with
# exactly the expected files and computed dependencies, lintian must find no
# error or warning in it, and on this machine `apt-get install ./...deb` must
# install it, the installed q4edit and editor (offscreen) must run, a save
# must have its own file type with the editor as its default application, and
# `apt-get purge` must leave no file behind.
#
#   BUILD_DIR=build scripts/test-deb.sh
#
# Installing needs root (or sudo without a password); without either, and
# when q4editor is installed on this machine already (a player's own
# installation is never removed by a test), the install and purge are left
# out, and the check says so.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
PACKAGE=q4editor
MIME_TYPE=application/x-quellmark4-save

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
begin=$SECONDS
work=$(mktemp -d)
editor_pid=""
cleanup() {
  [ -n "$editor_pid" ] && kill -KILL "$editor_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

cmake --build "$BUILD_DIR" >/dev/null
rm -f "$BUILD_DIR"/${PACKAGE}_*.deb
(cd "$BUILD_DIR" && cpack -G DEB >"$work/cpack.log" 2>&1) || fail "cpack failed: $(cat "$work/cpack.log")"
version=$(sed -n 's/^#define Q4_VERSION_STRING "\(.*\)"$/\1/p' "$BUILD_DIR/generated/Version.h")
deb=$BUILD_DIR/${PACKAGE}_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "cpack made no $deb: $(ls "$BUILD_DIR"/*.deb 2>/dev/null)"

# Its files, no more and no fewer; no maintainer scripts (the desktop's
# caches follow by triggers).
expected=(
  usr/bin/q4edit usr/bin/q4editor
  usr/share/applications/q4editor.desktop
  usr/share/doc/q4editor/README.md usr/share/doc/q4editor/changelog.gz usr/share/doc/q4editor/copyright
  usr/share/icons/hicolor/scalable/apps/q4editor.svg
  usr/share/man/man1/q4edit.1.gz usr/share/man/man1/q4editor.1.gz
  usr/share/mime/packages/q4editor.xml
)
for size in 16 22 24 32 48 64 128 256; do expected+=("usr/share/icons/hicolor/${size}x${size}/apps/q4editor.png"); done
diff <(printf '%s\n' "${expected[@]}" | sort) \
  <(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's|^\./||' | sort) ||
  fail "the package's files differ from the expected ones (< expected, > in the package)"
diff <(printf '%s\n' control md5sums) <(dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -v '/$' | sed 's|^\./||' | sort) ||
  fail "the package's control files differ from control and md5sums"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libqt6widgets6 libisal2 zlib1g libstdc++6; do
  [[ $depends == *"$library ("* ]] || fail "Depends lacks $library: $depends"
done
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/applications/q4editor.desktop |
  grep -qx "MimeType=$MIME_TYPE;" || fail "the desktop entry does not name $MIME_TYPE"
echo "Package: $(basename "$deb"), $(stat -c %s "$deb") bytes, the expected files; Depends: $depends"

# Tags of the kinds "error" and "warning" fail; the README explains the rest.
lintian_status=0
lintian --fail-on error,warning --display-info "$deb" >"$work/lintian.log" 2>&1 || lintian_status=$?
grep -v 'running with root privileges' "$work/lintian.log" || true
[ "$lintian_status" -eq 0 ] || fail "lintian found errors or warnings"
echo "lintian: no errors, no warnings"

# left_out REASON: ends the check before the install.
left_out() {
  echo "$1: the install and purge are left out"
  echo "Debian package checked in $((SECONDS - begin)) s"
  exit 0
}
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo -n true 2>/dev/null || left_out "Installing needs root or sudo without a password"
  sudo="sudo -n"
fi
dpkg-query -W -f='${Status}' $PACKAGE 2>/dev/null | grep -q "ok installed" &&
  left_out "$PACKAGE is installed on this machine"
apt() {
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 -y -qq "$@" >"$work/apt.log" 2>&1 ||
    fail "apt-get $1 failed: $(cat "$work/apt.log")"
}
# What the package and the desktop caches its triggers update may touch.
touched=(/usr/bin /usr/share/applications /usr/share/mime /usr/share/icons/hicolor /usr/share/man/man1
  /usr/share/doc /var/lib/dpkg/info)
files_now() { find "${touched[@]}" -xdev 2>/dev/null | sort; }
files_now >"$work/before"
apt install --no-install-recommends "$(realpath "$deb")"
# From here on a failure purges the package again.
purge() { apt purge $PACKAGE; }
trap 'purge; cleanup' EXIT

# The programs from the installed paths, with this run's own settings.
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"
[ "$(/usr/bin/q4edit --version)" = "q4edit $version" ] || fail "/usr/bin/q4edit --version says: $(/usr/bin/q4edit --version)"
man -l /usr/share/man/man1/q4editor.1.gz 2>/dev/null | grep -q "working copy" || fail "man q4editor shows no page"

saves=$work/saves
mkdir -p "$saves"
cp examples/demo.q4s "$saves/demo.q4s"
/usr/bin/q4edit set "$saves/demo.q4s" Grushnak --level 12 -o "$saves/edited.q4s" >/dev/null
/usr/bin/q4edit unpack "$saves/demo.q4s" "$work/demo.sav"
/usr/bin/q4edit pack "$work/demo.sav" "$saves/slot1"  # a member of our own, without the name
gzip -c "$work/demo.sav" >"$saves/other.gz"          # another writer's member

# The file type as the desktops that ask GLib see it (GNOME, Xfce, MATE,
# Cinnamon, LXDE: shared-mime-info's database), and the default application
# as xdg-mime finds it in the desktop entries.
filetype() { XDG_CURRENT_DESKTOP=GNOME xdg-mime query filetype "$1"; }
for save in demo.q4s edited.q4s slot1; do
  [ "$(filetype "$saves/$save")" = $MIME_TYPE ] || fail "xdg-mime: $save is $(filetype "$saves/$save")"
done
[ "$(filetype "$saves/other.gz")" = application/gzip ] || fail "xdg-mime: other.gz is $(filetype "$saves/other.gz")"
desktop=$(XDG_CURRENT_DESKTOP=X-Generic xdg-mime query default $MIME_TYPE)
[ "$desktop" = q4editor.desktop ] || fail "xdg-mime: the default application of $MIME_TYPE is '$desktop'"
echo "xdg-mime: the saves are $MIME_TYPE (also by content, without .q4s), opened by $desktop"

# A double click: the desktop entry's command on the save, as a file manager
# runs it. The editor must open the save (its working copy appears) and end
# cleanly on SIGTERM, taking the working copy with it.
command=$(sed -n 's/^Exec=//p' /usr/share/applications/$desktop)
[ "$command" = "q4editor %f" ] || fail "the desktop entry runs '$command'"
QT_QPA_PLATFORM=offscreen PATH=/usr/bin:/bin q4editor "$saves/demo.q4s" >"$work/editor.log" 2>&1 &
editor_pid=$!
for _ in $(seq 200); do [ -f "$saves/demo.tmp" ] && break; sleep 0.1; done
[ -f "$saves/demo.tmp" ] || fail "the installed editor did not open the save: $(cat "$work/editor.log")"
kill -TERM "$editor_pid" 2>/dev/null || true  # one that ended by itself says so below
status=0
wait "$editor_pid" || status=$?
editor_pid=""
[ "$status" -eq 0 ] || fail "the installed editor ended with $status: $(cat "$work/editor.log")"
[ ! -e "$saves/demo.tmp" ] || fail "the installed editor left its working copy"
echo "The installed editor opened the save (offscreen) and ended cleanly"

trap cleanup EXIT
purge
dpkg-query -W -f='${Status}' $PACKAGE 2>/dev/null | grep -qv "not-installed$" && fail "$PACKAGE is still known to dpkg"
files_now >"$work/after"
diff "$work/before" "$work/after" || fail "the purge left the system different (< gone, > left)"
echo "Installed with apt-get and purged: nothing left"
echo "Debian package checked in $((SECONDS - begin)) s"
