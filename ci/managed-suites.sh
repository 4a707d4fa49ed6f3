#!/usr/bin/env bash
# Builds every managed test project against one tree of native libraries and runs it:
#
#   ci/managed-suites.sh <native lib dir> <output dir> [-- <dotnet test run settings>...]
#
# Each project goes to <output dir>/<project>; all of them run, and the status is non-zero if any
# failed.
set -uo pipefail
cd "$(dirname "$0")/.."
native=$(realpath "$1")
out=$2
shift 2
[[ ${1:-} == -- ]] && shift
status=0
for project in dotnet/tests/*/*.Tests.csproj; do
  name=$(basename "$project" .csproj)
  dotnet build "$project" -c Release -p:HVNativeDir="$native" -o "$out/$name" >/dev/null || { status=1; continue; }
  if (( $# > 0 )); then
    dotnet test "$out/$name/$name.dll" -- "$@" || status=1
  else
    dotnet test "$out/$name/$name.dll" || status=1
  fi
done
exit "$status"
