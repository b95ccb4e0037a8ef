# The two commands of the README.
.PHONY: test test-fast test-tsan demo build clean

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

demo:
	scripts/demo.sh

clean:
	rm -rf build build-asan build-tsan
