#!/usr/bin/env bash
# The library's own dynamic functions are exactly the thirteen of its interface.
#   check-exports.sh LIBRARY
set -euo pipefail
expected="CLI_Close CLI_OpenRead CLI_QDataDescriptor CLI_QLastError CLI_QMethod CLI_QSpectrum CLI_QSpectrumBinary CLI_QSpectrumIndexArray CLI_QTune DllCanUnloadNow DllGetClassObject DllRegisterServer DllUnregisterServer"
actual="$(nm -D --defined-only "$1" | awk '$2 == "T" {print $3}' | sort | tr '\n' ' ' | sed 's/ $//')"
if [ "$actual" != "$expected" ]; then
  echo "exported: $actual"
  echo "expected: $expected"
  exit 1
fi
