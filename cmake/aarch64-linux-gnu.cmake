# Cross build for arm64 with Debian's aarch64 cross compiler, against the
# arm64 libraries of Debian's multiarch archive (scripts/setup-arm64.sh):
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
# Test binaries run through qemu-user-static, so ctest and GoogleTest's test
# discovery work as on the host.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

# Multiarch keeps the arm64 libraries beside the host's under /usr: only the
# arm64 pkg-config files may answer, never the host's.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

find_program(ZORB_QEMU_AARCH64 qemu-aarch64-static REQUIRED)
# The loader and the C library of the arm64 programs come from the multiarch
# root, /, as on an arm64 machine.
set(CMAKE_CROSSCOMPILING_EMULATOR "${ZORB_QEMU_AARCH64};-L;/")
