#!/usr/bin/env bash
# The NIST search engine's tests under ThreadSanitizer: an attach reads and indexes a library's
# parts on kept threads, which must leave no data race.
#   nistsearch/tests/run-tsan.sh [build-folder]   (default: build-tsan beside the sources,
#   shared with tracfold/tests/run-tsan.sh, which configures it alike; JOBS=n)
# `make test` runs it after the sanitizer tests.
set -euo pipefail
src="$(cd "$(dirname "$0")/../.." && pwd)"
exec "$src/tools/run-tsan.sh" "${1:-$src/build-tsan}" "platform;mervane;nistsearch;tracfold" nistsearch_tests --gtest_filter='MspEngine*' --gtest_repeat=3
