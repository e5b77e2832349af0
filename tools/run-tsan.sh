#!/usr/bin/env bash
# The tests that must stay free of data races, under ThreadSanitizer: one configure and one build
# of every suite in one build folder, then the suites run through ctest (label tsan). A library
# names its suite beside its tests with kestrum_tsan_suite (cmake/Kestrum.cmake).
#   tools/run-tsan.sh [--build | --run] [BUILD_FOLDER [TEST_PROGRAM...]]
# BUILD_FOLDER defaults to build-tsan beside the sources; TEST_PROGRAMs (e.g. tracfold_tests) narrow
# the build and the run to their suites. --build only configures and builds, --run only runs what
# was built. JOBS=n builds and runs with n jobs. `make test` builds the suites while the sanitizer
# tests run, then runs them.
set -euo pipefail
steps=(build run)
case "${1:-}" in
  --build) steps=(build); shift ;;
  --run) steps=(run); shift ;;
esac
src="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$src/build-tsan}"
[ $# -gt 0 ] && shift
jobs="${JOBS:-$(nproc)}"
targets=(tsan_suites)
select=()
if [ $# -gt 0 ]; then
  targets=("$@")
  select=(-R "^tsan_($(IFS='|'; echo "$*"))\$")
fi
for step in "${steps[@]}"; do
  if [ "$step" = build ]; then
    gen=()
    command -v ninja >/dev/null 2>&1 && gen=(-G Ninja)
    cmake -S "$src" -B "$build" "${gen[@]}" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
          -DKESTRUM_TSAN=ON -DKESTRUM_SANITIZE=OFF -DKESTRUM_TESTS=ON -DKESTRUM_PARTS=all >/dev/null
    cmake --build "$build" --target "${targets[@]}" -j "$jobs"
  else
    # --no-tests=error: a selection that names no suite fails rather than passing having run nothing.
    ctest --test-dir "$build" -L tsan "${select[@]}" --no-tests=error --output-on-failure -j "$jobs"
  fi
done
