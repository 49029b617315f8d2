#!/usr/bin/env bash
# Fails when a C++ source, test or fuzz target does not match .clang-format; clang-format names each
# place that differs (clang-format -i FILE mends it).
set -euo pipefail
cd "$(dirname "$0")/.."
if git ls-files -z --cached --others --exclude-standard -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'fuzz/*.cpp' 'fuzz/*.h' |
   xargs -0 -n 16 -P "$(nproc)" clang-format --dry-run -Werror --ferror-limit=1; then
  echo "every source matches .clang-format"
else
  echo "some sources do not match .clang-format"
  exit 1
fi
