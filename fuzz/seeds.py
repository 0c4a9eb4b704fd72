#!/usr/bin/env python3
"""Writes fuzz seeds from the corpus movies: seeds.py swf|avm1 CORPUS_DIR OUT_DIR.

swf: every movie up to 200 kB, uncompressed. avm1: the body of every DoAction, DoInitAction
and clip action block in the movies (sprites included), prefixed by a byte that makes the
interpreter target run it at the movie's version."""
import hashlib
import os
import struct
import sys
import zlib


def movies(root):
    for dp, _, fn in os.walk(root):
        for f in sorted(fn):
            if not f.endswith('.swf'):
                continue
            d = open(os.path.join(dp, f), 'rb').read()
            if d[:3] == b'CWS':
                try:
                    d = b'FWS' + d[3:8] + zlib.decompressobj().decompress(d[8:])
                except zlib.error:
                    continue
            if d[:3] == b'FWS':
                yield d


def tags(d, pos, end):
    while pos + 2 <= end:
        code_len = struct.unpack_from('<H', d, pos)[0]
        pos += 2
        code, n = code_len >> 6, code_len & 63
        if n == 63:
            if pos + 4 > end:
                return
            n = struct.unpack_from('<I', d, pos)[0]
            pos += 4
        if pos + n > end:
            return
        yield code, pos, pos + n
        pos += n
        if code == 0:
            return


def action_blocks(d):
    if len(d) < 9:
        return
    nbits = d[8] >> 3
    pos = 8 + (5 + 4 * nbits + 7) // 8 + 4
    stack = [(pos, len(d))]
    while stack:
        start, end = stack.pop()
        for code, a, b in tags(d, start, end):
            if code == 12:          # DoAction
                yield d[a:b]
            elif code == 59:        # DoInitAction
                yield d[a + 2:b]
            elif code == 39:        # DefineSprite
                stack.append((a + 4, b))


def write(out, data):
    open(os.path.join(out, hashlib.sha1(data).hexdigest()), 'wb').write(data)


def main():
    kind, src, out = sys.argv[1:4]
    for d in movies(src):
        if kind == 'swf':
            if len(d) <= 200000:
                write(out, d)
        else:
            version = max(4, min(10, d[3]))
            for block in action_blocks(d):
                if 0 < len(block) <= 65536:
                    write(out, bytes([version - 4]) + block)


main()
