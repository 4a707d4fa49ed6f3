# The closing line of every test stage, sourced by ci/stages/*.sh:
#
#   summary: <N> passed, <M> failed
#
# run-tests.sh reads the counts from it.

# stage_summary PASSED FAILED STATUS: prints the line and exits, non-zero if
# anything failed. A non-zero STATUS with no failed test (a build error, a
# crash) counts as one failure, and so does a stage that ran nothing.
stage_summary() {
  local passed=$1 failed=$2 status=$3
  if (( status != 0 && failed == 0 )); then failed=1; fi
  if (( passed == 0 && failed == 0 )); then
    echo "no test ran" >&2
    failed=1
  fi
  echo "summary: $passed passed, $failed failed"
  exit $(( failed > 0 ))
}

# ctest_counts LOG: "<failed> <total>" from the last closing line of a CTest
# run in LOG ("100% tests passed, 0 tests failed out of 412"); nothing when
# the run printed none.
ctest_counts() {
  sed -nE 's/^[0-9]+% tests passed, ([0-9]+) tests? failed out of ([0-9]+).*/\1 \2/p' "$1" | tail -n 1
}

# ctest_summary CTEST_ARGS...: runs ctest, its output in full, and closes the
# stage with its counts.
ctest_summary() {
  local log status passed=0 failed=0 total=0
  log=$(mktemp)
  set +e
  ctest "$@" 2>&1 | tee "$log"
  status=${PIPESTATUS[0]}
  set -e
  read -r failed total < <(ctest_counts "$log") || true
  passed=$(( ${total:-0} - ${failed:-0} ))
  rm -f "$log"
  stage_summary "$passed" "${failed:-0}" "$status"
}
