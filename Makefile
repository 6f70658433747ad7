# The project's commands. `make demo` and `make test` install what they need first.
BUILD      ?= build
ASAN_BUILD ?= build-asan
BENCH_BUILD ?= build-bench
FUZZ_BUILD ?= build-fuzz
CI_ASAN_BUILD ?= build-asan-ci
JOBS       ?= $(shell nproc)
CMAKE_GEN  := -G Ninja
# What the demo runs: the compiler, the plug-in and the host simulator, no test targets.
DEMO_TARGETS := ZYLcompiler ZYL_Plugin zylhost

.PHONY: all deps test-deps configure build demo test asan-ci bench asan fuzz clean random-vm random-files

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
	$(MAKE) --no-print-directory asan-ci

# The JSON and XML path tests and the virtual machine's own suite (tests/vm: its
# instructions, calls and frames, fast paths and loop plans, shared texts and appends,
# random code, each layer against the handlers) once more under AddressSanitizer and
# UndefinedBehaviorSanitizer (any report fails), where a slip in an index bound or a
# shared buffer shows only under the sanitizers. The machine's suite runs twice, with
# all its layers and with its handlers alone (ZYL_VM_LAYERS=handlers), without the
# tests whose cost is volume (a text at the 256 MB limit, half a million appends, every
# one-byte and structured change of a package), which take most of its time under the
# sanitizers. Its sibling suites (vm_data, vm_text, ...) and the end-to-end suite stay out: building
# the machine's libraries already costs about 1,100 CPU-seconds here (the path tests
# about 360), and `make asan` runs them all. Builds just these suites and the libraries
# they need, with clang: its bounds checks also see an address computed before the start
# of an array (such as a leaf call's values counted from one cell before the first),
# which g++'s let pass.
ASAN_CI_VM_SUITES := tests/vm/test_vm
ASAN_CI_VM_FILTER := -DamagedPackage.*:*AtTheTextLimit*:*AppendsOfEveryForm*
asan-ci:
	cmake -S . -B $(CI_ASAN_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DZYL_SANITIZE=ON \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
	cmake --build $(CI_ASAN_BUILD) -j $(JOBS) --target test_library_json $(notdir $(ASAN_CI_VM_SUITES))
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  $(CI_ASAN_BUILD)/tests/library/json/test_library_json --gtest_brief=1
	for layers in all handlers; do \
	  for suite in $(ASAN_CI_VM_SUITES); do \
	    echo "$$suite, layers: $$layers"; \
	    ZYL_VM_LAYERS=$$layers ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	      $(CI_ASAN_BUILD)/$$suite --gtest_brief=1 --gtest_filter='$(ASAN_CI_VM_FILTER)' || exit 1; \
	  done; \
	done

# A longer search of RandomPrograms: SEEDS programs from a fresh seed (SEED=n repeats a
# search), each run with all layers and with the handlers only; every program that
# disagrees or whose own checks find a fault is written to RANDOM_KEEP.
SEEDS       ?= 20000
RANDOM_KEEP ?= random-vm-failures
random-vm: configure
	cmake --build $(BUILD) -j $(JOBS) --target test_vm
	ZYL_RANDOM_PROGRAMS=$(SEEDS) ZYL_RANDOM_SEED=$(SEED) ZYL_RANDOM_KEEP=$(abspath $(RANDOM_KEEP)) \
	  $(BUILD)/tests/vm/test_vm --gtest_brief=1 --gtest_filter='RandomPrograms.*'

# A longer run of FileModel, the file functions checked against a model: SEQUENCES
# sequences of calls from a fresh seed (SEED=n repeats a run); each failure prints its
# seed and its calls.
SEQUENCES ?= 5000
random-files: configure
	cmake --build $(BUILD) -j $(JOBS) --target test_vm_files
	ZYL_FILE_MODEL_SEQUENCES=$(SEQUENCES) ZYL_FILE_MODEL_SEED=$(SEED) \
	  $(BUILD)/tests/vm/files/test_vm_files --gtest_brief=1 --gtest_filter='FileModel.Random*'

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
# fuzz_compile, fuzz_paths (JSON and XML paths), fuzz_markdown, fuzz_catalogue (PO and
# MO catalogues, plural rules), fuzz_otp_secret and fuzz_address_list (e-mail recipient lists).
fuzz:
	scripts/install-deps --with-fuzz
	cmake -S . -B $(FUZZ_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DZYL_BUILD_FUZZ=ON
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(CI_ASAN_BUILD) $(BENCH_BUILD) $(FUZZ_BUILD)
