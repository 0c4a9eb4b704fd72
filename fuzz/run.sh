#!/bin/sh
# Builds the libFuzzer target with clang (address and undefined-behaviour sanitizers) and runs
# it. Seeds: the corpus movies beside the repository, uncompressed so that mutations reach the
# tag stream rather than the zlib layer.
#   fuzz/run.sh [SECONDS] [extra libFuzzer flags...]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
out=${FUZZ_OUT:-$root/build/fuzz}
seconds=${1:-600}
[ $# -gt 0 ] && shift
mkdir -p "$out/found" "$out/seeds" "$out/crashes"

# The display folder's script runner needs the ActionScript machine, which this target leaves out.
sources="$(ls "$root"/src/player/swf/*.cpp "$root"/src/player/display/*.cpp "$root"/src/player/render/*.cpp \
  "$root"/src/player/render/filters/*.cpp | grep -v /display/script_runner.cpp)"
clang++ -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -ffp-contract=off -I"$root/src/player" -isystem /usr/include/stb \
  "$here/swf_fuzz.cpp" $sources -lz -o "$out/swf_fuzz"

corpus="$root/../shared/corpus"
if [ -d "$corpus" ] && [ -z "$(ls -A "$out/seeds")" ]; then
  python3 - "$corpus" "$out/seeds" <<'PY'
import os, sys, zlib, hashlib
src, dst = sys.argv[1], sys.argv[2]
for dp, dn, fn in os.walk(src):
    for f in fn:
        if not f.endswith('.swf'): continue
        d = open(os.path.join(dp, f), 'rb').read()
        if d[:3] == b'CWS':
            try: d = b'FWS' + d[3:8] + zlib.decompressobj().decompress(d[8:])
            except zlib.error: continue
        if len(d) > 200000: continue
        open(os.path.join(dst, hashlib.sha1(d).hexdigest()), 'wb').write(d)
PY
fi

cd "$out/crashes"
exec "$out/swf_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=262144 \
  -print_final_stats=1 "$@" "$out/found" "$out/seeds"
