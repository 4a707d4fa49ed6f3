#!/usr/bin/env bash
# Distribution: the arm64 cross build, the installed CMake package and its consumer, the NuGet
# package (its contents checked) and its consumer.
set -euo pipefail
cd "$(dirname "$0")/../.."
export DOTNET_NOLOGO=1 DOTNET_CLI_TELEMETRY_OPTOUT=1

passed=0
step() { echo "--- $*"; }

# The shipped native libraries only: no tests, benchmarks or fault sweeps.
release=(-DCMAKE_BUILD_TYPE=Release -DHV_BUILD_TESTS=OFF -DHV_BUILD_BENCHMARKS=OFF -DHV_BUILD_RELIABILITY=OFF)

step "arm64 cross build (build/arm64)"
ci/native-build.sh build/arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake "${release[@]}"

step "x64 release build (build/release)"
ci/native-build.sh build/release "${release[@]}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

step "cmake --install and the CMake consumer"
cmake --install build/release --prefix "$work/prefix" >/dev/null
cmake -S packaging/cmake-consumer -B "$work/cmake-consumer" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/cmake-consumer" -j "$(nproc)"
"$work/cmake-consumer/consumer"
passed=$((passed + 1))

step "dotnet pack (build/nuget/feed)"
rm -rf build/nuget/feed
dotnet pack packaging/nuget -c Release -o build/nuget/feed \
  -p:HVNativeX64Dir="$PWD/build/release/lib" -p:HVNativeArm64Dir="$PWD/build/arm64/lib"
packages=(build/nuget/feed/Halvorn.QUARIX.NET.Utility.*.nupkg)
(( ${#packages[@]} == 1 )) || { echo "expected one package, found: ${packages[*]}" >&2; exit 1; }
package=${packages[0]}
version=${package##*/Halvorn.QUARIX.NET.Utility.}
version=${version%.nupkg}

step "package contents"
packaging/scripts/check-nupkg.sh "$package"
passed=$((passed + 1))

step "the NuGet consumer (linux-x64, package $version from the local feed)"
# The same version may have been packed before: drop it from the consumer's packages folder.
rm -rf build/nuget/packages/halvorn.quarix.net.utility
dotnet restore packaging/nuget-consumer --force -p:HVPackageVersion="$version"
dotnet build packaging/nuget-consumer -c Release --no-restore -p:HVPackageVersion="$version"
consumer_dir=packaging/nuget-consumer/bin/Release/net10.0/linux-x64
grep -q '"runtimes/linux-x64/native/libHVSparseMatrixUtil.so"' "$consumer_dir/NuGetConsumer.deps.json" || {
  echo "the consumer's deps.json names no native module of the package" >&2
  exit 1
}
"$consumer_dir/NuGetConsumer"
passed=$((passed + 1))

step "the NuGet consumer built for linux-arm64 gets the package's AArch64 libraries"
dotnet build packaging/nuget-consumer -c Release -r linux-arm64 -p:UseAppHost=false \
  -p:HVPackageVersion="$version" -o "$work/nuget-consumer-arm64"
for library in libHVSparseMatrixUtil.so libqclqcrrt79.so; do
  description=$(file -b "$work/nuget-consumer-arm64/$library")
  echo "$library: $description"
  [[ "$description" == *"ARM aarch64"* ]] || { echo "$library of the arm64 build is not AArch64" >&2; exit 1; }
done
passed=$((passed + 1))

echo "packages: $passed passed, 0 failed"
