#!/usr/bin/env bash
# Sets everything up (scripts/setup.sh) and starts the editor; arguments are
# passed on (a save's name, relative to the saved-games folder).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh >&2
if [ -x build/app/q4editor ]; then
  exec build/app/q4editor "$@"
fi
exec build/cli/q4edit --help
