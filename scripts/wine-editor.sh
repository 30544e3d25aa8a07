#!/usr/bin/env bash
# q4editor.exe under Wine on a real (virtual) display, as a player starts it:
# the windows platform, a window manager, the game's installation folder in
# the registry, and a save named on the command line. Run by
# scripts/test-windows.sh, which provides the Wine prefix, its running server
# and an X display.
#
#   WINE=... WINEPREFIX=... DISPLAY=... scripts/wine-editor.sh EDITOR.exe Q4EDIT SCREENSHOT.png
#
# The save's name holds letters outside every ANSI code page; it is found in
# the saved-games folder that the registry names. Checks: the main window
# opens with the editor's caption and the working copy beside the save; Find
# Hero (Ctrl+F) reports a missing hero and loads a present one; Save As (File
# menu, the system's save dialog, titled "Save As") writes a save equal to the
# original (q4edit diff); Open (the system's open dialog, titled "Open") opens
# another save; neither dialog leaves a key in the registry; closing (Alt+F4)
# ends the program and deletes the working copy.
set -euo pipefail
editor=$(realpath "$1")
q4edit=$(realpath "$2")
screenshot=$(realpath -m "$3")
cd "$(dirname "$0")/.."
WINE=${WINE:-/usr/lib/wine/wine64}
HERO=${HERO:-Mirelle of the Seven Towers}
CAPTION='Quellmark IV Editor.'

work=$(mktemp -d)
editor_pid=
cleanup() {
  [ -n "$editor_pid" ] && kill "$editor_pid" 2>/dev/null
  [ -n "${wm_pid:-}" ] && kill "$wm_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  import -window root "$screenshot" 2>/dev/null && echo "(the screen: $screenshot)" >&2
  exit 1
}
# wait_for SECONDS COMMAND...: retries the command until it succeeds.
wait_for() {
  local limit=$(($(date +%s) + $1))
  shift
  until "$@" >/dev/null 2>&1; do
    [ "$(date +%s)" -lt "$limit" ] || return 1
    sleep 0.3
  done
}
window_named() { xdotool search --onlyvisible --name "^$1\$"; }
# The main window's title is the caption, then " - " and the save's name.
main_window() { xdotool search --onlyvisible --name "^${CAPTION//./\\.}( - |\$)"; }
no_window_named() { ! window_named "$1"; }

# The game's installation folder, as its 32-bit installer writes it.
game="$work/Quellmark IV"
name=$'\xce\xa9mega \xd0\x96' # "Ωmega Ж": Greek and Cyrillic, in no single ANSI code page
mkdir -p "$game/games"
cp examples/demo.q4s "$game/games/$name.q4s"
"$WINE" reg add 'HKLM\SOFTWARE\Farreach\Quellmark IV\1.0' /v AppPath /t REG_SZ \
  /d "$("$WINE" winepath -w "$game")\\" /reg:32 /f >/dev/null 2>&1

openbox >/dev/null 2>&1 &
wm_pid=$!
# Keys reach a window only once the window manager has activated it.
wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; }
wait_for 20 wm_ready || fail "openbox did not start"

# The GUI tests in the same prefix run Qt's own file dialog on the offscreen
# platform, which leaves its state here: the editor starts without it.
"$WINE" reg delete 'HKCU\Software\QtProject' /f >/dev/null 2>&1 || true
# The save by its name alone: the folder comes from the registry.
WINEDEBUG=-all LANG=C.UTF-8 "$WINE" "$editor" "$name" >"$work/editor.log" 2>&1 &
editor_pid=$!
wait_for 60 main_window || fail "no window titled \"$CAPTION\""
[ -f "$game/games/$name.tmp" ] || fail "no working copy beside the save"
# The save's name joins the title once it is loaded; keys sent before that
# may reach the progress dialog instead.
loaded_window() { xdotool search --onlyvisible --name "^${CAPTION//./\\.} - "; }
wait_for 60 loaded_window || fail "the title never named the save"
main=$(loaded_window | head -1)

