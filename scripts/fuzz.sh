#!/usr/bin/env bash
# Runs every fuzzer of build-fuzz/fuzz/ for SECONDS each (default 5), as many at once as there are
# cores, and fails on any finding.
#   scripts/fuzz.sh [SECONDS]
# A fuzzer starts from its seeds, fuzz/corpus/TARGET/, and from what its earlier runs found, which it
# keeps in build-fuzz/fuzz-corpus/TARGET/: new inputs never go into the repository. Its log is
# build-fuzz/fuzz-findings/TARGET.log, and an input that breaks a property or crashes it is kept
# beside it as TARGET-crash-... (or -leak-, -timeout-, -oom-); `build-fuzz/fuzz/TARGET FILE` runs it
# again.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-5}
build=build-fuzz
if [ ! -d "$build/fuzz" ]; then
  echo "$0: $build/fuzz/ is missing; scripts/setup.sh --test builds it when clang is installed" >&2
  exit 2
fi
work=$build/fuzz-corpus
findings=$build/fuzz-findings
mkdir -p "$work" "$findings" "$build/fuzz-tmp"
# The fixtures that the fuzzers make for themselves stay in the build tree too.
TMPDIR=$(realpath "$build/fuzz-tmp")
export TMPDIR

targets=()
for fuzzer in "$build"/fuzz/*; do
  [ -x "$fuzzer" ] && targets+=("$(basename "$fuzzer")")
done
if [ ${#targets[@]} -eq 0 ]; then
  echo "$0: no fuzzer in $build/fuzz/" >&2
  exit 2
fi

run() {  # target
  local target=$1
  mkdir -p "$work/$target"
  rm -f "$findings/$target"-*
  if "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
       -artifact_prefix="$findings/$target-" "$work/$target" "fuzz/corpus/$target" >"$findings/$target.log" 2>&1; then
    echo 0 >"$findings/$target.status"
  else
    echo $? >"$findings/$target.status"
  fi
}

start=$SECONDS
running=0
for target in "${targets[@]}"; do
  if [ "$running" -ge "$(nproc)" ]; then
    wait -n
    running=$((running - 1))
  fi
  run "$target" &
  running=$((running + 1))
done
wait

failed=0
for target in "${targets[@]}"; do
  log=$findings/$target.log
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  corpus=$(find "$work/$target" -type f | wc -l)
  if [ "$(cat "$findings/$target.status")" = 0 ]; then
    printf '%-18s %10s runs, %5s inputs found so far: no finding\n' "$target" "${runs:-?}" "$corpus"
  else
    failed=1
    printf '%-18s FINDING, see %s\n' "$target" "$log"
    grep -E '^(property broken|==[0-9]+==ERROR|SUMMARY|artifact_prefix|Test unit written)' "$log" | sed 's/^/    /' || true
  fi
done
echo "fuzzers: $((SECONDS - start)) s, ${seconds} s each"
exit "$failed"
