#!/usr/bin/env bash
# Installs what the example needs (the set "example"), builds the native libraries
# alone (no tests or benchmarks, in build/example) and runs the example tour.
set -euo pipefail
cd "$(dirname "$0")"
export DOTNET_NOLOGO=1 DOTNET_CLI_TELEMETRY_OPTOUT=1

bash ci/install-dependencies.sh example
echo "=== native build (build/example)"
ci/native-build.sh build/example -DHV_BUILD_TESTS=OFF -DHV_BUILD_BENCHMARKS=OFF -DHV_BUILD_RELIABILITY=OFF >/dev/null
echo "=== examples/SparseTour"
dotnet run --project examples/SparseTour -c Release -p:HVNativeDir="$PWD/build/example/lib"
