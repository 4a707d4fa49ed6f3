#!/usr/bin/env bash
# Short libFuzzer run of the differential checks: the fuzz target is built with
# clang from the sources (its own CMake project, apart from the g++ tree) and
# runs for 60 seconds from the corpus kept in reliability/fuzz/corpus; the target of
# the view entries runs 30 seconds from nothing.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash ci/install-dependencies.sh example fuzz
source ci/stage-summary.sh

build=build/fuzz
cmake -S reliability/fuzz -B "$build" -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)"

# New inputs go to a scratch directory; the committed corpus is only read.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# Runs one target for the given seconds from the given corpus directories;
# prints its executions, and on failure the tail of its log.
fuzz() {
  local target=$1 seconds=$2
  shift 2
  mkdir "$work/$target"
  set +e
  "$build/$target" -max_total_time="$seconds" -timeout=10 -max_len=4096 -print_final_stats=1 \
    -artifact_prefix="$build/" "$work/$target" "$@" >"$work/$target.log" 2>&1
  local status=$?
  set -e
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$target.log" | tail -n 1)
  echo "$target executions: ${executions:-0}"
  if [[ $status -ne 0 ]]; then
    # The targets print what disagreed before they abort.
    grep -v -e '^#' -e '^ *"' "$work/$target.log" | tail -n 80
    echo "the failing input is kept in $build/ (crash-*, leak-*, timeout-*); replay: $build/$target <file>"
  fi
  return $status
}

passed=0
failed=0
status=0
for run in "differential_fuzzer 60 reliability/fuzz/corpus" "view_fuzzer 30"; do
  if fuzz $run; then passed=$((passed + 1)); else status=$?; failed=$((failed + 1)); fi
done
stage_summary "$passed" "$failed" "$status"
