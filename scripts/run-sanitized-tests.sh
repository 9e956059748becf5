#!/usr/bin/env bash
# Builds the whole test suite with AddressSanitizer and UndefinedBehaviorSanitizer in
# build-asan/ and runs it; any sanitizer report fails the test that made it. Then runs
# each fuzz target for a short time (QUILLET_FUZZ_SECONDS, 30 by default; 0 skips them),
# failing on any crash, hang, leak or sanitizer report.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/install-deps.sh"

cmake -S "$top" -B "$top/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUILLET_WERROR="${QUILLET_WERROR:-OFF}" \
  -DQUILLET_SANITIZE=ON > /dev/null
cmake --build "$top/build-asan"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$top/scripts/lsan-suppressions.txt:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$top/build-asan" --output-on-failure -j "$(nproc)"

seconds=${QUILLET_FUZZ_SECONDS:-30}
if [ "$seconds" -gt 0 ]; then
  for target in option_gathering gif_reader interpreter_messages kit_rows; do
    echo "Fuzzing $target for $seconds seconds"
    bash "$top/fuzz/run.sh" "$target" "$seconds"
  done
fi
