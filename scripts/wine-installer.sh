#!/usr/bin/env bash
# The Windows installer under Wine (run by scripts/test-windows.sh, which
# provides the Wine prefix and its running server): for the current user and
# then for all users, a silent install must put both programs, the Start menu
# entry, the uninstall entry (with publisher, web address and size) and the
# ".q4s" association in place, a save started by its name (as a double-click
# does) must open in the editor (all users; needs the X display), and a
# silent uninstall must remove all of them again.
#
#   WINE=... WINEPREFIX=... scripts/wine-installer.sh INSTALLER.exe
set -euo pipefail
installer=$(realpath "$1")
WINE=${WINE:-/usr/lib/wine/wine64}
UNINSTALL_KEY='Software\Microsoft\Windows\CurrentVersion\Uninstall\Q4Editor'

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
# reg_value ROOT KEY [VALUE]: the value's data ("" for the default value),
# or nothing when the key or the value is missing.
reg_value() {
  local query=(/ve)
  [ -n "${3:-}" ] && query=(/v "$3")
  "$WINE" reg query "$1\\$2" "${query[@]}" 2>/dev/null | tr -d '\r' |
    sed -n 's/^ *\([^ ].*\)\?  *REG_[A-Z_]*  *\(.*\)$/\2/p' | head -1
}
reg_key_exists() { "$WINE" reg query "$1\\$2" >/dev/null 2>&1; }

# open_by_double_click: what Explorer does with a double-clicked save, through
# the association: the editor opens that save (its name in the title, its
# working copy beside it) and closes again when asked.
open_by_double_click() {
  local saves
  saves=$(mktemp -d)
  cp "$(dirname "$0")/../examples/demo.q4s" "$saves/demo.q4s"
  # /wait: start returns when the editor has ended.
  "$WINE" start /wait /unix "$saves/demo.q4s" >/dev/null 2>&1 &
  local start_pid=$!
  title() { xdotool search --onlyvisible --name '^Quellmark IV Editor\. - demo\.q4s'; }
  for _ in $(seq 200); do title >/dev/null 2>&1 && break; sleep 0.3; done
  title >/dev/null 2>&1 || fail "a double-clicked save did not open in the editor"
  [ -f "$saves/demo.tmp" ] || fail "the editor opened no working copy beside the double-clicked save"
  # Without /F the editor is asked to close, as by its close button.
  "$WINE" taskkill /IM q4editor.exe >/dev/null 2>&1 || true
  for _ in $(seq 100); do [ -e "$saves/demo.tmp" ] || break; sleep 0.2; done
  [ ! -e "$saves/demo.tmp" ] || fail "the editor opened by double-click did not close"
  # The program file stays in use until the process has ended: the
  # uninstaller would leave it.
  for _ in $(seq 100); do kill -0 "$start_pid" 2>/dev/null || break; sleep 0.2; done
  kill -0 "$start_pid" 2>/dev/null && fail "the editor opened by double-click is still running"
  wait "$start_pid" || fail "the editor opened by double-click exited with $?"
  rm -rf "$saves"
  echo "A save opened by double-click (start /unix) opens in the editor"
}

# check_mode OPTION ROOT START_MENU: installs with OPTION (/CurrentUser or
# /AllUsers), whose keys are below ROOT (HKCU or HKLM), whose Start menu is the
# Windows folder START_MENU, then uninstalls.
check_mode() {
  local option=$1 root=$2 start_menu
  "$WINE" "$installer" /S "$option" >/dev/null 2>&1 || fail "the installer failed ($option)"
  local location
  location=$(reg_value "$root" "$UNINSTALL_KEY" InstallLocation)
  [ -n "$location" ] || fail "no uninstall entry below $root ($option)"
  local folder
  folder=$("$WINE" winepath -u "$location" 2>/dev/null)
  for file in bin/q4editor.exe bin/q4edit.exe Uninstall.exe licences/Qt-qt6-base.txt licences/LGPL-3.txt; do
    [ -f "$folder/$file" ] || fail "$file is not installed in $location ($option)"
  done
  start_menu=$("$WINE" winepath -u "$3" 2>/dev/null)
  [ -f "$start_menu/Quellmark IV Editor.lnk" ] || fail "no Start menu entry in $3 ($option)"
  [ "$(reg_value "$root" 'Software\Classes\.q4s')" = Q4Editor.Save ] ||
    fail ".q4s is not associated below $root ($option)"
  local command
  command=$(reg_value "$root" 'Software\Classes\Q4Editor.Save\shell\open\command')
  [ "$command" = "\"$location\\bin\\q4editor.exe\" \"%1\"" ] || fail "the open command is '$command' ($option)"
  [ "$(reg_value "$root" "$UNINSTALL_KEY" Publisher)" = "The Q4 Editor authors" ] ||
    fail "the uninstall entry names no publisher ($option)"
  [ "$(reg_value "$root" "$UNINSTALL_KEY" URLInfoAbout)" = "https://q4editor.example.org/" ] ||
    fail "the uninstall entry has no web address ($option)"
  # In KiB: at least what the two programs take.
  local size programs
  size=$(($(reg_value "$root" "$UNINSTALL_KEY" EstimatedSize)))
  programs=$(($(du -k -c "$folder/bin/q4editor.exe" "$folder/bin/q4edit.exe" | tail -1 | cut -f1)))
  [ "$size" -ge "$programs" ] || fail "the uninstall entry's EstimatedSize is $size KiB, the programs $programs KiB ($option)"
  echo "Installed ($option) in $location: both programs, the Start menu entry, .q4s associated," \
    "uninstall entry with publisher, web address and size ($size KiB)"
  [ "$option" = /AllUsers ] && open_by_double_click

  # The uninstaller copies itself to the temporary folder and returns at once.
  "$WINE" "$location\\Uninstall.exe" /S >/dev/null 2>&1 || fail "the uninstaller failed ($option)"
  for _ in $(seq 150); do [ -e "$folder" ] || break; sleep 0.2; done
  [ ! -e "$folder" ] || fail "$location is left after uninstalling: $(cd "$folder" && find . | head)"
  [ ! -e "$start_menu/Quellmark IV Editor.lnk" ] || fail "the Start menu entry is left ($option)"
  for key in "$UNINSTALL_KEY" 'Software\Classes\.q4s' 'Software\Classes\Q4Editor.Save'; do
    reg_key_exists "$root" "$key" && fail "$root\\$key is left after uninstalling ($option)"
  done
  echo "Uninstalled ($option): nothing left"
}

folder_of() { "$WINE" cmd /c "echo %$1%" 2>/dev/null | tr -d '\r'; }
check_mode /CurrentUser HKCU "$(folder_of APPDATA)\Microsoft\Windows\Start Menu\Programs"
check_mode /AllUsers HKLM "$(folder_of ProgramData)\Microsoft\Windows\Start Menu\Programs"
