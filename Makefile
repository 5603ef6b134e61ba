# ZOLV Plinket — see README.md. `make run` and `make test` work on a fresh machine.

BUILD_DIR ?= build
JOBS ?= $(shell nproc)

# Share compiler-cache hits between checkouts that sit side by side.
export CCACHE_BASEDIR ?= $(abspath $(CURDIR)/..)
export CCACHE_NOHASHDIR ?= 1

.PHONY: all deps configure build run test bench check-asan check-rt check-hosts format clean

all: build

deps:
	@tools/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release > /dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@tools/run.sh $(BUILD_DIR)

test: deps
	@tools/run-tests.sh main asan rt ui

bench: build
	@tools/run-bench.sh $(BUILD_DIR)

check-asan: deps
	@tools/run-tests.sh asan

check-rt: deps
	@tools/run-tests.sh rt

# The plug-in in the real Linux hosts (installed here, not by `deps`).
check-hosts: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target Plinket_VST3 Plinket_LV2
	@tools/install-hosts.sh
	@tools/check-hosts/run.sh $(BUILD_DIR)

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD_DIR) build-asan build-rt
