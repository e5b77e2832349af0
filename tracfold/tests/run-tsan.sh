#!/usr/bin/env bash
# The Tracfold tests under ThreadSanitizer: the copier's worker, SaveSnapshot from other threads
# and Close must stay free of data races.
#   tracfold/tests/run-tsan.sh [build-folder]      (default: build-tsan beside the sources; JOBS=n builds with n jobs)
# `make test` runs it after the sanitizer tests.
set -euo pipefail
src="$(cd "$(dirname "$0")/../.." && pwd)"
exec "$src/tools/run-tsan.sh" "${1:-$src/build-tsan}" "platform;mervane;nistsearch;tracfold" tracfold_tests --gtest_repeat=5
