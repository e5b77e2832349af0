#!/usr/bin/env bash
# The Xmlgate test in which two threads share the C exports' reader, under ThreadSanitizer: the
# exports' lock must leave no data race.
#   xmlgate/tests/run-tsan.sh [build-folder]      (default: build-tsan-xmlgate beside the sources; JOBS=n)
# `make test` runs it after the sanitizer tests.
set -euo pipefail
src="$(cd "$(dirname "$0")/../.." && pwd)"
exec "$src/tools/run-tsan.sh" "${1:-$src/build-tsan-xmlgate}" "platform;mervane;outside;tracfold;calvault;quanbel;xmlgate;tools" xmlgate_tests \
     --gtest_filter='*TwoThreads*' --gtest_repeat=3
