#!/usr/bin/env bash
# Runs the Linux q4edit and q4edit.exe under Wine on the same saves and
# requires the same standard output, standard error, exit code and files
# for every case below; then checks, under Wine only, what happens to a save
# that another program holds.
#
#   scripts/wine-compare.sh LINUX_Q4EDIT WINDOWS_Q4EDIT_EXE HOLD_FILE_EXE
#
# WINEPREFIX must name a prepared prefix (scripts/test-windows.sh makes one).
# Every subcommand that `q4edit --help` lists needs at least one case: a new
# subcommand is one more line in CASES.
set -euo pipefail

linux=$(realpath "$1")
windows=$(realpath "$2")
holder=$(realpath "$3")
wine=${WINE:-/usr/lib/wine/wine64}
demo=$(realpath "$(dirname "$0")/../examples/demo.q4s")

# One case a line: the arguments, as the shell reads them, run in a folder
# that holds demo.q4s (a compressed save made by our own builder), plain.tmp
# (the same save uncompressed), existing.q4s (a file to write over),
# changed.q4s (demo.q4s with one hero changed) and edits.json (apply's edits).
CASES=(
  'unpack demo.q4s out.tmp'
  'unpack demo.q4s existing.q4s'
  'unpack missing.q4s out.tmp'
  'pack plain.tmp out.q4s --timestamp 12345'
  'pack plain.tmp existing.q4s'
  'info demo.q4s'
  'info plain.tmp --json'
  'info missing.q4s'
  'info existing.q4s'
  'spells'
  'spells --sort school --json'
  'heroes demo.q4s'
  'heroes demo.q4s --json'
  "hero demo.q4s \"ysolde d'arvé\""
  'hero demo.q4s "Mirelle of the Seven Towers" --json'
  'hero demo.q4s Nobody'
  "set demo.q4s \"Ysolde d'Arvé\" --level 30 --learn Fireball"
  'set demo.q4s Grushnak --class 3 --skill "Chaos Magic=Expert" -o existing.q4s'
  'set demo.q4s Grushnak --level 31 -o "Héros Ω.q4s"'
  'set plain.tmp "Aldric Thorne" --spell-points 7 --no-backup'
  'set demo.q4s Grushnak --level 99999'
  'set "$work/demo.q4s" Grushnak --level 5'
  'apply demo.q4s edits.json'
  'apply demo.q4s edits.json --dry-run --json'
  'apply demo.q4s missing.json'
  'diff demo.q4s plain.tmp'
  'diff demo.q4s changed.q4s --json'
  'diff demo.q4s existing.q4s'
  '--version'
  'set --help'
)

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
work=$tmp/work

fixture() {
  rm -rf "$work"
  mkdir -p "$work"
  cp "$demo" "$work/demo.q4s"
  "$linux" unpack "$work/demo.q4s" "$work/plain.tmp"
  printf 'not a save\n' > "$work/existing.q4s"
  "$linux" set "$work/demo.q4s" Grushnak --level 40 -o "$work/changed.q4s" >/dev/null
  cat > "$work/edits.json" <<'EDITS'
[{"Name": "Grushnak", "Level": 12, "Skills": {"Chaos Magic": "Expert"}},
 {"Name": "Ysolde d'Arvé", "Learn": ["Fireball"], "SpellPoints": 9}]
EDITS
}

# as_content DIR: each build compresses with its own deflate engine (ISA-L
# by default, zlib when configured so), and one engine's deflate data differs
# from the other's for the same content. So every gzip file left in DIR is
# compared by its 10-byte header (the same on both engines) and its content.
as_content() {
  local f
  while IFS= read -r -d '' f; do
    [ "$(head -c 2 "$f" | od -An -tx1 | tr -d ' \n')" = 1f8b ] || continue
    if { head -c 10 "$f" && gzip -dc <"$f"; } >"$f.content" 2>/dev/null; then
      mv "$f.content" "$f"
    else
      rm -f "$f.content"
    fi
  done < <(find "$1" -type f -print0)
}

