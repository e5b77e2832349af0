#!/usr/bin/env bash
# The Tracfold tests under ThreadSanitizer (the suite is named in tracfold/CMakeLists.txt): the
# copier's worker, SaveSnapshot from other threads and Close must stay free of data races.
#   tracfold/tests/run-tsan.sh [build-folder]      (default: build-tsan beside the sources; JOBS=n)
# `make test` runs it with the other suites through tools/run-tsan.sh.
set -euo pipefail
src="$(cd "$(dirname "$0")/../.." && pwd)"
exec "$src/tools/run-tsan.sh" "${1:-$src/build-tsan}" tracfold_tests
