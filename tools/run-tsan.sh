#!/usr/bin/env bash
# The tests that must stay free of data races, under ThreadSanitizer: one configure and one build
# of every suite in one build folder, then the suites run through ctest (label tsan). A library
# names its suite beside its tests with kestrum_tsan_suite (cmake/Kestrum.cmake).
#   tools/run-tsan.sh [BUILD_FOLDER [TEST_PROGRAM...]]
# BUILD_FOLDER defaults to build-tsan beside the sources; TEST_PROGRAMs (e.g. tracfold_tests) narrow
# the build and the run to their suites. JOBS=n builds and runs with n jobs. `make test` runs every
# suite after the sanitizer tests.
set -euo pipefail
src="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$src/build-tsan}"
[ $# -gt 0 ] && shift
jobs="${JOBS:-$(nproc)}"
gen=()
command -v ninja >/dev/null 2>&1 && gen=(-G Ninja)
cmake -S "$src" -B "$build" "${gen[@]}" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
      -DKESTRUM_TSAN=ON -DKESTRUM_SANITIZE=OFF -DKESTRUM_TESTS=ON -DKESTRUM_PARTS=all >/dev/null
if [ $# -eq 0 ]; then
  cmake --build "$build" --target tsan_suites -j "$jobs"
  select=()
else
  cmake --build "$build" --target "$@" -j "$jobs"
  select=(-R "^tsan_($(IFS='|'; echo "$*"))\$")
fi
# --no-tests=error: a selection that names no suite fails rather than passing having run nothing.
ctest --test-dir "$build" -L tsan "${select[@]}" --no-tests=error --output-on-failure -j "$jobs"
