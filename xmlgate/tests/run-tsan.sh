#!/usr/bin/env bash
# Builds the Xmlgate tests with ThreadSanitizer in a build folder of their own and runs the test
# in which two threads share the C exports' reader: the exports' lock must leave no data race.
#   xmlgate/tests/run-tsan.sh [build-folder]      (default: build-tsan-xmlgate beside the sources; JOBS=n)
# `make test` runs it after the sanitizer tests.
set -euo pipefail
src="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$src/build-tsan-xmlgate}"
gen=()
command -v ninja >/dev/null 2>&1 && gen=(-G Ninja)
cmake -S "$src" -B "$build" "${gen[@]}" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
      -DKESTRUM_TSAN=ON -DKESTRUM_SANITIZE=OFF -DKESTRUM_TESTS=ON \
      -DKESTRUM_PARTS="platform;mervane;tracfold;calvault;quanbel;xmlgate;tools" >/dev/null
cmake --build "$build" --target xmlgate_tests -j "${JOBS:-$(nproc)}"
cd "$build"
TZ=UTC LC_ALL=C.UTF-8 TSAN_OPTIONS="halt_on_error=1" ./bin/xmlgate_tests --gtest_filter='*TwoThreads*' --gtest_repeat=3
