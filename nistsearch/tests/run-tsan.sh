#!/usr/bin/env bash
# The NIST search engine's tests under ThreadSanitizer (the suite is named in the folder's
# CMakeLists.txt): an attach reads and indexes a library's parts on kept threads, which must leave
# no data race.
#   nistsearch/tests/run-tsan.sh [build-folder]   (default: build-tsan beside the sources; JOBS=n)
# `make test` runs it with the other suites through tools/run-tsan.sh.
set -euo pipefail
src="$(cd "$(dirname "$0")/../.." && pwd)"
exec "$src/tools/run-tsan.sh" "${1:-$src/build-tsan}" nistsearch_tests
