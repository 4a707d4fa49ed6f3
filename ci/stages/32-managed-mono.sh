#!/usr/bin/env bash
# Managed suites under Mono: the xUnit test projects built for net48, so against the libraries'
# netstandard2.0 assemblies, run by xUnit's console runner (2.4.1, restored with them) on Debian's
# Mono, against the native plain build of stage 10 (built here if it is missing). Tests with the
# trait Framework=net10 need .NET 10 or its runtime and are left out.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash ci/install-dependencies.sh example tests mono
source ci/stage-summary.sh
export DOTNET_NOLOGO=1 DOTNET_CLI_TELEMETRY_OPTOUT=1

if [[ ! -f build/plain/lib/libHVSparseMatrixUtil.so || ! -f build/plain/lib/libqclqcrrt79.so ]]; then
  echo "native plain build missing: building it"
  ci/native-build.sh build/plain >/dev/null
fi

out=build/managed-mono
log=$(mktemp)
trap 'rm -f "$log"' EXIT
passed=0
failed=0
skipped=0
status=0
for project in dotnet/tests/*/*.Tests.csproj; do
  name=$(basename "$project" .csproj)
  echo "--- $name (net48, Mono)"
  if ! dotnet build "$project" -c Release -p:HVFramework=net48 -o "$out/$name" >"$log" 2>&1; then
    cat "$log"
    status=1
    continue
  fi
  runner=$(dotnet msbuild "$project" -p:HVFramework=net48 -getProperty:Pkgxunit_runner_console)/tools/net472/xunit.console.exe
  # Without shadow copies: Mono finds the native libraries beside the test assembly.
  set +e
  (cd "$out/$name" && mono "$runner" "$name.dll" -noshadow -notrait "Framework=net10") 2>&1 | tee "$log"
  (( PIPESTATUS[0] == 0 )) || status=1
  set -e
  # "   <assembly>  Total: 1450, Errors: 0, Failed: 0, Skipped: 0, Time: 10.444s"
  read -r total errors failures skips < <(
    sed -nE 's/.*Total: ([0-9]+), Errors: ([0-9]+), Failed: ([0-9]+), Skipped: ([0-9]+),.*/\1 \2 \3 \4/p' "$log" | tail -n 1
  ) || { status=1; continue; }
  passed=$((passed + total - failures - skips))
  failed=$((failed + failures + errors))
  skipped=$((skipped + skips))
done
echo "managed under Mono: $skipped skipped"
stage_summary "$passed" "$failed" "$status"
