#!/usr/bin/env bash
# Sets everything up (scripts/setup.sh) and starts the editor; arguments are
# passed on (a save's name, relative to the saved-games folder). An argument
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
scripts/setup.sh >&2
if [ -x build/app/q4editor ]; then
  exec build/app/q4editor ${args[@]+"${args[@]}"}
fi
exec build/cli/q4edit --help
