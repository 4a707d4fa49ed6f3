#!/usr/bin/env bash
# Installs what is missing, builds the native libraries and runs the example tour.
set -euo pipefail
cd "$(dirname "$0")"
export DOTNET_NOLOGO=1 DOTNET_CLI_TELEMETRY_OPTOUT=1

bash ci/install-dependencies.sh
command -v dotnet >/dev/null || { echo "run-example.sh: the .NET 10 SDK (dotnet) is needed" >&2; exit 1; }
echo "=== native build (build/plain)"
ci/native-build.sh build/plain >/dev/null
echo "=== examples/SparseTour"
dotnet run --project examples/SparseTour -c Release
