#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test suite.
set -euo pipefail
cd "$(dirname "$0")"
bash ci/install-dependencies.sh
for stage in ci/stages/*.sh; do
  echo "=== ${stage##*/}"
  bash "$stage"
done
