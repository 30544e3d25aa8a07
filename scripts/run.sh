#!/usr/bin/env bash
# Sets up the machine (scripts/setup.sh), builds the editor alone and starts
# it, before anything else is built (scripts/setup.sh without --editor-only
# builds the rest: q4edit, the tests); arguments are passed on (a save's
# name, relative to the saved-games folder). An argument
# that names an existing file from the current folder is made absolute first,
# so `scripts/run.sh examples/demo.q4s` works from anywhere.
set -euo pipefail
args=()
for arg in "$@"; do
  if [[ "$arg" != /* && -e "$arg" ]]; then
    arg="$(cd "$(dirname "$arg")" && pwd)/$(basename "$arg")"
  fi
  args+=("$arg")
done
cd "$(dirname "$0")/.."
repo=$(pwd)
scripts/setup.sh --editor-only >&2
BUILD_DIR=${BUILD_DIR:-build}
if [ ! -x "$BUILD_DIR/app/q4editor" ]; then
  echo "The editor q4editor was not built: $BUILD_DIR is configured with Q4_BUILD_GUI=OFF." >&2
  echo "Turn it on with: cmake $BUILD_DIR -DQ4_BUILD_GUI=ON && cmake --build $BUILD_DIR" >&2
  echo "The command-line tool needs no display: $BUILD_DIR/cli/q4edit --help" >&2
  exit 1
fi
# The saves under examples/ are tracked: the editor opens a copy of one in a
# temporary folder, so saving never rewrites the file in the repository.
copies=""
for i in "${!args[@]}"; do
  if [[ "${args[$i]}" == "$repo/examples/"* && -f "${args[$i]}" ]]; then
    [ -n "$copies" ] || copies=$(mktemp -d)
    cp "${args[$i]}" "$copies/"
    echo "Opening a copy of ${args[$i]#"$repo/"} in $copies; the file in the repository stays as it is." >&2
    args[$i]="$copies/$(basename "${args[$i]}")"
  fi
done
if [ -n "$copies" ]; then
  status=0
  "$BUILD_DIR/app/q4editor" "${args[@]}" || status=$?
  echo "Your edited copy stays in $copies." >&2
  exit "$status"
fi
exec "$BUILD_DIR/app/q4editor" ${args[@]+"${args[@]}"}
