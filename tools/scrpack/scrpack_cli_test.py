#!/usr/bin/env python3
"""Checks scrpack's command line: a good make, info and extract; and for each kind of bad input
one line on standard error, a non-zero exit and no file left behind.
usage: scrpack_cli_test.py [RUNNER] SCRPACK   (RUNNER: a program that runs SCRPACK, such as wine-run)"""
import os, struct, subprocess, sys, tempfile

SCRPACK = [os.path.abspath(a) for a in sys.argv[1:]]
failures = []


def check(cond, what):
    if not cond: failures.append(what)


def fake_image(section_size=0x200):
    """A minimal program image: DOS header, PE header, one section ending the file."""
    b = bytearray(0x200 + section_size)
    b[0:2] = b'MZ'
    struct.pack_into('<I', b, 0x3C, 0x80)
    b[0x80:0x84] = b'PE\0\0'
    struct.pack_into('<H', b, 0x86, 1)       # one section
    struct.pack_into('<H', b, 0x94, 0xE0)    # optional header size
    struct.pack_into('<I', b, 0x98 + 60, 0x200)  # size of headers
    section = 0x98 + 0xE0
    struct.pack_into('<II', b, section + 16, section_size, 0x200)
    for i in range(0x200, len(b)): b[i] = (i * 7) & 255
    return bytes(b)


MOVIE = b'FWS\x06\x1e\x00\x00\x00' + bytes(range(22))
GUID = '{01234567-89AB-CDEF-0123-456789ABCDEF}'


def run(args, cwd):
    return subprocess.run(SCRPACK + args, capture_output=True, text=True, cwd=cwd)


with tempfile.TemporaryDirectory() as d:
    def write(name, data):
        with open(os.path.join(d, name), 'wb') as f: f.write(data)

    write('flashscr.scr', fake_image())
    write('movie.swf', MOVIE)
    write('movie.gif', b'GIF89a' + bytes(20))
    write('tiny.scr', bytes(10))

    # The good path: make, info, extract.
    r = run(['make', '--movie', 'movie.swf', '--title', 'My Title', '--author', 'Me', '--homepage',
             'https://example.org/', '--email', 'me@example.org', '--guid', GUID, '--player', 'flashscr.scr',
             '-o', 'out.scr'], d)
    check(r.returncode == 0, f'make failed: {r.stderr!r}')
    check(r.stdout == f'out.scr: {GUID}\n', f'make printed {r.stdout!r}')
    r = run(['info', 'out.scr'], d)
    check(r.returncode == 0, f'info failed: {r.stderr!r}')
    for line in [f'guid:         {GUID}', 'title:        My Title', 'author:       Me',
                 'homepage:     https://example.org/', 'email:        me@example.org',
                 f'movie offset: {len(fake_image())}', f'movie size:   {len(MOVIE)}']:
        check(line in r.stdout.splitlines(), f'info lacks {line!r}: {r.stdout!r}')
    r = run(['extract', 'out.scr', '-o', 'back.swf'], d)
    back = os.path.join(d, 'back.swf')
    check(r.returncode == 0 and os.path.exists(back) and open(back, 'rb').read() == MOVIE, 'extract')
    if os.path.exists(back): os.remove(back)

    # The reserved fields are shown as they are: two words, then eight bytes.
    marked = bytearray(open(os.path.join(d, 'out.scr'), 'rb').read())
    struct.pack_into('<II', marked, len(marked) - 44, 0x11223344, 0xA0B0C0D0)
    marked[-8:] = bytes(range(1, 9))
    write('marked.scr', bytes(marked))
    r = run(['info', 'marked.scr'], d)
    check('reserved:     11223344 a0b0c0d0 0102030405060708' in r.stdout.splitlines(), f'reserved: {r.stdout!r}')
    os.remove(os.path.join(d, 'marked.scr'))

    # A damaged copy: the movie size reaches far past the end.
    damaged = bytearray(open(os.path.join(d, 'out.scr'), 'rb').read())
    struct.pack_into('<i', damaged, len(damaged) - 32, 0x7FFFFFF0)
    write('damaged.scr', bytes(damaged))

    make = ['make', '--movie', 'movie.swf', '--title', 'T', '--player', 'flashscr.scr', '-o', 'new.scr']
    bad_cases = [
        ('movie is no SWF', ['make', '--movie', 'movie.gif', '--title', 'T', '--player', 'flashscr.scr', '-o', 'new.scr'], 'not an SWF'),
        ('missing movie', ['make', '--movie', 'nope.swf', '--title', 'T', '--player', 'flashscr.scr', '-o', 'new.scr'], 'nope.swf'),
        ('missing player', ['make', '--movie', 'movie.swf', '--title', 'T', '--player', 'nope.scr', '-o', 'new.scr'], 'nope.scr'),
        ('title with LF', make + ['--title', 'two\nlines'], 'CR, LF or NUL'),
        ('author with CR', make + ['--author', 'a\rb'], 'CR, LF or NUL'),
        ('player already packaged', ['make', '--movie', 'movie.swf', '--title', 'T', '--player', 'out.scr', '-o', 'new.scr'], 'already carries'),
        ('no title', ['make', '--movie', 'movie.swf', '--player', 'flashscr.scr', '-o', 'new.scr'], '--title'),
        ('bad guid', make + ['--guid', '{nope}'], 'not a GUID'),
        ('unknown option', make + ['--colour', 'red'], 'unknown option'),
        ('info of a short file', ['info', 'tiny.scr'], 'too short'),
        ('extract of a damaged package', ['extract', 'damaged.scr', '-o', 'new.swf'], 'damaged package'),
        ('extract of a short file', ['extract', 'tiny.scr', '-o', 'new.swf'], 'too short'),
    ]
    for name, args, message in bad_cases:
        before = sorted(os.listdir(d))
        r = run(args, d)
        check(r.returncode != 0, f'{name}: exit code 0')
        lines = r.stderr.splitlines()
        check(len(lines) == 1 and lines[0].startswith('scrpack: ') and message in lines[0],
              f'{name}: stderr {r.stderr!r}')
        check(sorted(os.listdir(d)) == before, f'{name}: files changed: {sorted(os.listdir(d))}')

for f in failures: print('FAIL:', f)
print(f'{len(failures)} failures')
sys.exit(1 if failures else 0)
