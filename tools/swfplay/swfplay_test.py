#!/usr/bin/env python3
"""Checks swfplay's command-line contract on movies built here: exit codes and the one-line
error, snapshot size and ShowAll margins, the trace file, the WAV length and the --stats JSON.
usage: swfplay_test.py SWFPLAY"""
import json, os, struct, subprocess, sys, tempfile, zlib

PLAYER = sys.argv[1]
failures = []


def check(cond, what):
    if not cond: failures.append(what)


def bits(values):  # (value, nbits) pairs, most significant bit first
    out, acc, n = bytearray(), 0, 0
    for v, k in values:
        for i in range(k - 1, -1, -1):
            acc = (acc << 1) | ((v >> i) & 1); n += 1
            if n == 8: out.append(acc); acc = n = 0
    if n: out.append(acc << (8 - n))
    return bytes(out)


def tag(code, body):
    return struct.pack('<H', (code << 6) | 0x3F) + struct.pack('<I', len(body)) + body


def movie(tags, w=40, h=20, frames=2, sig=b'FWS'):
    rect = bits([(15, 5), (0, 15), (w * 20, 15), (0, 15), (h * 20, 15)])
    body = rect + struct.pack('<HH', 12 << 8, frames) + b''.join(tags)
    if sig == b'CWS': return sig + bytes([8]) + struct.pack('<I', len(body) + 8) + zlib.compress(body)
    return sig + bytes([8]) + struct.pack('<I', len(body) + 8) + body


def run(args):
    return subprocess.run([PLAYER] + args, capture_output=True, text=True)


