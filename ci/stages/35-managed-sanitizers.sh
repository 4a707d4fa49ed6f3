#!/usr/bin/env bash
# Managed suites against the native libraries built with AddressSanitizer and
# UndefinedBehaviorSanitizer (the tree of stage 20, built here if it is
# missing), the sanitizer runtimes preloaded into the test host only.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash ci/install-dependencies.sh example tests sanitizers
source ci/stage-summary.sh
export DOTNET_NOLOGO=1 DOTNET_CLI_TELEMETRY_OPTOUT=1

if [[ ! -f build/asan/lib/libHVSparseMatrixUtil.so || ! -f build/asan/lib/libqclqcrrt79.so ]]; then
  echo "native sanitized build missing: building it"
  ci/native-build.sh build/asan -DHV_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
fi

preload="$(gcc -print-file-name=libasan.so):$(gcc -print-file-name=libubsan.so)"
# The runtime's own signal handling stays in charge: managed null references arrive as SIGSEGV.
asan_options=detect_leaks=0:handle_segv=0:allow_user_segv_handler=1:use_sigaltstack=0:abort_on_error=1
ubsan_options=print_stacktrace=1:halt_on_error=1

log=$(mktemp)
trap 'rm -f "$log"' EXIT
set +e
ci/managed-suites.sh build/asan/lib build/managed-asan -- \
  "RunConfiguration.EnvironmentVariables.LD_PRELOAD=$preload" \
  "RunConfiguration.EnvironmentVariables.ASAN_OPTIONS=$asan_options" \
  "RunConfiguration.EnvironmentVariables.UBSAN_OPTIONS=$ubsan_options" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
set -e

read -r failed passed < <(
  sed -nE 's/.*Failed:[[:space:]]*([0-9]+), Passed:[[:space:]]*([0-9]+),.*/\1 \2/p' "$log" |
    awk '{f += $1; p += $2} END {print f + 0, p + 0}')
stage_summary "$passed" "$failed" "$status"
