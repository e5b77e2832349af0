#!/usr/bin/env bash
# Builds one test program with ThreadSanitizer in a build folder of its own and runs it.
#   tools/run-tsan.sh BUILD_FOLDER PARTS TARGET [test arguments...]
# PARTS: the KESTRUM_PARTS the target needs (folders that share a build folder pass the same).
# JOBS=n builds with n jobs. The per-library run-tsan.sh scripts say what each run must keep free
# of data races; `make test` runs them after the sanitizer tests.
set -euo pipefail
[ $# -ge 3 ] || { echo "usage: $0 BUILD_FOLDER PARTS TARGET [test arguments...]" >&2; exit 2; }
src="$(cd "$(dirname "$0")/.." && pwd)"
build="$1" parts="$2" target="$3"
shift 3
gen=()
command -v ninja >/dev/null 2>&1 && gen=(-G Ninja)
cmake -S "$src" -B "$build" "${gen[@]}" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
      -DKESTRUM_TSAN=ON -DKESTRUM_SANITIZE=OFF -DKESTRUM_TESTS=ON -DKESTRUM_PARTS="$parts" >/dev/null
cmake --build "$build" --target "$target" -j "${JOBS:-$(nproc)}"
cd "$build"
TZ=UTC LC_ALL=C.UTF-8 TSAN_OPTIONS="halt_on_error=1" "./bin/$target" "$@"
