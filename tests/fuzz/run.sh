#!/usr/bin/env bash
# Runs every fuzz target for a bounded time and fails on any finding: a failed check or crash, a
# sanitizer report, a leak, an input that runs too long (10 s) or takes too much memory (2 GB).
#
#   tests/fuzz/run.sh <build-dir> <seconds per target> [targets at a time, default 2]
#
# The targets are those with a seed folder in tests/fuzz/corpus/; each starts from its seeds and
# from what earlier runs found, in <build-dir>/fuzz-runs/<target>/corpus/, so the committed seeds
# stay as they are. A finding is saved beside it (crash-*, leak-*, timeout-*, oom-*) together with
# the run's log; replay it with <build-dir>/tests/fuzz/<target> <file>.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: run.sh <build-dir> <seconds> [jobs]}" && pwd)
seconds=${2:?usage: run.sh <build-dir> <seconds> [jobs]}
jobs=${3:-2}

export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$here/../../.ci/lsan.supp

run_target() {
  local target=$1 work=$build/fuzz-runs/$1
  mkdir -p "$work/corpus"
  # The guard only matters if libFuzzer itself hangs; it stops on its own after $seconds.
  timeout $((seconds + 120)) "$build/tests/fuzz/$target" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$work/" "$work/corpus" "$here/corpus/$target" >"$work/log" 2>&1
}

targets=()
for seeds in "$here"/corpus/*/; do
  target=$(basename "$seeds")
  if [ ! -x "$build/tests/fuzz/$target" ]; then
    echo "fuzz: $target has seeds but is not built in $build" >&2
    exit 1
  fi
  targets+=("$target")
done

failed=0
for ((first = 0; first < ${#targets[@]}; first += jobs)); do
  batch=("${targets[@]:first:jobs}")
  pids=()
  for target in "${batch[@]}"; do
    run_target "$target" &
    pids+=($!)
  done
  for i in "${!batch[@]}"; do
    target=${batch[$i]} log=$build/fuzz-runs/${batch[$i]}/log
    if wait "${pids[$i]}"; then
      runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
      rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
      echo "fuzz: $target: no finding in ${seconds} s, $runs runs ($rate per second)"
    else
      failed=1
      echo "fuzz: $target: FINDING (log and input in $build/fuzz-runs/$target/)"
      grep -v -E '^(#[0-9]+|INFO:|\s+NEW_FUNC)' "$log" | tail -40
    fi
  done
done
exit $failed
