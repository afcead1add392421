# lorv: the two commands of the README, plus fuzzing and benchmarks.
#   make test   install what is missing, build with sanitizers, run every test
#   make run    install what is missing, build release, run the main job
#   make fuzz   libFuzzer targets (FUZZ_SECONDS each)
#   make bench  release build, benchmarks
#   make bench-gui  lorv-app against xterm, kitty, alacritty and two of them running tmux, under Xvfb
#   make check LIB=lorv_core   build one library's tests and run them (LIB: lorv_core, lorv_vt, lorv_text,
#                   lorv_ui, lorv_kit, lorv_qt, lorv_cli, tarnwire, lorv_updater, lorv_app, lorv_app_qt)
#   make lint   the format (scripts/format --check) and the static analysis (scripts/tidy; JOBS=6 for six files at a time)
#   make deb    release build, then build/deb/lorv_{version}_{arch}.deb checked by lintian

GENERATOR  := -G Ninja
JOBS       ?= $(shell nproc)
# Tests at least four at a time: the window sessions spend most of their time
# waiting on the window, so a two-core machine runs the suite in half the time
# with four of them going.
TEST_JOBS  ?= $(shell n=$$(nproc); [ $$n -lt 4 ] && n=4; echo $$n)
FUZZ_SECONDS ?= 60
FUZZ_CXX   ?= clang++-16
FUZZ_CC    ?= clang-16

.PHONY: setup test run fuzz bench bench-gui debug release deb clean check lint

setup:
	@scripts/setup

debug: setup
	@cmake -S . -B build/debug $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DLORV_SANITIZE=ON >/dev/null
	@cmake --build build/debug -j $(JOBS)

release: setup
	@cmake -S . -B build/release $(GENERATOR) -DCMAKE_BUILD_TYPE=Release -DLORV_TESTS=OFF >/dev/null
	@cmake --build build/release -j $(JOBS)

# Ends with the tests that were skipped and why (scripts/skipped-tests), so
# that a missing dependency shows in the output even when everything passed.
test: debug
	@rm -rf build/debug/test-results && mkdir -p build/debug/test-results
	@status=0; ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir build/debug --output-on-failure -j $(TEST_JOBS) \
	    --output-junit $(CURDIR)/build/debug/test-results/ctest.xml || status=$$?; \
	  scripts/skipped-tests build/debug; exit $$status

# The inner loop: one library's test binary and what it links, built in the
# sanitizer build's folder, then its suites (the window sessions, which need
# every program, are left to make test). TESTS narrows them (a ctest -R
# pattern, e.g. TESTS=JsonParse).
LIB ?= lorv_core
TESTS ?=
check:
	@[ -f build/debug/build.ninja ] || { scripts/setup && \
	  cmake -S . -B build/debug $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DLORV_SANITIZE=ON >/dev/null; }
	@cmake --build build/debug -j $(JOBS) --target $(LIB)_tests
	@ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir build/debug --output-on-failure -j $(TEST_JOBS) -L '^$(LIB)$$' -LE session $(if $(TESTS),-R '$(TESTS)')

# Fails on a source that is not laid out as .clang-format says or that the
# analysis of .clang-tidy finds a fault in (its own build folder,
# build/lint, without unity batches or precompiled headers).
lint:
	@scripts/setup clang-format-14 clang-tidy-16 clang-16
	@scripts/format --check
	@JOBS=$(JOBS) scripts/tidy

run: release
	@scripts/run build/release/bin

# Lintian's errors fail it; its warnings are printed.
deb: release
	@deb=$$(scripts/deb build/release build/deb) && echo "$$deb" && \
	  lintian --fail-on error "$$deb"

fuzz:
	@scripts/setup clang-16 libclang-rt-16-dev
	@CXX=$(FUZZ_CXX) CC=$(FUZZ_CC) cmake -S . -B build/fuzz $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DLORV_TESTS=OFF -DLORV_FUZZ=ON >/dev/null
	@cmake --build build/fuzz -j $(JOBS)
	@scripts/fuzz build/fuzz/fuzz $(FUZZ_SECONDS)

bench:
	@scripts/setup tmux libvterm-dev
	@cmake -S . -B build/bench $(GENERATOR) -DCMAKE_BUILD_TYPE=Release -DLORV_TESTS=OFF -DLORV_BENCH=ON >/dev/null
	@cmake --build build/bench -j $(JOBS)
	@scripts/bench build/bench

# Not part of `make bench`: it needs an X server (its own Xvfb) and installs
# the terminals it compares with.
bench-gui:
	@bench/gui/run --setup
	@cmake -S . -B build/bench $(GENERATOR) -DCMAKE_BUILD_TYPE=Release -DLORV_TESTS=OFF -DLORV_BENCH=ON >/dev/null
	@cmake --build build/bench -j $(JOBS) --target lorv-app gui_probe
	@bench/gui/run build/bench

clean:
	rm -rf build
