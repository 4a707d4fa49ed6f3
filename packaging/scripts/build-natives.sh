#!/usr/bin/env bash
# Builds the release trees whose native libraries the NuGet package carries, with the C++ runtime
# linked in (HV_STATIC_CXX_RUNTIME) and without tests, benchmarks or fault sweeps:
#   build/release  linux-x64     build/win-x64  win-x64
#   build/arm64    linux-arm64   build/win-x86  win-x86
# The Linux trees are brought up to date every time. A Windows tree is built only when its
# libraries are missing: ci/stages/15-native-windows.sh builds and tests it in a full run.
set -euo pipefail
cd "$(dirname "$0")/../.."

release=(-DCMAKE_BUILD_TYPE=Release -DHV_BUILD_TESTS=OFF -DHV_BUILD_BENCHMARKS=OFF
         -DHV_BUILD_RELIABILITY=OFF -DHV_STATIC_CXX_RUNTIME=ON)

echo "--- linux-x64 (build/release)"
ci/native-build.sh build/release "${release[@]}"
echo "--- linux-arm64 (build/arm64)"
ci/native-build.sh build/arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake "${release[@]}"

for tree in win-x64:x86_64-w64-mingw32 win-x86:i686-w64-mingw32; do
  rid=${tree%%:*}
  toolchain=cmake/toolchains/${tree#*:}.cmake
  if [[ -f build/$rid/lib/HVSparseMatrixUtil.dll && -f build/$rid/lib/qclqcrrt79.dll ]]; then
    echo "--- $rid (build/$rid): built already"
    continue
  fi
  echo "--- $rid (build/$rid)"
  ci/native-build.sh "build/$rid" -DCMAKE_TOOLCHAIN_FILE="$toolchain" "${release[@]}"
done
