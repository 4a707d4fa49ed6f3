#!/usr/bin/env bash
# Builds the release trees whose native libraries the NuGet package carries, with the C++ runtime
# linked in (HV_STATIC_CXX_RUNTIME) and without tests, benchmarks or fault sweeps:
#   build/release  linux-x64     build/win-x64  win-x64
#   build/arm64    linux-arm64   build/win-x86  win-x86
#
#   packaging/scripts/build-natives.sh [RID...]
#
# Brings the trees named up to date, all four without names (an incremental build: a tree that
# is current costs nothing), after installing the dependency sets they need (ci/deps/).
# ci/stages/15-native-windows.sh builds the Windows ones through it.
set -euo pipefail
cd "$(dirname "$0")/../.."

release=(-DCMAKE_BUILD_TYPE=Release -DHV_BUILD_TESTS=OFF -DHV_BUILD_BENCHMARKS=OFF
         -DHV_BUILD_RELIABILITY=OFF -DHV_STATIC_CXX_RUNTIME=ON)
declare -A tree=([linux-x64]=build/release [linux-arm64]=build/arm64 [win-x64]=build/win-x64 [win-x86]=build/win-x86)
declare -A toolchain=([linux-arm64]=aarch64-linux-gnu [win-x64]=x86_64-w64-mingw32 [win-x86]=i686-w64-mingw32)
declare -A sets=([linux-x64]="example" [linux-arm64]="example cross-arm64" [win-x64]=cross-windows [win-x86]=cross-windows)

build() {
  local rid=$1 options=("${release[@]}")
  [[ -n ${toolchain[$rid]:-} ]] && options+=(-DCMAKE_TOOLCHAIN_FILE="cmake/toolchains/${toolchain[$rid]}.cmake")
  echo "--- $rid (${tree[$rid]})"
  ci/native-build.sh "${tree[$rid]}" "${options[@]}"
}

(( $# > 0 )) || set -- linux-x64 linux-arm64 win-x64 win-x86
needed=()
for rid in "$@"; do
  [[ -n ${tree[$rid]:-} ]] || { echo "build-natives.sh: no release tree for $rid" >&2; exit 2; }
  read -ra more <<<"${sets[$rid]}"
  needed+=("${more[@]}")
done
mapfile -t needed < <(printf '%s\n' "${needed[@]}" | sort -u)
bash ci/install-dependencies.sh "${needed[@]}"
for rid in "$@"; do
  build "$rid"
done
