# The two commands: `make run` and `make test`. Everything else is CMake + Ninja in build/.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all bootstrap configure build run test package-test bench clean format

all: build

bootstrap:
	@scripts/bootstrap

configure: bootstrap
	@[ -f $(BUILD)/build.ninja ] || cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# make run builds only what it runs: the program, qtx, the library and the simulator.
run: configure
	@cmake --build $(BUILD) -j $(JOBS) --target QTXUtility qtx KV_Standard kvsim
	@scripts/run $(BUILD)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The packages installed into a clean Debian 12 root made with debootstrap (root, a few
# minutes): too slow for every make test.
package-test: build
	@scripts/package-test $(BUILD)

bench: build
	@scripts/bench $(BUILD)

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	@rm -rf $(BUILD)
