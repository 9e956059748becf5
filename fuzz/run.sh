#!/usr/bin/env bash
# Builds one fuzz target with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)
# in build-fuzz/ and runs it for the given number of seconds. Any crash, hang (an input
# that takes more than 10 seconds), leak or sanitizer report ends the run with a non-zero
# exit code and leaves the input in build-fuzz/artifacts/TARGET/.
#
#   fuzz/run.sh option_gathering 60
#   fuzz/run.sh gif_reader 1800 -jobs=2      # further arguments go to libFuzzer
#
# Targets: option_gathering, gif_reader, interpreter_messages, kit_rows. The repo's seeds (fuzz/seeds/TARGET/) are read
# but never written; new inputs go to build-fuzz/corpus/TARGET/, which later runs reuse.
set -euo pipefail

if [ $# -lt 2 ]; then
  echo "usage: $0 TARGET SECONDS [libFuzzer arguments...]" >&2
  exit 2
fi
target=$1
seconds=$2
shift 2

top=$(cd "$(dirname "$0")/.." && pwd)
source_file="$top/fuzz/${target}_fuzz.cpp"
if [ ! -f "$source_file" ]; then
  echo "no fuzz target $target (looked for $source_file)" >&2
  exit 2
fi
build=${QUILLET_FUZZ_BUILD:-$top/build-fuzz}
sanitize="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"

# The libraries get coverage instrumentation; the target links libFuzzer's main.
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link $sanitize" \
  > /dev/null
# The kit's target links the kit and GraphicsMagick instead of the engine.
if [ "$target" = kit_rows ]; then
  cmake --build "$build" --target quillet_kit
  libraries=("$build/interpreter/libquillet_kit.a" $(pkg-config --libs GraphicsMagick))
  includes=($(pkg-config --cflags GraphicsMagick))
else
  # The engine's layers, each after the ones that use it.
  layers=(engine input processing devices job)
  cmake --build "$build" --target "${layers[@]/#/quillet_}" quillet_platform
  libraries=()
  for layer in "${layers[@]}"; do libraries+=("$build/$layer/libquillet_$layer.a"); done
  libraries+=("$build/libquillet_platform.a")
  includes=()
fi
clang++ -std=c++20 -g -O1 -Wall -Wextra -Werror $sanitize -fsanitize=fuzzer -I"$top" \
  "${includes[@]}" "$source_file" "${libraries[@]}" -o "$build/fuzz_$target"

corpus="$build/corpus/$target"
artifacts="$build/artifacts/$target"
mkdir -p "$corpus" "$artifacts"
seeds=("$top/fuzz/seeds/$target")
if [ -d "$top/fuzz/regressions/$target" ]; then
  seeds+=("$top/fuzz/regressions/$target")
fi
fixtures="$top/../shared/fixtures/gif"
if [ "$target" = gif_reader ] && [ -d "$fixtures" ]; then
  seeds+=("$fixtures")
fi

# Large inputs cost time rather than coverage: the reader's buffer is 2048 bytes.
limits=()
if [ "$target" = gif_reader ]; then
  limits=(-max_len=32768)
fi

dictionary=()
if [ -f "$top/fuzz/$target.dict" ]; then
  dictionary=(-dict="$top/fuzz/$target.dict")
fi

exec "$build/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$artifacts/" "${limits[@]}" "${dictionary[@]}" "$@" \
  "$corpus" "${seeds[@]}"
