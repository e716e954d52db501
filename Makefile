# Entry points for a fresh machine: `make demo` and `make test`.
BUILD      ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
JOBS       ?= $(shell nproc)
FUZZ_SECONDS ?= 20
CMAKE_FLAGS ?=

# What the demo runs; the driver libraries come with them.
DEMO_TARGETS = halqdsa-sim halqdsa-acquire halqdsa-ivic-acquire halqdsa-probe

.PHONY: all deps configure build test test-sanitize test-tsan test-tsan-sanitize fuzz-smoke bench build-cost demo clean

all: build

deps:
	@bash scripts/install-deps.sh

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Only the programs the tests run (halq_tests, see cmake/HalqTargets.cmake); `make build` and
# `make bench` build the benchmarks.
test: configure
	cmake --build $(BUILD) -j $(JOBS) --target halq_tests
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# Only the programs of the tests it runs (halq_tests_<label>, see cmake/HalqTargets.cmake). Built
# with clang and the fuzzers' coverage hooks, so that `make fuzz-smoke` after it compiles only the
# fuzz targets themselves.
SANITIZE_CONFIGURE = CC=clang CXX=clang++ cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DHALQ_SANITIZE=ON -DHALQ_FUZZ=ON -DHALQ_BENCH=OFF $(CMAKE_FLAGS)

# SANITIZE_LABELS=sanitize leaves the unit tests out (CI on a small machine, where they ran once in
# `make test`).
SANITIZE_LABELS ?= unit sanitize
empty :=
space := $(empty) $(empty)
test-sanitize: deps
	$(SANITIZE_CONFIGURE)
	cmake --build $(ASAN_BUILD) -j $(JOBS) --target $(addprefix halq_tests_,$(SANITIZE_LABELS))
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS) -L '$(subst $(space),|,$(strip $(SANITIZE_LABELS)))'

# The same tests under ThreadSanitizer. TBB's own synchronization is not instrumented;
# scripts/tsan.supp names what the sanitizer cannot see there.
TSAN_CONFIGURE = cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DHALQ_TSAN=ON -DHALQ_BENCH=OFF $(CMAKE_FLAGS)
TSAN_CTEST = TSAN_OPTIONS="suppressions=$(CURDIR)/scripts/tsan.supp second_deadlock_stack=1 history_size=4" \
  ctest --test-dir $(TSAN_BUILD) --output-on-failure -j $(JOBS)

test-tsan: deps
	$(TSAN_CONFIGURE)
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target halq_tests_unit halq_tests_sanitize
	$(TSAN_CTEST) -L 'unit|sanitize'

# What CI runs under ThreadSanitizer: the sanitize label alone (the cases that race Close, Reset,
# group changes and callbacks), building only its programs.
test-tsan-sanitize: deps
	$(TSAN_CONFIGURE)
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target halq_tests_sanitize
	$(TSAN_CTEST) -L sanitize

fuzz-smoke: deps
	$(SANITIZE_CONFIGURE)
	cmake --build $(ASAN_BUILD) -j $(JOBS) --target halq_fuzz
	bash scripts/fuzz-smoke.sh $(ASAN_BUILD) $(FUZZ_SECONDS) $(JOBS)

bench: build
	bash scripts/run-benchmarks.sh $(BUILD)

# Every compile of COST_TARGET from scratch in build-cost, measured: the slowest and largest
# translation units and the compile seconds per folder (COST_JOBS=1 for figures of a quiet machine).
COST_TARGET ?= halq_tests
COST_JOBS   ?= $(JOBS)
build-cost: deps
	bash scripts/build-cost.sh build-cost $(COST_TARGET) $(COST_JOBS)

demo: configure
	cmake --build $(BUILD) -j $(JOBS) --target $(DEMO_TARGETS)
	bash scripts/demo.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD)
