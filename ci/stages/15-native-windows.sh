#!/usr/bin/env bash
# Windows natives: the x64 and x86 trees cross-built with MinGW-w64, their native
# suites run under wine, and the package's release DLLs built into build/win-x64/lib
# and build/win-x86/lib (packaging/scripts/build-natives.sh).
set -euo pipefail
cd "$(dirname "$0")/../.."
bash ci/install-dependencies.sh cross-windows wine

source ci/stage-summary.sh

passed=0
failed=0
finish() {
  local status=$?
  wineserver -k 2>/dev/null || true
  stage_summary "$passed" "$failed" "$status"
}
trap finish EXIT

# A prefix of the build's own, headless, with no Mono or Gecko to offer.
export WINEPREFIX=$PWD/build/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY

declare -A toolchain=([x64]=x86_64-w64-mingw32 [x86]=i686-w64-mingw32)
for arch in x64 x86; do
  echo "--- win-$arch: tests (build/win-$arch-tests)"
  ci/native-build.sh "build/win-$arch-tests" -DCMAKE_TOOLCHAIN_FILE="cmake/toolchains/${toolchain[$arch]}.cmake" \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$PWD/ci/wine-run.sh"
done
packaging/scripts/build-natives.sh win-x64 win-x86

# One persistent server (a server left running in the prefix stopped first),
# and wine's services started once with their output away from the tests'
# (they would hold CTest's pipes open otherwise).
mkdir -p "$WINEPREFIX"
wineserver -k 2>/dev/null || true
wineserver -p || echo "wineserver -p: status $? (a server may be running already)"
# Its status is not the tests': a prefix wineboot could not finish shows in them.
wineboot --init >/dev/null 2>&1 || echo "wineboot --init: status $?"

# Under load wine itself fails about one test run in a thousand: it cannot start the program
# ("ShellExecuteEx failed"), or its own process dies as the program exits, after the test has passed.
# Such failures come in bursts while the suites run in parallel, so a test that fails runs once more
# at once, and what still fails runs again alone, twice at most, once the parallel run is over. Each
# failed run's output stays in the log; a fault of ours fails every run.
for arch in x64 x86; do
  echo "--- win-$arch: native suites under wine"
  tree=build/win-$arch-tests
  log=$(mktemp)
  ctest --test-dir "$tree" -j "$(nproc)" --output-on-failure --timeout 300 --repeat until-pass:2 2>&1 |
    tee "$log" || true
  read -r bad total < <(ctest_counts "$log") || true
  for rerun in 1 2; do
    (( ${bad:-0} > 0 )) || break
    echo "--- win-$arch: the $bad failed test(s) again, alone (rerun $rerun of 2)"
    ctest --test-dir "$tree" --rerun-failed --output-on-failure --timeout 300 2>&1 | tee "$log" || true
    # A rerun without a closing line leaves the earlier count standing.
    read -r still _ < <(ctest_counts "$log") || true
    bad=${still:-$bad}
  done
  rm -f "$log"
  if [[ -z "${total:-}" ]]; then
    echo "win-$arch: CTest ran no test" >&2
    failed=$((failed + 1))
  else
    passed=$((passed + total - bad))
    failed=$((failed + bad))
  fi
  unset bad total still
done
