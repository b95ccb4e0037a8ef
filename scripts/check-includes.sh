#!/usr/bin/env bash
# The engine's folders are layers: a file includes engine headers of its own
# layer or of a lower one, never of a higher one. Fails, naming each include
# that runs upward.
#
#   base/        FFmpeg's headers, the log, thread names, the clock, numbers
#   components   audio/ decode/ demux/ record/ stream/ text/ video/: each a
#                part the playback is made of, knowing nothing of it
#   playback/    one source being played, composed of the components
#   core/        the player, the C interface, options and metadata
# playback/ and core/ are one layer: the playback still starts from the
# player's options and writes its metadata store.
#
# "engine/zorbplayer.h", the C interface's header (constants and types only),
# may be included from every layer.
set -euo pipefail
cd "$(dirname "$0")/../engine"

layer() {
  case $1 in
    base) echo 0 ;;
    audio | decode | demux | record | stream | text | video) echo 1 ;;
    playback | core | tools) echo 2 ;;
    *) echo "" ;;
  esac
}

status=0
while IFS= read -r file; do
  folder=${file%%/*}
  own=$(layer "$folder")
  if [ -z "$own" ]; then
    echo "check-includes: engine/$file is in a folder of no layer" >&2
    status=1
    continue
  fi
  while IFS= read -r included; do
    target=$(layer "${included%%/*}")
    [ -n "$target" ] || continue
    if ((target > own)); then
      echo "check-includes: engine/$file includes \"$included\", a layer above its own" >&2
      status=1
    fi
  done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
done < <(find . -mindepth 2 \( -name '*.h' -o -name '*.cc' \) | sed 's|^\./||' | sort)
exit $status
