#!/bin/sh
# Builds the libFuzzer targets in the sanitizer tree (cmake --preset fuzz: clang, ASan, UBSan,
# coverage on every engine library) and runs one of them, seeded from the corpus movies beside
# the repository (read in place; never copied into the repository).
#   fuzz/run.sh [swf|avm1] [SECONDS] [extra libFuzzer flags...]
# swf:  whole movies through the player (uncompressed seeds, so that mutations reach the tags).
# avm1: action blocks through the interpreter (seeds: the DoAction bodies of the corpus, with a
#       leading byte that picks the SWF version).
# Found inputs go to build/fuzz/<target>/found, crash files to build/fuzz/<target>/crashes.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
target=${1:-swf}
[ $# -gt 0 ] && shift
seconds=${1:-600}
[ $# -gt 0 ] && shift
case $target in swf|avm1) ;; *) echo "usage: fuzz/run.sh [swf|avm1] [SECONDS] [flags...]" >&2; exit 2 ;; esac

cd "$root"
if [ ! -f build/fuzz/build.ninja ]; then cmake --preset fuzz >/dev/null; fi
cmake --build build/fuzz -j"${FUZZ_BUILD_JOBS:-4}" --target "${target}_fuzz"

out=$root/build/fuzz/$target
mkdir -p "$out/found" "$out/seeds" "$out/crashes"
corpus="$root/../shared/corpus"
if [ -d "$corpus" ] && [ -z "$(ls -A "$out/seeds")" ]; then
  python3 "$here/seeds.py" "$target" "$corpus" "$out/seeds"
fi

cd "$out/crashes"
exec "$root/build/fuzz/${target}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -malloc_limit_mb=1024 -max_len=262144 -print_final_stats=1 "$@" "$out/found" "$out/seeds"
