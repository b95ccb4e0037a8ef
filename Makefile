# The two commands of the README.
.PHONY: test test-fast demo build clean

build:
	scripts/setup.sh
	cmake -S . -B build >/dev/null
	cmake --build build -j$$(nproc)

test:
	scripts/test.sh

test-fast:
	scripts/test.sh --fast

demo:
	scripts/demo.sh

clean:
	rm -rf build build-asan
