# Two entry points: `make run` and `make test`. Both install what is missing first.
JOBS ?= $(shell nproc)
GEN := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")
FILE ?=

.PHONY: run test deps build build-test screenshot clean

deps:
	@tools/install-deps.sh

build: deps
	@[ -f build/CMakeCache.txt ] || cmake -S . -B build $(GEN) -DCMAKE_BUILD_TYPE=Release -DKESTRUM_TESTS=OFF
	cmake --build build -j $(JOBS)

run: build
	@if [ -n "$(FILE)" ]; then exec build/bin/KestrumVS2020 "$(FILE)"; \
	elif [ -e build/sample/data.ms ]; then exec build/bin/KestrumVS2020 build/sample/data.ms; \
	else exec build/bin/KestrumVS2020; fi

# Configured every time: a folder left with other options never runs the tests without sanitizers.
# Builds the test programs and what they run (all_tests), not the benchmarks or unused tools.
build-test: deps
	cmake -S . -B build-test $(GEN) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
	  -DKESTRUM_SANITIZE=ON -DKESTRUM_TSAN=OFF -DKESTRUM_TESTS=ON -DKESTRUM_PARTS=all
	cmake --build build-test -j $(JOBS) --target all_tests

# The download copier and the NIST engine's attach run on threads, and the XML server's exports are
# called from several threads: their tests also run under ThreadSanitizer, in one build of what
# they need (tools/run-tsan.sh). That build and then its tests run, into build-tsan/build.log, while
# the sanitizer tests run: they wait on windows and processes more than they compute. Not at a lower
# priority: beside whatever else the machine runs (another build, busy loops) it would barely run.
test: build-test
	@mkdir -p build-tsan
	@(JOBS=$(JOBS) tools/run-tsan.sh --build build-tsan && JOBS=$(JOBS) tools/run-tsan.sh --run build-tsan) \
	  >build-tsan/build.log 2>&1 & tsan=$$!; \
	status=0; \
	(cd build-test && ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
	  xvfb-run -a -s "-screen 0 1600x1000x24" ctest --output-on-failure -j $(JOBS)) || status=1; \
	if wait $$tsan; then sed -n '/^Test project/,$$p' build-tsan/build.log; \
	else cat build-tsan/build.log; echo "The ThreadSanitizer build or its tests failed" >&2; status=1; fi; \
	exit $$status

# The README's picture, docs/kestrum.png: the program on its sample run, taken by a window test.
screenshot: build-test
	mkdir -p docs
	cd build-test && TZ=UTC LC_ALL=C.UTF-8 NO_AT_BRIDGE=1 GDK_BACKEND=x11 ASAN_OPTIONS=detect_leaks=0 \
	  XDG_CONFIG_HOME=$(CURDIR)/build-test/test-config KESTRUM_BINARY_DIR=$(CURDIR)/build-test \
	  KESTRUM_SCREENSHOTS=$(CURDIR)/build-test/screenshots KESTRUM_README_PICTURE=$(CURDIR)/docs/kestrum.png \
	  xvfb-run -a -s "-screen 0 1600x1000x24" bin/app_window_tests --gtest_filter='ReadmePicture.*'

clean:
	rm -rf build build-test build-tsan build-tsan-xmlgate
