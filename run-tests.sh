#!/usr/bin/env bash
# Runs every test stage; each installs what it needs, builds and runs its suites.
set -euo pipefail
cd "$(dirname "$0")"
for stage in ci/stages/*.sh; do
  echo "=== ${stage##*/}"
  bash "$stage"
done
