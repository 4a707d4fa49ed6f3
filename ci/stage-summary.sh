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

# ctest_summary CTEST_ARGS...: runs ctest, its output in full, and closes the
# stage with its counts ("100% tests passed, 0 tests failed out of 412").
ctest_summary() {
  local log status passed=0 failed=0
  log=$(mktemp)
  set +e
  ctest "$@" 2>&1 | tee "$log"
  status=${PIPESTATUS[0]}
  set -e
  if [[ $(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1) =~ ([0-9]+)\ tests?\ failed\ out\ of\ ([0-9]+) ]]; then
    failed=${BASH_REMATCH[1]}
    passed=$(( BASH_REMATCH[2] - failed ))
  fi
  rm -f "$log"
  stage_summary "$passed" "$failed" "$status"
}
