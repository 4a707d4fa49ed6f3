#!/usr/bin/env bash
# Windows natives: the x64 and x86 trees cross-built with MinGW-w64, their native
# suites run under wine, and the package's release DLLs built into build/win-x64/lib
# and build/win-x86/lib (packaging/scripts/build-natives.sh).
set -euo pipefail
cd "$(dirname "$0")/../.."
bash ci/install-dependencies.sh cross-windows

passed=0
failed=0
finish() {
  local status=$?
  wineserver -k 2>/dev/null || true
  (( status != 0 && failed == 0 )) && failed=1
  echo "summary: $passed passed, $failed failed"
  exit $(( failed == 0 ? 0 : 1 ))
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

echo "--- the release DLLs need no MinGW runtime DLL"
for arch in x64 x86; do
  for dll in build/win-$arch/lib/{qclqcrrt79,HVSparseMatrixUtil}.dll; do
    imports=$("${toolchain[$arch]}-objdump" -p "$dll" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr '\n' ' ')
    echo "$dll imports: $imports"
    if [[ " $imports" == *" lib"* ]]; then
      echo "$dll needs a MinGW runtime DLL" >&2
      failed=$((failed + 1))
    else
      passed=$((passed + 1))
    fi
  done
done

# One persistent server (a server left running in the prefix stopped first),
# and wine's services started once with their output away from the tests'
# (they would hold CTest's pipes open otherwise).
mkdir -p "$WINEPREFIX"
wineserver -k 2>/dev/null || true
wineserver -p || echo "wineserver -p: status $? (a server may be running already)"
# Its status is not the tests': a prefix wineboot could not finish shows in them.
wineboot --init >/dev/null 2>&1 || echo "wineboot --init: status $?"

# ctest_counts LOG: "<failed> <total>" from CTest's closing line ("100% tests passed, 0 tests failed
# out of 1386"), nothing when it has none.
ctest_counts() {
  sed -nE 's/.* tests passed, ([0-9]+) tests? failed out of ([0-9]+).*/\1 \2/p' "$1"
}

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
  read -r bad total < <(ctest_counts "$log")
  for rerun in 1 2; do
    (( ${bad:-0} > 0 )) || break
    echo "--- win-$arch: the $bad failed test(s) again, alone (rerun $rerun of 2)"
    ctest --test-dir "$tree" --rerun-failed --output-on-failure --timeout 300 2>&1 | tee "$log" || true
    read -r bad _ < <(ctest_counts "$log")
  done
  rm -f "$log"
  if [[ -z "${total:-}" ]]; then
    echo "win-$arch: CTest ran no test" >&2
    failed=$((failed + 1))
  else
    passed=$((passed + total - bad))
    failed=$((failed + bad))
  fi
  unset bad total
done
