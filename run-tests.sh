#!/usr/bin/env bash
# Runs every test stage (ci/stages/*.sh) in order, on past a failing one; each
# installs what it needs, builds and runs its suites. Their output comes in
# full, then one line per stage, the names of the tests that failed, and the
# total; exits non-zero if a stage failed.
#
# A stage's last line is "summary: <N> passed, <M> failed" (ci/stage-summary.sh);
# a stage without one counts as one failure, whatever its status.
set -uo pipefail
cd "$(dirname "$0")"

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
rows=()
total_passed=0
total_failed=0
any_failed=0
for stage in ci/stages/*.sh; do
  name=$(basename "$stage" .sh)
  echo "=== $name"
  start=$SECONDS
  bash "$stage" </dev/null 2>&1 | tee "$logs/$name"
  status=${PIPESTATUS[0]}
  seconds=$(( SECONDS - start ))

  passed=0
  failed=0
  note=" (no summary line)"
  if [[ $(tail -n 1 "$logs/$name") =~ ^summary:\ ([0-9]+)\ passed,\ ([0-9]+)\ failed$ ]]; then
    passed=${BASH_REMATCH[1]}
    failed=${BASH_REMATCH[2]}
    note=
  fi
  # A stage that failed, or that ended without its summary line, counts one failure at least.
  if (( (status != 0 || ${#note} > 0) && failed == 0 )); then failed=1; fi
  verdict=OK$note
  if (( failed > 0 )); then verdict=FAILED$note; any_failed=1; fi
  rows+=("$(printf '%-28s %7d passed %5d failed %6d s  %s' "$name" "$passed" "$failed" "$seconds" "$verdict")")
  total_passed=$(( total_passed + passed ))
  total_failed=$(( total_failed + failed ))
done

echo "=== summary"
printf '%s\n' "${rows[@]}"
# The names of what failed, under the rows, so that the tail of the output
# tells them: CTest's closing list and the .NET runner's "Failed" lines.
for stage in ci/stages/*.sh; do
  name=$(basename "$stage" .sh)
  names=$(awk '/^The following tests FAILED:/ { block = 1; next }
               block && !/^[[:space:]]+[0-9]+ - / { block = 0 }
               block || /^ *Failed [[:alnum:]_.]/' "$logs/$name" | head -n 40)
  [[ -n $names ]] && printf 'failed in %s:\n%s\n' "$name" "$names"
done
echo "total: $total_passed passed, $total_failed failed"
exit "$any_failed"
