#!/usr/bin/env bash
# The README's table of the engine's options is printed from the engine's own
# table (engine/core/options.cc) by the options_table program of a build.
#
#   scripts/readme-options.sh BUILD_DIR           writes it into README.md
#   scripts/readme-options.sh --check BUILD_DIR   fails when README.md differs
set -euo pipefail
cd "$(dirname "$0")/.."

check=0
if [ "${1:-}" = "--check" ]; then
  check=1
  shift
fi
table=$("${1:?build directory}/bin/options_table")

begin='<!-- options table: scripts/readme-options.sh writes it from engine/core/options.cc -->'
end='<!-- end of options table -->'
if ! grep -qxF "$begin" README.md || ! grep -qxF "$end" README.md; then
  echo "readme-options: README.md has lost the markers of its options table" >&2
  exit 1
fi
current=$(sed -n "\|^$begin\$|,\|^$end\$|p" README.md | sed '1d;$d')

if ((check)); then
  if [ "$current" != "$table" ]; then
    echo "readme-options: README.md's options table differs from the engine's; run scripts/readme-options.sh ${1}" >&2
    diff <(echo "$current") <(echo "$table") >&2 || true
    exit 1
  fi
  exit 0
fi

TABLE=$table awk -v begin="$begin" -v end="$end" '
  $0 == begin { print; print ENVIRON["TABLE"]; skip = 1; next }
  $0 == end { skip = 0 }
  !skip { print }
' README.md >README.md.new
mv README.md.new README.md
