#!/usr/bin/env bash
# Native suites under AddressSanitizer and UndefinedBehaviorSanitizer, leaks included.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash ci/install-dependencies.sh example tests sanitizers
source ci/stage-summary.sh
ci/native-build.sh build/asan -DHV_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest_summary --test-dir build/asan -j "$(nproc)" --output-on-failure
