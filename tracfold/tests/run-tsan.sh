#!/usr/bin/env bash
# Builds the Tracfold tests with ThreadSanitizer in a build folder of their own and runs them:
# the copier's worker, SaveSnapshot from other threads and Close must stay free of data races.
#   tracfold/tests/run-tsan.sh [build-folder]      (default: build-tsan beside the sources; JOBS=n builds with n jobs)
# `make test` runs it after the sanitizer tests.
set -euo pipefail
src="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$src/build-tsan}"
gen=()
command -v ninja >/dev/null 2>&1 && gen=(-G Ninja)
cmake -S "$src" -B "$build" "${gen[@]}" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
      -DKESTRUM_TSAN=ON -DKESTRUM_SANITIZE=OFF -DKESTRUM_TESTS=ON -DKESTRUM_PARTS="platform;mervane;tracfold" >/dev/null
cmake --build "$build" --target tracfold_tests -j "${JOBS:-$(nproc)}"
cd "$build"
TZ=UTC LC_ALL=C.UTF-8 TSAN_OPTIONS="halt_on_error=1" ./bin/tracfold_tests --gtest_repeat=5
