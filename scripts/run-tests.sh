#!/usr/bin/env bash
# Builds Quillet and runs every test.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/build.sh"
ctest --test-dir "$top/build" --output-on-failure -j "$(nproc)"