def png_size_and_pixel(path, x, y):
    d = open(path, 'rb').read()
    w, h = struct.unpack('>II', d[16:24])
    pos, idat = 8, b''
    while pos < len(d):
        ln, typ = struct.unpack('>I4s', d[pos:pos + 8])
        if typ == b'IDAT': idat += d[pos + 8:pos + 8 + ln]
        pos += 12 + ln
    raw = zlib.decompress(idat)
    stride = w * 4
    rows, prev = [], bytearray(stride)
    for r in range(h):
        f, line = raw[r * (stride + 1)], bytearray(raw[r * (stride + 1) + 1:(r + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 4] if i >= 4 else 0; b = prev[i]; c = prev[i - 4] if i >= 4 else 0
            if f == 1: line[i] = (line[i] + a) & 255
            elif f == 2: line[i] = (line[i] + b) & 255
            elif f == 3: line[i] = (line[i] + ((a + b) >> 1)) & 255
            elif f == 4:
                pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line); prev = line
    return (w, h), tuple(rows[y][4 * x:4 * x + 4])


with tempfile.TemporaryDirectory() as tmp:
    p = lambda name: os.path.join(tmp, name)
    bg = tag(9, bytes([0, 0, 255]))
    for sig in (b'FWS', b'CWS'):
        open(p('m.swf'), 'wb').write(movie([bg, tag(1, b''), tag(1, b''), tag(0, b'')], sig=sig))
        r = run([p('m.swf'), '--frames', '2', '--trace', p('t.txt'), '--snapshot', '2=' + p('a.png'),
                 '--snapshot', '1=' + p('b.png'), '--size', '80x80', '--audio', p('a.wav'), '--stats'])
        check(r.returncode == 0, f'{sig}: exit {r.returncode} {r.stderr}')
        check(os.path.exists(p('t.txt')) and os.path.getsize(p('t.txt')) == 0, 'trace file not written empty')
        for img in ('a.png', 'b.png'):
            size, margin = png_size_and_pixel(p(img), 2, 2)
            check(size == (80, 80), f'snapshot size {size}')
            check(margin == (0, 0, 255, 255), f'margin pixel {margin}')
        wav = open(p('a.wav'), 'rb').read()
        check(wav[:4] == b'RIFF' and wav[8:12] == b'WAVE', 'wav header')
        channels, rate = struct.unpack('<HI', wav[22:28])
        check((channels, rate) == (2, 44100), f'wav format {channels} {rate}')
        check(len(wav) - 44 == int(2 / 12 * 44100) * 4, f'wav length {len(wav)}')
        stats = json.loads(r.stdout)
        for k in ('frames', 'advance_ms_p50', 'render_ms_p50', 'render_ms_p99', 'peak_rss_kb'):
            check(k in stats, f'stats lacks {k}')
        check(stats.get('frames') == 2, f'stats frames {stats.get("frames")}')
    # --audio holds the mix: a 441-sample tone started in frame 1, heard from the first sample on
    # both channels, then silence; the file covers exactly the frames asked for.
    tone = struct.pack('<HBI', 1, 0x3E, 441) + struct.pack('<h', 12345) * 441
    open(p('s.swf'), 'wb').write(movie([tag(14, tone), tag(15, struct.pack('<HB', 1, 0)), tag(1, b''), tag(1, b''),
                                        tag(1, b''), tag(0, b'')], frames=3))
    r = run([p('s.swf'), '--frames', '2', '--snapshot', '3=' + p('s.png'), '--audio', p('s.wav')])
    check(r.returncode == 0, f'sound movie: exit {r.returncode} {r.stderr}')
    wav = open(p('s.wav'), 'rb').read()
    check(len(wav) - 44 == int(2 / 12 * 44100) * 4, f'sound wav length {len(wav)}')
    pcm = struct.unpack('<%dh' % ((len(wav) - 44) // 2), wav[44:])
    check(pcm[0:2] == (12345, 12345) and pcm[2 * 440:2 * 441] == (12345, 12345), f'tone samples {pcm[0:2]}')
    check(not any(pcm[2 * 441:]), 'silence after the tone')
    # Stage size by default.
    r = run([p('m.swf'), '--snapshot', '1=' + p('c.png')])
    check(png_size_and_pixel(p('c.png'), 0, 0)[0] == (40, 20), 'default snapshot size is the stage size')
    # Movies that cannot be read: non-zero exit and one line on stderr.
    open(p('z.swf'), 'wb').write(b'ZWS\x0d' + b'\0' * 30)
    open(p('x.swf'), 'wb').write(b'hello world, not a movie')
    for bad in (p('z.swf'), p('x.swf'), p('missing.swf')):
        r = run([bad])
        check(r.returncode != 0, f'{bad}: exit 0')
        check(len(r.stderr.strip().splitlines()) == 1, f'{bad}: stderr {r.stderr!r}')
    # fscommand("quit") ends the run: later frames (the loop back to frame 1 too) never run.
    def say(text):
        return b'\x96' + struct.pack('<H', len(text) + 2) + b'\x00' + text + b'\x00\x26'
    quit_url = b'FSCommand:quit\x00\x00'
    open(p('q.swf'), 'wb').write(movie([tag(12, say(b'one') + b'\x83' + struct.pack('<H', len(quit_url)) + quit_url + b'\x00'),
                                        tag(1, b''), tag(12, say(b'two') + b'\x00'), tag(1, b''), tag(0, b'')]))
    r = run([p('q.swf'), '--frames', '3', '--trace', p('q.txt')])
    check(r.returncode == 0 and open(p('q.txt')).read() == 'one\n', f'quit: trace {open(p("q.txt")).read()!r}')
    # A damaged movie still runs.
    open(p('d.swf'), 'wb').write(movie([bg, b'\xff\xff\xff\xff\xff\xff'], frames=3))
    check(run([p('d.swf'), '--frames', '3']).returncode == 0, 'damaged movie exits non-zero')

    # ImportAssets2: the library beside the movie (not in the cwd) is read only with
    # --allow-local-imports; a name with a folder in it is refused with one stderr line.
    def links(pairs):
        return struct.pack('<H', len(pairs)) + b''.join(struct.pack('<H', i) + n + b'\x00' for i, n in pairs)
    os.mkdir(p('movies'))
    sprite = struct.pack('<HH', 1, 1) + tag(12, say(b'from the library') + b'\x00') + tag(1, b'') + tag(0, b'')
    open(p('movies/lib.swf'), 'wb').write(movie([tag(39, sprite), tag(56, links([(1, b'clip')])), tag(1, b''), tag(0, b'')],
                                                frames=1))
    place = struct.pack('<BHH', 0x02, 1, 5)
    for url, want in ((b'lib.swf', 'from the library\n'), (b'../movies/lib.swf', '')):
        open(p('movies/imp.swf'), 'wb').write(movie([tag(71, url + b'\x00\x01\x00' + links([(5, b'clip')])), tag(26, place),
                                                     tag(1, b''), tag(0, b'')], frames=1))
        for flag in ([], ['--allow-local-imports']):
            r = subprocess.run([PLAYER, p('movies/imp.swf'), '--trace', p('i.txt')] + flag, capture_output=True,
                               text=True, cwd=tmp)
            got = open(p('i.txt')).read()
            check(r.returncode == 0 and got == (want if flag else ''), f'import {url} {flag}: trace {got!r}')
            refused = flag and not want
            check(len(r.stderr.splitlines()) == (1 if refused else 0), f'import {url} {flag}: stderr {r.stderr!r}')
    check('--allow-local-imports' in run(['--help']).stdout, '--help lacks --allow-local-imports')

for f in failures: print('FAIL:', f)
print(f"{0 if failures else 1} passed, {1 if failures else 0} failed")
sys.exit(1 if failures else 0)
