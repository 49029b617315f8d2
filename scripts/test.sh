#!/usr/bin/env bash
# Sets everything up and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --test
ctest --test-dir build-test --output-on-failure --parallel "$(nproc)" --timeout 120
# Both compilers' builds pass the whole suite.
ctest --test-dir build-clang --output-on-failure --parallel "$(nproc)" --timeout 120
# The suite and a short soak again under ThreadSanitizer: any race it reports fails its test.
ctest --test-dir build-tsan --output-on-failure --parallel "$(nproc)" --timeout 120
# A few seconds of each fuzzer; scripts/setup.sh --test builds them with clang.
if command -v clang++ >/dev/null; then
  scripts/fuzz.sh
fi
if command -v run-clang-tidy >/dev/null; then
  scripts/check_tidy.sh build-clang
fi
