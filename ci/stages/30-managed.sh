#!/usr/bin/env bash
# Managed suites: the xUnit tests of the .NET solution, in Release, against the
# native plain build of stage 10 (built here if it is missing).
set -euo pipefail
cd "$(dirname "$0")/../.."
bash ci/install-dependencies.sh example tests
source ci/stage-summary.sh
export DOTNET_NOLOGO=1 DOTNET_CLI_TELEMETRY_OPTOUT=1

if [[ ! -f build/plain/lib/libHVSparseMatrixUtil.so || ! -f build/plain/lib/libqclqcrrt79.so ]]; then
  echo "native plain build missing: building it"
  ci/native-build.sh build/plain >/dev/null
fi

log=$(mktemp)
trap 'rm -f "$log"' EXIT
set +e
dotnet test dotnet/HVSparseMatrixUtil.slnx -c Release 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
set -e

# "Passed!  - Failed:     0, Passed:   413, Skipped:     0, Total: ..." per test assembly.
read -r failed passed skipped < <(
  sed -nE 's/.*Failed:[[:space:]]*([0-9]+), Passed:[[:space:]]*([0-9]+), Skipped:[[:space:]]*([0-9]+).*/\1 \2 \3/p' "$log" |
    awk '{f += $1; p += $2; s += $3} END {print f + 0, p + 0, s + 0}')
echo "managed: $skipped skipped"
stage_summary "$passed" "$failed" "$status"
