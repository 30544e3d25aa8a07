#!/usr/bin/env bash
# Takes the README's screenshots of the editor with the demo save under Xvfb:
# the Heroes page and the Hero Magic page with a hero loaded and the heroes
# panel beside them, the Changes view after an edit of three heroes, and the
# Saved Games view once the save is closed (with synthetic saves in a
# saved-games folder of its own), light and dark, as PNG files in
# docs/ (or the folder given as the first argument). Fails when the editor
# does not start, cannot open the demo save or shows any message, so it also
# serves as a smoke test.
#
#   scripts/screenshots.sh [OUTPUT_FOLDER]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
OUT=$(realpath -m "${1:-docs}")
HERO=${HERO:-Mirelle of the Seven Towers}
mkdir -p "$OUT"

cmake --build "$BUILD_DIR" --target q4editor_screenshots >/dev/null
tool="$BUILD_DIR/tests/gui/q4editor_screenshots"

# The demo save is copied, so its working copy never lands in examples/.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp examples/demo.q4s "$work/demo.q4s"

# Only the fonts and settings of this machine count, not the user's.
export XDG_CONFIG_HOME="$work/config"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
# The game's installation folder is the scratch folder: the tool writes its
# sample saves into its games/.
mkdir -p "$XDG_CONFIG_HOME/Farreach"
printf '[1.0]\nAppPath=%s/\n' "$work" > "$XDG_CONFIG_HOME/Farreach/Quellmark IV.conf"
unset QT_QPA_PLATFORM
xvfb-run --auto-servernum --server-args="-screen 0 1600x1000x24" \
  "$tool" "$work/demo.q4s" "$HERO" "$OUT"
