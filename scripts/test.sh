#!/usr/bin/env bash
# Builds everything and runs every suite: first a normal build, then the same
# suites built with AddressSanitizer and UndefinedBehaviorSanitizer, then the
# engine's suites built with ThreadSanitizer, then the arm64 build with the
# engine's suite under qemu.
#
#   scripts/test.sh            all four passes
#   scripts/test.sh --fast     the normal build only
#   scripts/test.sh --tsan     the ThreadSanitizer pass only
#   scripts/test.sh --arm64    the arm64 pass only
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)

scripts/setup.sh

media_dir=$root/build/test-media
scripts/make-test-media.sh "$media_dir"
export ZORB_TEST_MEDIA=$media_dir

# Node's test runner. A test that outlives its time fails, and the runner
# moves on even when something the test started is still running: a hang is
# reported, never waited on.
node_test=(node --test --test-force-exit --test-timeout=600000)

# The test files under the given directories that exist.
js_suites() {
  local dir
  for dir in "$@"; do
    if [ -d "$dir" ]; then find "$dir" -name "*.test.js" -not -path "*/node_modules/*"; fi
  done | sort
}

# Runs the JS suites against one build directory.
run_js() {
  local build=$1
  shift
  export ZORB_BUILD_DIR=$build
  local platform_tests support_tests module_tests engine_tests package_tests robustness_tests
  platform_tests=$(js_suites tests/js/platform)
  support_tests=$(js_suites tests/js/support)
  module_tests=$(js_suites tests/js/modules tests/ohos)
  engine_tests=$(js_suites tests/js/engine)
  package_tests=$(js_suites js/test)
  robustness_tests=$(js_suites tests/robustness)
  # Module tests run on the recording test engine, picked at load time; they
  # wait on state, not on the clock: a file per core at a time.
  [ -z "$platform_tests$support_tests$module_tests" ] ||
    env "$@" LD_LIBRARY_PATH="$build/test-engine" "${node_test[@]}" --test-concurrency="$jobs" \
      $platform_tests $support_tests $module_tests
  # One file at a time: some of these still judge playback against the wall
  # clock (seeks asked for in a row, idle threads, a pause held).
  [ -z "$engine_tests$package_tests$robustness_tests" ] ||
    env "$@" "${node_test[@]}" --test-concurrency=1 $engine_tests $package_tests $robustness_tests
}

build_and_test() {
  local build=$1
  shift
  cmake -S . -B "$build" "$@" >/dev/null
  cmake --build "$build" -j"$jobs"
  (cd "$build" && ctest --output-on-failure -j"$jobs")
}

normal_pass() {
  echo "== normal build"
  build_and_test build -DCMAKE_BUILD_TYPE=RelWithDebInfo
  # The JS package's install test builds the native parts from its tarball
  # once, in this pass.
  run_js "$root/build" ZORB_TEST_BUILD_ON_INSTALL=1
}

asan_pass() {
  echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
  build_and_test build-asan -DCMAKE_BUILD_TYPE=Debug -DZORB_SANITIZE=ON
  # Node itself is not instrumented: the sanitizer runtimes are preloaded, and
  # Node's own allocations are not ours to report as leaks.
  local asan ubsan
  asan=$(g++ -print-file-name=libasan.so)
  ubsan=$(g++ -print-file-name=libubsan.so)
  run_js "$root/build-asan" LD_PRELOAD="$asan:$ubsan" \
    ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
}

# The engine's GoogleTest suite and its JS suites, where the engine's
# threads meet each other and the modules'. Any report ends the process
# with status 66 and fails the run; tests/tsan/suppressions.txt says what is
# not reported and why.
tsan_pass() {
  echo "== ThreadSanitizer"
  local build=build-tsan
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORB_TSAN=ON >/dev/null
  cmake --build "$build" -j"$jobs"
  export TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1 suppressions=$root/tests/tsan/suppressions.txt"
  # One test at a time: under TSan's slowdown, tests that judge frames
  # against the wall clock need the machine to themselves. Left out: the
  # suites of text parsers and of the recorder's end, which run on the test's
  # thread alone.
  (cd "$build" && ctest --output-on-failure -R '^engine' \
    -E '^engine\.([A-Za-z]+/)?(HlsPlaylist|TokenScope|PlainText|Utf8|RecorderEnd)\.')
  export ZORB_BUILD_DIR=$root/$build
  # Node is not instrumented: the runtime is preloaded, as for the ASan pass.
  env LD_PRELOAD="$(g++ -print-file-name=libtsan.so)" "${node_test[@]}" $(js_suites tests/js/engine)
  unset TSAN_OPTIONS
}

# The engine's tests built for arm64 and a chosen part of them run under
# qemu (scripts/test-arm64.sh says which); make test-arm64 builds everything
# for arm64 and runs every suite there, which CI's time does not leave room for.
arm64_pass() {
  echo "== arm64 under qemu"
  scripts/test-arm64.sh --ci
}

case "${1:-}" in
  --fast) normal_pass ;;
  --tsan) tsan_pass ;;
  --arm64) arm64_pass ;;
  *) normal_pass; asan_pass; tsan_pass; arm64_pass ;;
esac
