#!/bin/bash
# Compares what two builds of q4edit print and write, on the demo save and on
# random saves from the fixture builder: a refactoring that must not change
# any output runs this with the build before it and the build after it.
#
#   tests/scripts/compare_outputs.sh OLD_Q4EDIT NEW_Q4EDIT RANDOM_SAVES_TOOL [COUNT]
#
# Prints one line per difference and a summary; exits 1 when any output
# (standard output, standard error, exit code or written file) differs.
set -u
old=$1 new=$2 generate=$3 count=${4:-40}
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/saves" "$work/old" "$work/new"
"$generate" "$work/saves" "$count"
cp "$root/examples/demo.q4s" "$work/saves/demo.q4s"

cases=0 differences=0
# run NAME ARGS...: runs both builds in their own folder; written files go to
# out.* there.
run() {
  local name=$1; shift
  cases=$((cases + 1))
  for side in old new; do
    local exe=${!side}
    (cd "$work/$side" && rm -f out.* && "$exe" "${@//@OUT@/out.sav}" >stdout 2>stderr; echo $? >rc
     [ -f out.sav ] && mv out.sav written || rm -f written)
  done
  for f in stdout stderr rc written; do
    if ! cmp -s "$work/old/$f" "$work/new/$f" 2>/dev/null && { [ -e "$work/old/$f" ] || [ -e "$work/new/$f" ]; }; then
      differences=$((differences + 1))
      echo "DIFFERS ($f): $name: $*"
      diff <(cat "$work/old/$f" 2>/dev/null) <(cat "$work/new/$f" 2>/dev/null) | head -5
    fi
  done
}

for sub in set apply diff hero heroes info; do run "help" "$sub" --help; done
for save in "$work"/saves/*.sav "$work/saves/demo.q4s"; do
  [[ $save == *-b.sav ]] && continue
  run heroes heroes "$save"
  run heroes heroes "$save" --json
  run info info "$save" --json
  other=${save%.sav}-b.sav
  [ -f "$other" ] || other="$work/saves/r0.sav"
  run diff diff "$save" "$other"
  run diff diff "$save" "$other" --json
  "$new" heroes "$save" | cut -c 21- | sort -u | head -3 >"$work/names"
  while IFS= read -r name; do
    run hero hero "$save" "$name"
    run hero hero "$save" "$name" --json
    "$new" hero "$save" "$name" --json >"$work/hero.json" 2>/dev/null
    printf '[%s]' "$(cat "$work/hero.json")" >"$work/back.json"
    run "apply back" apply "$save" "$work/back.json" --dry-run
    printf '[{"Name": "%s", "Level": 7, "ClassIndex": 3, "Skills": {"Tactics": "Expert"}, "Learn": [5]}]' "$name" >"$work/edit.json"
    run apply apply "$save" "$work/edit.json" -o @OUT@
    run apply apply "$save" "$work/edit.json" -o @OUT@ --json
    run set set "$save" "$name" --level 9 --class Mage --skill "Combat=2" --forget all -o @OUT@
    run "set hex" set "$save" "$name" --level 0x10 -o @OUT@  # refused before hex numbers were read as the hero page reads them
    run "set refused" set "$save" "$name" --class 50 -o @OUT@
    for bad in '{"Portrait": "$0001"}' '{"Layout": "odd"}' '{"ClassIndex": 77}' '{"Class": "Mage", "ClassIndex": 1}' '{"Lvel": 1}' '{"Skills": {"Tactics": 9}}'; do
      printf '[{"Name": "%s", %s]' "$name" "${bad#\{}" >"$work/bad.json"
      run "apply refused $bad" apply "$save" "$work/bad.json" --dry-run
    done
  done <"$work/names"
done
echo "$cases cases, $differences differences"
[ "$differences" -eq 0 ]
