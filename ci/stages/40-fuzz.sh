#!/usr/bin/env bash
# Short libFuzzer run of the differential checks: the fuzz target is built with
# clang from the sources (its own CMake project, apart from the g++ tree) and
# runs for 60 seconds from the corpus kept in reliability/fuzz/corpus.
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
mkdir "$work/corpus"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

set +e
"$build/differential_fuzzer" -max_total_time=60 -timeout=10 -max_len=4096 -print_final_stats=1 \
  -artifact_prefix="$build/" "$work/corpus" reliability/fuzz/corpus >"$work/log" 2>&1
status=$?
set -e

executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" | tail -n 1)
echo "fuzz executions: ${executions:-0}"
if [[ $status -ne 0 ]]; then
  # The target prints the decoded array and operations before it aborts.
  grep -v -e '^#' -e '^ *"' "$work/log" | tail -n 80
  echo "the failing input is kept in $build/ (crash-*, leak-*, timeout-*); replay: $build/differential_fuzzer <file>"
  stage_summary 0 1 "$status"
fi
stage_summary 1 0 0
