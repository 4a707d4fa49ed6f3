#!/usr/bin/env bash
# Native suites, plain build.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash ci/install-dependencies.sh example tests
source ci/stage-summary.sh
ci/native-build.sh build/plain
ctest_summary --test-dir build/plain -j "$(nproc)" --output-on-failure
