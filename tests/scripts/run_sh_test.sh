#!/usr/bin/env bash
# scripts/run.sh opens a copy of a save under examples/ (a tracked file), so
# that saving in the editor never rewrites the file in the repository; a save
# elsewhere is opened as it is. The script runs in a scratch copy of the
# project's layout with a set-up that does nothing and an "editor" that
# appends to the file it is given, the way a save would change it.
set -euo pipefail
source_dir=$(realpath "$1")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

mkdir -p "$scratch/repo/scripts" "$scratch/repo/examples" "$scratch/repo/build/app" "$scratch/elsewhere"
cp "$source_dir/scripts/run.sh" "$scratch/repo/scripts/"
printf '#!/bin/sh\necho "$@" >> "$(dirname "$0")/asked"\n' > "$scratch/repo/scripts/setup.sh"
cat > "$scratch/repo/build/app/q4editor" <<'EDITOR'
#!/bin/sh
echo "$1" > "$(dirname "$0")/opened"
printf 'edited' >> "$1"
EDITOR
chmod +x "$scratch/repo/scripts/"*.sh "$scratch/repo/build/app/q4editor"
printf 'demo' > "$scratch/repo/examples/demo.q4s"
printf 'mine' > "$scratch/elsewhere/mine.q4s"

fail() { echo "FAIL: $*" >&2; exit 1; }

# A tracked example, named relative to the current folder: a copy is opened
# and the user is told where it is.
(cd "$scratch/repo" && scripts/run.sh examples/demo.q4s) 2> "$scratch/said"
[ "$(cat "$scratch/repo/examples/demo.q4s")" = demo ] || fail "the tracked example was changed"
opened=$(cat "$scratch/repo/build/app/opened")
case "$opened" in "$scratch/repo/"*) fail "the editor opened $opened, inside the repository" ;; esac
[ "$(basename "$opened")" = demo.q4s ] || fail "the copy is named $(basename "$opened")"
[ "$(cat "$opened")" = demoedited ] || fail "the editor did not get a copy of the example"
grep -q "Opening a copy of examples/demo.q4s in" "$scratch/said" || fail "the user was not told about the copy"
# The editor is built alone, and started before anything else is built.
[ "$(cat "$scratch/repo/scripts/asked")" = --editor-only ] || fail "set-up was asked for: $(cat "$scratch/repo/scripts/asked")"
rm -rf "$(dirname "$opened")"

# Any other save is the user's own: opened where it is.
(cd "$scratch/elsewhere" && "$scratch/repo/scripts/run.sh" mine.q4s) 2> "$scratch/said"
[ "$(cat "$scratch/repo/build/app/opened")" = "$scratch/elsewhere/mine.q4s" ] || fail "the user's save was not opened in place"
[ "$(cat "$scratch/elsewhere/mine.q4s")" = mineedited ] || fail "the user's save was not the one edited"
echo "run.sh: 2 passed, 0 failed"
