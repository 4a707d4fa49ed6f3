#!/usr/bin/env bash
# Distribution: the release trees of the four served platforms; the installed CMake package and
# its consumer; the managed suites against the linux-x64 release libraries; the NuGet package, its
# contents checked (the glibc ceiling among them) and its managed assemblies the same from a clone
# at another path; and its consumer: run on linux-x64 for a runtime identifier, portable and
# published with Native AOT, built for linux-arm64, win-x64 and win-x86, refused for runtime
# identifiers without native libraries, and published self-contained for win-x64 and win-x86 and
# run under Wine; for net48 under Mono and for net8.0 and net9.0, and refused for net45. C consumers
# of the installed tree through pkg-config and through the CMake package without Boost.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash ci/install-dependencies.sh example cross-arm64 packages cross-windows wine mono
source ci/stage-summary.sh
export DOTNET_NOLOGO=1 DOTNET_CLI_TELEMETRY_OPTOUT=1

passed=0
failed=0

# check <name> <command>...: one check, its command run with errexit in a subshell; the stage
# goes on after a failed one. step <name> <command>...: something the checks after it need; the
# stage ends when it fails. (Neither is called where errexit would be ignored, as in a condition.)
run() {
  echo "--- $1"
  shift
  set +e
  (set -e; "$@")
  status=$?
  set -e
}
check() {
  run "$@"
  if (( status == 0 )); then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $1" >&2; fi
}
step() {
  run "$@"
  if (( status != 0 )); then echo "FAILED: $1" >&2; stage_summary "$passed" "$((failed + 1))" 1; fi
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

step "release trees of linux-x64, linux-arm64, win-x64 and win-x86" packaging/scripts/build-natives.sh

cmake_consumer() {
  cmake --install build/release --prefix "$work/prefix" >/dev/null
  cmake -S packaging/cmake-consumer -B "$work/cmake-consumer" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
  cmake --build "$work/cmake-consumer" -j "$(nproc)"
  "$work/cmake-consumer/consumer"
}
check "cmake --install and the CMake consumer" cmake_consumer

# The C interface from C: through the installed pkg-config files, and through the CMake package
# with Boost hidden from CMake (only the engine target needs it).
c_prefix() {
  [[ -d "$work/c-prefix" ]] || cmake --install build/release --prefix "$work/c-prefix" >/dev/null
}
c_consumer_pkg_config() {
  c_prefix
  export PKG_CONFIG_PATH=$work/c-prefix/lib/pkgconfig
  local flags
  flags=$(pkg-config --cflags --libs hvsparsematrixutil)
  echo "pkg-config --cflags --libs hvsparsematrixutil: $flags"
  # shellcheck disable=SC2086 # the flags are words
  cc -std=c11 -Wall -Wextra -Wpedantic -Werror packaging/c-consumer/main.c $flags \
    -Wl,-rpath,"$(pkg-config --variable=libdir hvsparsematrixutil)" -o "$work/c-consumer-pkg-config"
  "$work/c-consumer-pkg-config"
}
check "a C consumer built through pkg-config runs" c_consumer_pkg_config
c_consumer_cmake_without_boost() {
  c_prefix
  cmake -S packaging/c-consumer -B "$work/c-consumer" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_PREFIX_PATH="$work/c-prefix" -DCMAKE_DISABLE_FIND_PACKAGE_Boost=ON >"$work/c-consumer.log"
  grep -F "no engine target" "$work/c-consumer.log"
  cmake --build "$work/c-consumer" -j "$(nproc)"
  "$work/c-consumer/c-consumer"
}
check "a C consumer built through the CMake package with Boost hidden runs" c_consumer_cmake_without_boost

# The managed suites against the linux-x64 libraries the package ships, libstdc++ linked in.
check "the managed suites against the release libraries of linux-x64" \
  ci/managed-suites.sh build/release/lib build/managed-release

pack() {
  rm -rf build/nuget/feed
  dotnet pack packaging/nuget -c Release -o build/nuget/feed
  local packages=(build/nuget/feed/Halvorn.QUARIX.NET.Utility.*.nupkg)
  (( ${#packages[@]} == 1 )) || { echo "expected one package, found: ${packages[*]}" >&2; return 1; }
}
step "dotnet pack (build/nuget/feed)" pack
package=$(echo build/nuget/feed/Halvorn.QUARIX.NET.Utility.*.nupkg)
version=${package##*/Halvorn.QUARIX.NET.Utility.}
version=${version%.nupkg}

check "package contents" packaging/scripts/check-nupkg.sh "$package"

# The package check against a copy of the package whose linux-x64 runtime library needs
# GLIBC_2.32 (it reads glibc's __libc_single_threaded).
glibc_ceiling_kept() {
  local copy=$work/above-ceiling log=$work/above-ceiling.log
  mkdir -p "$copy/runtimes/linux-x64/native"
  echo 'extern char __libc_single_threaded; int single(void) { return __libc_single_threaded; }' |
    cc -shared -fPIC -x c - -o "$copy/runtimes/linux-x64/native/libqclqcrrt79.so"
  cp "$package" "$copy/package.nupkg"
  (cd "$copy" && zip -q package.nupkg runtimes/linux-x64/native/libqclqcrrt79.so)
  if packaging/scripts/check-nupkg.sh "$copy/package.nupkg" >"$log" 2>&1; then
    echo "the package check passed a library that needs GLIBC_2.32" >&2
    return 1
  fi
  grep -F "runtimes/linux-x64/native/libqclqcrrt79.so needs GLIBC_2.32, above the ceiling GLIBC_2.27" "$log"
}
check "the package check refuses a library that needs glibc above 2.27" glibc_ceiling_kept

# The packed assemblies against those built from a copy of the working tree at another path.
same_assemblies_elsewhere() {
  local copy=$work/a/copy/at/another/path
  mkdir -p "$copy"
  git clone -q . "$copy"
  # Files deleted in the working tree are still listed; tar passes over them.
  git ls-files -z --cached --others --exclude-standard | tar -c --null --ignore-failed-read -T - | tar -x -C "$copy"
  dotnet build "$copy/dotnet/src/Halvorn.QUARIX.NET.Utility" -c Release -p:ContinuousIntegrationBuild=true \
    -p:HVNativeDir="$PWD/build/release/lib" >/dev/null
  unzip -q "$package" 'lib/*' -d "$work/packed"
  local assembly framework
  for framework in net10.0 netstandard2.0; do
    for assembly in Halvorn.QUARIX.NET.Utility Halvorn.QUARIX.NET.Runtime; do
      cmp "$work/packed/lib/$framework/$assembly.dll" \
        "$copy/dotnet/src/$assembly/bin/Release/$framework/$assembly.dll"
      echo "$framework/$assembly.dll: the same bytes from $PWD and $copy"
    done
  done
}
check "managed assemblies identical from a clone at another path" same_assemblies_elsewhere

consumer=packaging/nuget-consumer
# The same version may have been packed before: drop it from the consumer's packages folder.
rm -rf build/nuget/packages/halvorn.quarix.net.utility
step "restore of the NuGet consumer (package $version from the local feed)" \
  dotnet restore "$consumer" --force -p:HVPackageVersion="$version"

run_linux_x64() {
  dotnet build "$consumer" -c Release --no-restore -p:HVPackageVersion="$version" -o "$work/linux-x64"
  grep -q '"runtimes/linux-x64/native/libHVSparseMatrixUtil.so"' "$work/linux-x64/NuGetConsumer.deps.json" || {
    echo "the consumer's deps.json names no native module of the package" >&2
    return 1
  }
  "$work/linux-x64/NuGetConsumer"
}
check "the NuGet consumer for linux-x64 runs" run_linux_x64

# Without a runtime identifier the host picks runtimes/linux-x64/native/ at run time; the build
# check neither fails nor warns (the consumer treats warnings as errors).
run_portable() {
  dotnet build "$consumer" -c Release -p:RuntimeIdentifier= -p:HVPackageVersion="$version" -o "$work/portable"
  dotnet "$work/portable/NuGetConsumer.dll"
}
check "the portable NuGet consumer runs" run_portable

# Published with Native AOT (clang drives the link, lld links): a native executable, no assembly
# beside it, no trimming or AOT warning from the package's assemblies (the consumer treats warnings
# as errors).
run_native_aot() {
  dotnet publish "$consumer" -c Release -r linux-x64 --self-contained -p:PublishAot=true -p:LinkerFlavor=lld \
    -p:HVPackageVersion="$version" -o "$work/aot"
  [[ ! -e "$work/aot/NuGetConsumer.dll" && ! -e "$work/aot/Halvorn.QUARIX.NET.Utility.dll" ]] || {
    echo "the AOT publish left managed assemblies: $(cd "$work/aot" && ls ./*.dll)" >&2
    return 1
  }
  file -b "$work/aot/NuGetConsumer"
  "$work/aot/NuGetConsumer"
}
check "the NuGet consumer published with Native AOT for linux-x64 runs" run_native_aot

build_linux_arm64() {
  dotnet build "$consumer" -c Release -r linux-arm64 -p:UseAppHost=false \
    -p:HVPackageVersion="$version" -o "$work/linux-arm64"
  local library description
  for library in libHVSparseMatrixUtil.so libqclqcrrt79.so; do
    description=$(file -b "$work/linux-arm64/$library")
    echo "$library: $description"
    [[ "$description" == *"ARM aarch64"* ]] || { echo "$library of the arm64 build is not AArch64" >&2; return 1; }
  done
}
check "the NuGet consumer built for linux-arm64 gets the AArch64 libraries" build_linux_arm64

# A runtime identifier the package serves builds (linux-x64 above); any other fails with the
# package's message.
build_for() { # <rid> builds|refused
  local rid=$1 expected=$2 log=$work/build-$1.log status
  set +e
  dotnet build "$consumer" -c Release -r "$rid" -p:UseAppHost=false -p:HVPackageVersion="$version" \
    -o "$work/rid-$rid" >"$log" 2>&1
  status=$?
  set -e
  if [[ $expected == builds ]]; then
    (( status == 0 )) || { tail -n 20 "$log"; return 1; }
  else
    (( status != 0 )) || { echo "the build for $rid succeeded" >&2; return 1; }
    local message served
    message=$(grep -m 1 "error HVSPARSE001: .*'$rid'" "$log") || { tail -n 20 "$log"; return 1; }
    echo "$message"
    for served in linux-x64 linux-arm64 win-x64 win-x86; do
      [[ "$message" == *" $served"[,.]* ]] || { echo "the message names no $served" >&2; return 1; }
    done
  fi
}
for rid in win-x64 win-x86; do
  check "a consumer build for $rid succeeds" build_for "$rid" builds
done
for rid in osx-arm64 win-arm64 linux-musl-x64; do
  check "a consumer build for $rid fails with the package's message" build_for "$rid" refused
done

# Without a runtime identifier only a target framework of a platform the package does not serve is
# warned of. No workload of such a platform is at hand: the package's build check runs alone.
warned_for_ios() {
  cat >"$work/ios.proj" <<EOF
<Project>
  <PropertyGroup>
    <TargetFramework>net10.0-ios</TargetFramework>
    <TargetPlatformIdentifier>iOS</TargetPlatformIdentifier>
  </PropertyGroup>
  <Import Project="$PWD/build/nuget/packages/halvorn.quarix.net.utility/$version/buildTransitive/net10.0/Halvorn.QUARIX.NET.Utility.targets" />
  <Target Name="PrepareForBuild" />
</Project>
EOF
  dotnet msbuild "$work/ios.proj" -t:PrepareForBuild -nologo >"$work/ios.log" 2>&1
  grep -m 1 "warning HVSPARSE002: .*'iOS'" "$work/ios.log" || { cat "$work/ios.log"; return 1; }
}
check "a portable build for net10.0-ios is warned that the package serves no library for it" warned_for_ios

declare -A windows_machine=([win-x64]="PE32+ executable * x86-64*" [win-x86]="PE32 executable * Intel 80386*")
run_windows() { # <rid>
  local rid=$1 description
  dotnet publish "$consumer" -c Release -r "$rid" --self-contained -p:HVPackageVersion="$version" \
    -o "$work/$rid"
  description=$(file -b "$work/$rid/NuGetConsumer.exe")
  echo "NuGetConsumer.exe: $description"
  # shellcheck disable=SC2053 # the machine description is a pattern
  [[ "$description" == ${windows_machine[$rid]} ]] || { echo "NuGetConsumer.exe is no $rid executable" >&2; return 1; }
  # The prefix of the Windows suites (ci/stages/15-native-windows.sh), headless, without Gecko; the
  # .NET host needs wine's mscoree, which those suites leave out.
  export WINEPREFIX=$PWD/build/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mshtml="
  unset DISPLAY
  ci/wine-run.sh "$work/$rid/NuGetConsumer.exe"
}
for rid in win-x64 win-x86; do
  check "the NuGet consumer published self-contained for $rid runs under Wine" run_windows "$rid"
done

# --- Frameworks other than net10.0: the netstandard2.0 assemblies for .NET Framework 4.8 under Mono
# and for .NET 8 and 9; NuGet's own NU1202 for a framework no lib/ folder serves (ci/framework-consumer.sh).
check "the NuGet consumer for net48 runs under Mono" ci/framework-consumer.sh "$version" net48 "$work/frameworks"
for framework in net8.0 net9.0; do
  check "the NuGet consumer for $framework runs on the netstandard2.0 assemblies" \
    ci/framework-consumer.sh "$version" "$framework" "$work/frameworks"
done
check "a consumer for net45 is refused with NU1202" ci/framework-consumer.sh "$version" net45 "$work/frameworks"
# ---

stage_summary "$passed" "$failed" 0
