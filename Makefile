# The two commands of the README.
.PHONY: test test-fast test-tsan test-arm64 cross-arm64 demo build clean

build:
	scripts/setup.sh
	cmake -S . -B build >/dev/null
	cmake --build build -j$$(nproc)

test:
	scripts/test.sh

test-fast:
	scripts/test.sh --fast

test-tsan:
	scripts/test.sh --tsan

cross-arm64:
	scripts/cross-arm64.sh

test-arm64:
	scripts/test-arm64.sh

demo:
	scripts/demo.sh

clean:
	rm -rf build build-asan build-tsan build-arm64
