#!/usr/bin/env bash
# zorbplay checks --option against js/lib/engine_options.json, which the
# options_table program of a build prints from the engine's own table
# (engine/core/options.cc).
#
#   scripts/js-options.sh BUILD_DIR           writes js/lib/engine_options.json
#   scripts/js-options.sh --check BUILD_DIR   fails when it differs
set -euo pipefail
cd "$(dirname "$0")/.."

check=0
if [ "${1:-}" = "--check" ]; then
  check=1
  shift
fi
build=${1:?build directory}
table=$("$build/bin/options_table" --json)
file=js/lib/engine_options.json

if ((check)); then
  if [ "$table" != "$(cat "$file")" ]; then
    echo "js-options: $file differs from the engine's options table; run scripts/js-options.sh $build" >&2
    diff <(cat "$file") <(echo "$table") >&2 || true
    exit 1
  fi
  exit 0
fi
echo "$table" >"$file"
