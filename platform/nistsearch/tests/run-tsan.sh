#!/usr/bin/env bash
# Builds the NIST search engine's tests with ThreadSanitizer and runs them: an attach reads and
# indexes a library's parts on kept threads, which must leave no data race.
#   platform/nistsearch/tests/run-tsan.sh [build-folder]   (default: build-tsan beside the sources,
#   configured as tracfold/tests/run-tsan.sh configures it, so the two share one build; JOBS=n)
# `make test` runs it after the sanitizer tests.
set -euo pipefail
src="$(cd "$(dirname "$0")/../../.." && pwd)"
build="${1:-$src/build-tsan}"
gen=()
command -v ninja >/dev/null 2>&1 && gen=(-G Ninja)
cmake -S "$src" -B "$build" "${gen[@]}" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
      -DKESTRUM_TSAN=ON -DKESTRUM_SANITIZE=OFF -DKESTRUM_TESTS=ON -DKESTRUM_PARTS="platform;mervane;tracfold" >/dev/null
cmake --build "$build" --target nistsearch_tests -j "${JOBS:-$(nproc)}"
cd "$build"
TZ=UTC LC_ALL=C.UTF-8 TSAN_OPTIONS="halt_on_error=1" ./bin/nistsearch_tests --gtest_filter='MspEngine*' --gtest_repeat=3
