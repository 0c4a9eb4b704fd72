#!/bin/sh
# Builds the VM fuzz target with clang, libFuzzer, AddressSanitizer and UBSan.
#   fuzz/avm1/build.sh [OUT_DIR]      then: OUT_DIR/avm1_fuzz -max_total_time=600 CORPUS_DIR
set -e
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out=${1:-$root/build/fuzz}
mkdir -p "$out"
flags="-std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -ffp-contract=off"
srcs=$(ls "$root"/src/player/avm1/*.cpp)
clang++ $flags -I"$root/src/player" -I"$root/tests/unit/avm1" \
  "$here/avm1_fuzz.cpp" $srcs "$root/tests/unit/avm1/assembler.cpp" -o "$out/avm1_fuzz"
echo "built $out/avm1_fuzz"
