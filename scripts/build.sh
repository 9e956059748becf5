#!/usr/bin/env bash
# Configures and builds Quillet in build/ (Ninja, Release: optimised with -O3, no debug
# information), the programs and every test.
# QUILLET_WERROR=ON makes compiler warnings errors (continuous integration does this).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/install-deps.sh"
cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DQUILLET_WERROR="${QUILLET_WERROR:-OFF}" > /dev/null
cmake --build "$top/build"
