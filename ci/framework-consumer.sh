#!/usr/bin/env bash
# The package's consumer for a framework other than net10.0 (packaging/nuget-consumer-framework),
# from the local feed of the package stage:
#
#   ci/framework-consumer.sh <package version> <framework> [<output dir>]
#
#   net48           built without a runtime identifier, run under Mono: the netstandard2.0
#                   assemblies and the linux-x64 libraries beside the application
#   net8.0, net9.0  built for linux-x64 and run (rolled forward to the .NET 10 runtime): the
#                   netstandard2.0 assemblies, the libraries from runtimes/linux-x64/native
#   any other       expected to be refused by NuGet's NU1202 at restore (no lib/ folder serves it)
set -euo pipefail
cd "$(dirname "$0")/.."
version=$1
framework=$2
out=${3:-build/framework-consumers}/$framework
consumer=packaging/nuget-consumer-framework
rm -rf "$out"
build=(dotnet build "$consumer" -c Release -p:HVConsumerFramework="$framework" -p:HVPackageVersion="$version" -o "$out")

case $framework in
  net48)
    "${build[@]}"
    for library in libHVSparseMatrixUtil.so libqclqcrrt79.so; do
      [[ -f "$out/$library" ]] || { echo "no $library beside the .NET Framework application" >&2; exit 1; }
    done
    mono "$out/NuGetFrameworkConsumer.exe"
    ;;
  net8.0 | net9.0)
    "${build[@]}" -r linux-x64 --no-self-contained
    grep -q '"lib/netstandard2.0/Halvorn.QUARIX.NET.Utility.dll"' "$out/NuGetFrameworkConsumer.deps.json" || {
      echo "the $framework application does not use the netstandard2.0 assemblies" >&2
      exit 1
    }
    "$out/NuGetFrameworkConsumer"
    ;;
  *)
    log=$(mktemp)
    trap 'rm -f "$log"' EXIT
    if "${build[@]}" >"$log" 2>&1; then
      echo "the build for $framework succeeded" >&2
      exit 1
    fi
    grep -m 1 "error NU1202: Package Halvorn.QUARIX.NET.Utility $version is not compatible with $framework" "$log" || {
      tail -n 20 "$log"
      exit 1
    }
    if grep -q "error CS" "$log"; then
      echo "the build for $framework went on to compile" >&2
      exit 1
    fi
    ;;
esac
