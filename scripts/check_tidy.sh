#!/usr/bin/env bash
# Runs clang-tidy with the checks of .clang-tidy over every source below src/, one process per core,
# and fails on any finding.
#   scripts/check_tidy.sh [BUILD_DIR]   the compile commands of BUILD_DIR (default build-clang/, which
#                                      scripts/setup.sh --test configures)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-clang}
if [ ! -f "$build/compile_commands.json" ]; then
  echo "$0: $build/compile_commands.json is missing; scripts/setup.sh --test makes it" >&2
  exit 2
fi

# run-clang-tidy picks the files of the compile commands by a regular expression of their full path.
sources="^$(pwd | sed 's/[][\.*^$+?(){}|]/\\&/g')/src/"
findings=$(mktemp)
messages=$(mktemp)
trap 'rm -f "$findings" "$messages"' EXIT
start=$SECONDS
status=0
run-clang-tidy -p "$build" -quiet -j "$(nproc)" "$sources" >"$findings" 2>"$messages" || status=$?
# Without each file's command line and count of the warnings left out (those of system headers), and
# without run-clang-tidy's colours.
{
  grep -v -E '^[^ ]*clang-tidy[^ ]* --use-color ' "$findings"
  grep -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$' "$messages"
} | sed 's/\x1b\[[0-9;]*m//g' || true
if [ "$status" -ne 0 ]; then
  echo "clang-tidy: findings above" >&2
  exit 1
fi
echo "clang-tidy: no findings in src/ ($((SECONDS - start)) s)"
