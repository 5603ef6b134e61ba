# ZOLV Plinket — see README.md. `make run` and `make test` work on a fresh machine.

BUILD_DIR ?= build
JOBS ?= $(shell nproc)

# Share compiler-cache hits between checkouts that sit side by side.
export CCACHE_BASEDIR ?= $(abspath $(CURDIR)/..)
export CCACHE_NOHASHDIR ?= 1

# What `make build` and `make run` make: the plug-ins, the Standalone and the
# command-line renderer, without the tests and benchmarks.
PRODUCT_TARGETS = Plinket_VST3 Plinket_LV2 Plinket_Standalone plinket-render plinket_install_files

# `make install` puts the plug-ins, the programs, their manual pages and the
# desktop entry under PREFIX (with DESTDIR in front, for staging);
# `make uninstall` removes exactly what the last install wrote.
PREFIX ?= /usr/local

.PHONY: all deps test-deps configure build run install uninstall package check-package test bench check-asan check-rt check-hosts format clean guide-pictures

all: build

deps:
	@tools/install-deps.sh build

test-deps:
	@tools/install-deps.sh test

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DPLINKET_TESTS=OFF > /dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target $(PRODUCT_TARGETS)

run: build
	@tools/run.sh $(BUILD_DIR)

install: build
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD_DIR) --prefix "$(PREFIX)"

uninstall:
	@DESTDIR="$(DESTDIR)" tools/uninstall.sh $(BUILD_DIR)/install_manifest.txt

# The Debian package, build/zolv-plinket_<version>_amd64.deb.
package: build
	@cd $(BUILD_DIR) && cpack -G DEB > /dev/null && ls "$$(pwd)"/zolv-plinket_*_amd64.deb

# Installs the package on this machine, checks it in hosts, and purges it.
check-package: test-deps package
	@tools/check-package.sh $(BUILD_DIR)

test: test-deps
	@tools/run-tests.sh main asan rt ui

bench: test-deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DPLINKET_TESTS=ON > /dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS)
	@tools/run-bench.sh $(BUILD_DIR)

check-asan: test-deps
	@tools/run-tests.sh asan

check-rt: test-deps
	@tools/run-tests.sh rt

guide-pictures: test-deps
	@tools/guide-pictures.sh $(BUILD_DIR)

# The plug-in in the real Linux hosts (installed here, not by `deps`).
check-hosts: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target Plinket_VST3 Plinket_LV2
	@tools/install-deps.sh hosts
	@tools/check-hosts/run.sh $(BUILD_DIR)

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD_DIR) build-asan build-rt
