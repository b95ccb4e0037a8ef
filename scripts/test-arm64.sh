#!/usr/bin/env bash
# Runs the arm64 build's suites under qemu-user-static (make test-arm64):
# the GoogleTest suites through ctest, and the JS suites of the platform,
# the modules and the engine with arm64 Node.
#
#   scripts/test-arm64.sh            builds (scripts/cross-arm64.sh), then every suite
#   scripts/test-arm64.sh --engine   builds, then the engine's GoogleTest suite alone
#   scripts/test-arm64.sh --ci       builds the engine's tests alone, then the part of
#                                    them CI runs (CI_SUITES below)
#
# Programs that start other programs (ctest, Node's test runner, the engine
# tests' child processes) need the kernel to hand arm64 executables to qemu:
# the runs happen in a user namespace of their own with qemu registered in
# its own binfmt_misc, which leaves the machine's as it is.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build-arm64
node_arm64=$build/node/bin/node

if [ "${1:-}" != "--inside" ]; then
  if [ "${1:-}" = "--ci" ]; then scripts/cross-arm64.sh --engine-tests; else scripts/cross-arm64.sh; fi
  media_dir=$root/build/test-media
  scripts/make-test-media.sh "$media_dir"
  # The clips are the same for every architecture: ctest's media fixture finds them made.
  [ -e "$build/test-media" ] || ln -s "$media_dir" "$build/test-media"
  start=$(date +%s)
  if [ -e /proc/sys/fs/binfmt_misc/qemu-aarch64 ]; then
    "$0" --inside "$@"
  else
    unshare --user --map-root-user --mount "$0" --inside "$@"
  fi
  echo "test-arm64: $(( $(date +%s) - start )) s under qemu"
  exit
fi
shift

if [ ! -e /proc/sys/fs/binfmt_misc/qemu-aarch64 ]; then
  mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
  # The ELF header of an arm64 executable, and the bytes of it that must match.
  magic='\x7fELF\x02\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\xb7\x00'
  mask='\xff\xff\xff\xff\xff\xff\xff\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
  # F: qemu is opened now, so it runs whatever mounts the programs see.
  printf ':qemu-aarch64:M::%s:%s:%s:F' "$magic" "$mask" "$(command -v qemu-aarch64-static)" \
    >/proc/sys/fs/binfmt_misc/register
fi

export ZORB_TEST_MEDIA=$root/build/test-media
jobs=$(nproc)

"$node_arm64" -e 'if (process.arch !== "arm64") process.exit(1)'

# Emulation runs the engine several times slower than the host, and the
# tests that play in real time against a stall limit or a deadline feel the
# load of their neighbours more: a test that fails runs once more, and ctest
# names it in both runs.
ctest_arm64() {
  (cd "$build" && ctest --output-on-failure -j"$jobs" --repeat until-pass:2 "$@")
}

if [ "${1:-}" = "--engine" ]; then
  ctest_arm64 -R '^engine'
  exit
fi

# What CI's time leaves room for: the engine's components, the vector paths
# of the picture code (NEON on arm64) and plain playback into windows of
# every format, a few minutes under emulation on top of the build.
CI_SUITES='^engine\.([A-Za-z]+/)?(ChromaRows|CatchUp|Decoder|PacketQueue|FramePool|PooledPictureShapes|MessageQueue|Clock|HlsPlaylist|PlainText|Utf8|TokenScope|RedactUrl|InPlaceWindow|PictureInYuvWindow|YuvWindow|PlaysToCompletion|PrepareSequence)\.'
if [ "${1:-}" = "--ci" ]; then
  ctest_arm64 -R "$CI_SUITES"
  exit
fi

ctest_arm64

suites() {
  find "$@" -name "*.test.js" -not -path "*/node_modules/*" | sort
}
export ZORB_BUILD_DIR=$build
# Module tests run on the recording test engine, picked at load time.
LD_LIBRARY_PATH="$build/test-engine" "$node_arm64" --test \
  $(suites tests/js/platform tests/js/support tests/js/modules) tests/ohos/declarations.test.js
"$node_arm64" --test $(suites tests/js/engine)
