#!/usr/bin/env bash
# Builds everything for arm64 with Debian's cross compiler (make cross-arm64):
#
#   build-arm64/                 the engine, both modules, the platform
#                                stand-ins and every test binary, as the host
#                                build has them (scripts/test-arm64.sh runs them)
#   build-arm64/device/lib       link-only copies of the device's platform
#                                libraries (platform/device)
#   build-arm64/device-engine/   the engine and both modules built for the
#                                device platform, linked against those copies
#   build-arm64/ohos/            the OpenHarmony package's native build
#                                (ohos/src/main/cpp) over that engine, as the
#                                SDK runs it
#
# The last two link with --no-undefined, so a call into a platform library
# that a link line leaves out fails here.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)
toolchain=$root/cmake/aarch64-linux-gnu.cmake

scripts/setup.sh
scripts/setup-arm64.sh

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
configure() {
  cmake -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "$@" >/dev/null
}

echo "== arm64: engine, modules, stand-ins, tests"
configure -S . -B build-arm64
# --engine-tests: the engine and its test binary alone, for CI's arm64 pass.
if [ "${1:-}" = "--engine-tests" ]; then
  cmake --build build-arm64 -j"$jobs" --target engine_tests
  exit
fi
cmake --build build-arm64 -j"$jobs"

echo "== arm64: the device's platform libraries, link-only"
configure -S platform/device -B build-arm64/device
cmake --build build-arm64/device -j"$jobs"

# Where the SDK's sysroot has the platform's headers, these builds have ours.
node_include=$(node -p "require('path').resolve(process.execPath, '../../include/node')")
device_flags="-isystem $root/platform/include -isystem $node_include"
device_links=(-DCMAKE_SHARED_LINKER_FLAGS="-L$root/build-arm64/device/lib -Wl,--no-undefined")

echo "== arm64: engine and modules for the device platform"
configure -S . -B build-arm64/device-engine -DZORB_PLATFORM=ohos -DZORB_BUILD_TESTS=OFF \
  -DCMAKE_C_FLAGS="$device_flags" -DCMAKE_CXX_FLAGS="$device_flags" "${device_links[@]}"
cmake --build build-arm64/device-engine -j"$jobs"

echo "== arm64: the OpenHarmony package's native build"
# The package's prebuilt layout (ohos/README.md): the engine and FFmpeg's
# libraries in libs/arm64-v8a, FFmpeg's headers in prebuilt/include.
prebuilt=$root/build-arm64/ohos-prebuilt
rm -rf "$prebuilt"
mkdir -p "$prebuilt/libs/arm64-v8a"
ln -s "$root/build-arm64/device-engine/lib/libzorbplayer.so" "$prebuilt/libs/arm64-v8a/"
ln -s /usr/lib/aarch64-linux-gnu/libavutil.so "$prebuilt/libs/arm64-v8a/"
ln -s /usr/include/aarch64-linux-gnu "$prebuilt/include"
configure -S ohos/src/main/cpp -B build-arm64/ohos -DOHOS_ARCH=arm64-v8a \
  -DZORB_PREBUILT_LIBS="$prebuilt/libs/arm64-v8a" -DZORB_FFMPEG_INCLUDE_DIR="$prebuilt/include" \
  -DCMAKE_C_FLAGS="$device_flags" -DCMAKE_CXX_FLAGS="$device_flags" "${device_links[@]}"
cmake --build build-arm64/ohos -j"$jobs"

for module in build-arm64/ohos/zorbplayer_modules/libzorbplayer_napi.so build-arm64/ohos/zorbplayer_modules/libzorbplayer_audio_napi.so; do
  echo "$module: $(aarch64-linux-gnu-readelf -d "$module" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')"
done
