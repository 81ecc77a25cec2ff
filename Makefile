# Entry points. `make run` and `make test` do all the set-up on a fresh machine.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
PRESET ?= default
BUILD_DIR_default := build
BUILD_DIR_asan := build-asan
BUILD_DIR_tsan := build-tsan
BUILD_DIR_release := build-release
BUILD_DIR_fuzz := build-fuzz
BUILD_DIR := $(BUILD_DIR_$(PRESET))
FUZZ_SECONDS ?= 180
FUZZ_JOBS ?= 1

.PHONY: all deps configure peers build test run bench asan tsan fuzz clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@if [ ! -f $(BUILD_DIR)/build.ninja ]; then cmake --preset $(PRESET); fi

# The npm peers the tests compare against (the Skia peer, gl-matrix), into
# the build folder; the Debian ones come with deps.
peers: configure
	@scripts/install-bench-peers $(BUILD_DIR)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

# ctest, then one line naming the tests that were skipped and why.
test: build peers
	@scripts/run-tests $(BUILD_DIR) $(JOBS)

run: build
	@scripts/demo $(BUILD_DIR)

# Always the release build, whatever PRESET says: benchmarks of a debug or
# sanitizer build measure the wrong thing.
bench:
	$(MAKE) build PRESET=release
	@scripts/install-bench-peers $(BUILD_DIR_release)
	@scripts/run-benchmarks $(BUILD_DIR_release)

asan:
	$(MAKE) test PRESET=asan

tsan:
	$(MAKE) test PRESET=tsan

# Builds the libFuzzer targets alone (the target `fuzzers` of the clang preset) and runs each for
# FUZZ_SECONDS (FUZZ_JOBS at a time), starting from its seed corpus with its dictionary; all of
# them run even when one fails, the failures are listed at the end, and what each reached is
# written to build-fuzz/fuzz-logs/summary.md (docs/fuzzing.md).
fuzz: deps
	@if [ ! -f $(BUILD_DIR_fuzz)/build.ninja ]; then cmake --preset fuzz; fi
	cmake --build $(BUILD_DIR_fuzz) -j $(JOBS) --target fuzzers
	@scripts/run-fuzzers build-fuzz $(FUZZ_SECONDS) $(FUZZ_JOBS)

clean:
	rm -rf build build-asan build-tsan build-release build-fuzz