# run TOOL CASE OUTDIR: runs the case in a fresh fixture folder (always the
# same path, so that names in messages agree) and keeps what it left.
run() {
  local tool=$1 line=$2 out=$3
  fixture
  mkdir -p "$out"
  local rc=0
  (cd "$work" && eval "$tool $line") >"$out/stdout" 2>"$out/stderr" || rc=$?
  echo "$rc" >"$out/exit"
  as_content "$work"
  mv "$work" "$out/files"
}

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Every subcommand has a case.
mapfile -t subcommands < <("$linux" --help | sed -n '/^Subcommands:/,/^$/p' | awk 'NR > 1 && NF { print $1 }')
for sub in "${subcommands[@]}"; do
  found=0
  for line in "${CASES[@]}"; do [ "${line%% *}" = "$sub" ] && found=1; done
  [ "$found" = 1 ] || fail "no case runs the subcommand '$sub': add one to CASES in $0"
done

n=0
for line in "${CASES[@]}"; do
  n=$((n + 1))
  run '"$linux"' "$line" "$tmp/$n/linux"
  run '"$wine" "$windows"' "$line" "$tmp/$n/wine"
  if diff -r "$tmp/$n/linux" "$tmp/$n/wine" >"$tmp/$n/diff" 2>&1; then
    echo "same: q4edit $line (exit $(cat "$tmp/$n/linux/exit"))"
  else
    fail "q4edit $line"
    head -20 "$tmp/$n/diff"
  fi
done
echo "${#CASES[@]} cases compared, ${#subcommands[@]} subcommands"

# ---- Windows only: a save that another program holds -------------------
# (POSIX locks are advisory: there another program's open file is no bar.)
# hold MODE FILE: starts the holder under Wine and waits until it holds FILE.
hold() {
  rm -f "$tmp/held" "$tmp/release"
  mkfifo "$tmp/release"
  "$wine" "$holder" "$1" "$2" <"$tmp/release" >"$tmp/held" 2>&1 &
  holder_pid=$!
  exec 9>"$tmp/release"
  for _ in $(seq 100); do grep -q held "$tmp/held" 2>/dev/null && return 0; sleep 0.1; done
  fail "the holder did not get $2: $(cat "$tmp/held")"
}
release() {
  exec 9>&-
  wait "$holder_pid" || true
}

# expect_refused MODE MESSAGE: q4edit set on a held save fails with MESSAGE
# and leaves the save as it was and no temporary file beside it.
expect_refused() {
  local mode=$1 message=$2
  fixture
  local before
  before=$(sha256sum <"$work/demo.q4s")
  hold "$mode" "$work/demo.q4s"
  local rc=0
  (cd "$work" && "$wine" "$windows" set demo.q4s Grushnak --level 12) >"$tmp/out" 2>"$tmp/err" || rc=$?
  release
  [ "$rc" = 1 ] || fail "held ($mode): exit $rc, expected 1"
  grep -qF "$message" "$tmp/err" || fail "held ($mode): expected '$message', got: $(cat "$tmp/err")"
  [ "$(sha256sum <"$work/demo.q4s")" = "$before" ] || fail "held ($mode): the save changed"
  if compgen -G "$work/*.part-*" >/dev/null; then fail "held ($mode): a temporary file was left: $(ls "$work")"; fi
  if [ -e "$work/demo.q4s.bak" ] && ! cmp -s "$demo" "$work/demo.q4s.bak"; then
    fail "held ($mode): the backup is not the old save"
  fi
  echo "held ($mode): refused with: $(tr '\n' ' ' <"$tmp/err")"
}

# A program that holds it open for writing: a save is read sharing writing
# (so that the game may save meanwhile), but it cannot be replaced.
expect_refused readwrite "Another program has it open; close it there and try again."
# A program that only reads it (a viewer, the game): it cannot be replaced.
expect_refused read "Another program has it open; close it there and try again."

if [ "$failures" -ne 0 ]; then
  echo "$failures difference(s) between q4edit on Linux and under Wine"
  exit 1
fi
echo "q4edit under Wine: same output, files and exit codes as on Linux"
