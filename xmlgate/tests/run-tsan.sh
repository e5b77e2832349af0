#!/usr/bin/env bash
# The Xmlgate test in which two threads share the C exports' reader, under ThreadSanitizer (the
# suite is named in xmlgate/CMakeLists.txt): the exports' lock must leave no data race.
#   xmlgate/tests/run-tsan.sh [build-folder]      (default: build-tsan beside the sources; JOBS=n)
# `make test` runs it with the other suites through tools/run-tsan.sh.
set -euo pipefail
src="$(cd "$(dirname "$0")/../.." && pwd)"
exec "$src/tools/run-tsan.sh" "${1:-$src/build-tsan}" xmlgate_tests