# find_hero NAME: Ctrl+F, the name, Return. On a loaded machine the window
# manager may hand the focus over only after the first key, so Ctrl+F is
# pressed again while no dialog has come.
find_hero() {
  local attempt
  for attempt in 1 2 3 4; do
    xdotool windowactivate --sync "$main" key --clearmodifiers ctrl+f || true
    wait_for 10 window_named ' Search For Hero' && break
    [ "$attempt" -lt 4 ] || fail "Ctrl+F showed no search dialog"
  done
  # Keys go to the active window, which the window manager may not have
  # moved to the new dialog yet.
  xdotool windowactivate --sync "$(window_named ' Search For Hero' | head -1)"
  xdotool type --delay 20 "$1"
  xdotool key Return
  wait_for 20 no_window_named ' Search For Hero' || fail "the search dialog stayed open"
}
find_hero "Nobody of Nowhere"
wait_for 20 window_named Error || fail "a missing hero was not reported"
xdotool windowactivate --sync "$(window_named Error | head -1)" key Return
wait_for 10 no_window_named Error || fail "the message stayed open"
find_hero "$HERO"
sleep 2
no_window_named Error || fail "the hero \"$HERO\" was not found"
import -window root "$screenshot"

# through_file_menu KEY TITLE NAME: picks File > KEY and answers the system's
# dialog titled TITLE with the file NAME in the game's saves folder. The
# name field has the focus and may hold the current name: it is replaced.
through_file_menu() {
  xdotool windowactivate --sync "$main" key --clearmodifiers alt+f
  sleep 1
  xdotool key "$1"
  wait_for 20 window_named "$2" || fail "$2 showed no dialog titled \"$2\""
  sleep 1
  xdotool windowactivate --sync "$(window_named "$2" | head -1)" key ctrl+a
  xdotool type --delay 20 "$("$WINE" winepath -w "$game/games")\\$3"
  xdotool key Return
}

# Save As through the File menu and the system's save dialog.
through_file_menu a 'Save As' copy.q4s
wait_for 20 test -f "$game/games/copy.q4s" || fail "Save As wrote no file"
sleep 1
"$q4edit" diff "$game/games/$name.q4s" "$game/games/copy.q4s" >/dev/null ||
  fail "the save written by Save As differs from the original"

# Open through the File menu and the system's open dialog.
cp examples/demo.q4s "$game/games/plain.q4s"
through_file_menu o Open plain.q4s
plain_loaded() { xdotool search --onlyvisible --name "^${CAPTION//./\\.} - plain\.q4s"; }
wait_for 30 plain_loaded || fail "Open did not open plain.q4s"

# Neither dialog left its state in the registry (Qt's file dialog keeps it
# under HKCU\Software\QtProject).
"$WINE" reg query 'HKCU\Software\QtProject' >/dev/null 2>&1 &&
  fail "the editor wrote to the registry: $("$WINE" reg query 'HKCU\Software\QtProject' /s 2>/dev/null | tr -d '\r' | head -5)"

# Alt+F4 closes the editor; nothing is unsaved, so nothing is asked.
xdotool windowactivate --sync "$main" key --clearmodifiers alt+F4
for _ in $(seq 100); do kill -0 "$editor_pid" 2>/dev/null || break; sleep 0.2; done
kill -0 "$editor_pid" 2>/dev/null && fail "the editor is still running after Alt+F4"
wait "$editor_pid" || fail "the editor exited with $?"
editor_pid=
# The working copy belongs to the save opened last (Save As opened the copy).
for working in "$game/games/$name.tmp" "$game/games/copy.tmp" "$game/games/plain.tmp"; do
  [ ! -e "$working" ] || fail "the working copy $(basename "$working") was left behind"
done
echo "q4editor.exe under Wine: opened \"$name\" from the registry's folder, found a hero, saved as, opened, nothing in the registry, closed"
