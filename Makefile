# The project's commands. `make demo` and `make test` install what they need first.
BUILD      ?= build
ASAN_BUILD ?= build-asan
BENCH_BUILD ?= build-bench
FUZZ_BUILD ?= build-fuzz
PATHS_ASAN_BUILD ?= build-asan-paths
JOBS       ?= $(shell nproc)
CMAKE_GEN  := -G Ninja
# What the demo runs: the compiler, the plug-in and the host simulator, no test targets.
DEMO_TARGETS := ZYLcompiler ZYL_Plugin zylhost

.PHONY: all deps test-deps configure build demo test asan-paths bench asan fuzz clean

all: build

deps:
	scripts/install-deps

test-deps:
	scripts/install-deps --with-tests

configure: deps
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release

build: configure
	cmake --build $(BUILD) -j $(JOBS)

demo: configure
	cmake --build $(BUILD) -j $(JOBS) --target $(DEMO_TARGETS)
	scripts/demo $(BUILD)

test: test-deps
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)
	scripts/run-tests $(BUILD)
	$(MAKE) --no-print-directory asan-paths

# The JSON and XML path tests once more under AddressSanitizer and
# UndefinedBehaviorSanitizer (any report fails): their index bounds read where a slip
# shows only under the sanitizers. Builds just that suite and the libraries it needs.
asan-paths:
	cmake -S . -B $(PATHS_ASAN_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DZYL_SANITIZE=ON
	cmake --build $(PATHS_ASAN_BUILD) -j $(JOBS) --target test_library_json
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  $(PATHS_ASAN_BUILD)/tests/library/json/test_library_json --gtest_brief=1

bench:
	scripts/install-deps --with-bench
	cmake -S . -B $(BENCH_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DZYL_BUILD_TESTS=OFF -DZYL_BUILD_BENCH=ON
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	scripts/run-bench $(BENCH_BUILD)

# The whole suite under AddressSanitizer and UndefinedBehaviorSanitizer: a report of
# either ends the process, so that its test fails.
asan: test-deps
	cmake -S . -B $(ASAN_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DZYL_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 scripts/run-tests $(ASAN_BUILD)

# libFuzzer targets, built with clang (installed when missing) and the code under test
# instrumented; not part of CI. Run e.g. $(FUZZ_BUILD)/tests/compiler/fuzz_compile with a
# copy of tests/compiler/fuzz/corpus: fuzz_install_package, fuzz_xlsx_reader (with
# -max_len=65536, so that inputs hold elements with thousands of attributes),
# fuzz_compile, fuzz_paths (JSON and XML paths) and fuzz_markdown.
fuzz:
	scripts/install-deps --with-fuzz
	cmake -S . -B $(FUZZ_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DZYL_BUILD_FUZZ=ON
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(PATHS_ASAN_BUILD) $(BENCH_BUILD) $(FUZZ_BUILD)
