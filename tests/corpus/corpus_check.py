#!/usr/bin/env python3
"""Runs the corpus score tool over every corpus movie and checks the image comparisons.

The score tool compares images in one Python process; this runs one score-tool process per
movie (--corpus pointing at the movie's folder) in parallel, and merges their --report lines
into one report, as a single run over the whole corpus would write it.

usage: corpus_check.py --player PLAYER [--player-arg ARG]... [--corpus DIR] [--score-tool PATH] [--jobs N]
                       [--report FILE] [--expect image_passes.txt] [--write-passes FILE]
                       [--expect-traces trace_passes.txt] [--write-trace-passes FILE]
                       [--lenient] [--summary] [--match-quality] [--match-fonts] [--default-font FILE]
--expect FILE lists comparisons as "strict TEST:IMAGE" (passes the score tool's own measure) or
"lenient TEST:IMAGE" (at most 1% of pixels off by more than 16); it fails (exit 1) when a listed
comparison falls below its level, or when a movie crashes, errors or times out.
--write-passes writes such a list for what passes now.
--expect-traces FILE lists movies (one TEST a line) whose trace log must keep matching the
reference player's; it fails when one of them no longer does. --write-trace-passes writes that
list for what matches now.
--player may be a command with flags ("PATH --allow-local-imports"); --player-arg adds one more
argument to it (repeatable), so that CI runs the player as the guard expects.
--match-quality starts the player at the drawing quality each test's reference images were made
at (its with_renderer quality), where the score tool starts every movie at the default.
--match-fonts gives the player the device font each test's reference was made with: the font
file its test.toml names ([fonts.*] path), or for with_default_font the default font file
(--default-font, else the first NotoSans.ttf in the corpus), as swfplay --device-font.
"""
import argparse, concurrent.futures as cf, json, os, shlex, subprocess, sys, tempfile, tomllib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))


def find_tests(corpus):
    for dp, dn, fn in os.walk(corpus):
        dn.sort()
        if 'test.toml' in fn and 'test.swf' in fn:
            yield os.path.relpath(dp, corpus)


def renderer_quality(folder):
    """The drawing quality the test's reference images were made at (with_renderer.quality)."""
    try:
        with open(os.path.join(folder, 'test.toml'), 'rb') as f:
            q = tomllib.load(f).get('player_options', {}).get('with_renderer', {}).get('quality')
    except (OSError, tomllib.TOMLDecodeError):
        return None
    return q if q in ('low', 'medium', 'high', 'best') else None


def test_font(folder, default_font):
    """The device font file the test's reference was made with, or None."""
    try:
        with open(os.path.join(folder, 'test.toml'), 'rb') as f:
            cfg = tomllib.load(f)
    except (OSError, tomllib.TOMLDecodeError):
        return None
    for font in cfg.get('fonts', {}).values():
        path = os.path.join(folder, font.get('path', '')) if isinstance(font, dict) else ''
        if font.get('path') and os.path.isfile(path): return path
    if cfg.get('player_options', {}).get('with_default_font'): return default_font
    return None


def find_default_font(corpus):
    for root in (corpus, os.path.join(ROOT, '..', 'shared', 'corpus')):
        for dp, dn, fn in os.walk(root):
            dn.sort()
            if 'NotoSans.ttf' in fn: return os.path.abspath(os.path.join(dp, 'NotoSans.ttf'))
    return None


def score_one(tool, player, corpus, rel, timeout, match_quality, default_font=None):
    if match_quality:
        q = renderer_quality(os.path.join(corpus, rel))
        if q: player = player + ' ' + shlex.join(['--quality', q])
    if default_font is not None:
        font = test_font(os.path.join(corpus, rel), default_font or None)
        if font: player = player + ' ' + shlex.join(['--device-font', font])
    with tempfile.TemporaryDirectory() as tmp:
        rep = os.path.join(tmp, 'r.jsonl')
        cmd = [sys.executable, tool, '--player', player, '--corpus', os.path.join(corpus, rel), '--jobs', '1',
               '--timeout', str(timeout), '--report', rep]
        p = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        if p.returncode != 0 or not os.path.exists(rep):
            return {'test': rel, 'status': 'score_error', 'stderr': p.stderr.decode(errors='replace')[-300:]}
        lines = [json.loads(l) for l in open(rep) if l.strip()]
        r = lines[0] if lines else {'status': 'missing'}
        r['test'] = rel
        return r


def player_command(player, extra_args):
    """The player as one shell command: its program made absolute, then its flags."""
    argv = [player] if os.path.exists(player) else shlex.split(player)
    if not argv: sys.exit('corpus_check.py: --player is empty')
    argv[0] = os.path.abspath(argv[0])
    return shlex.join(argv + list(extra_args))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--player', required=True)
    ap.add_argument('--player-arg', action='append', default=[])
    ap.add_argument('--corpus', default=os.path.join(ROOT, '..', 'shared', 'corpus'))
    ap.add_argument('--score-tool', default=os.path.join(ROOT, '..', 'shared', 'tools', 'swf-corpus-score'))
    ap.add_argument('--jobs', type=int, default=os.cpu_count())
    ap.add_argument('--timeout', type=float, default=30)
    ap.add_argument('--report')
    ap.add_argument('--expect')
    ap.add_argument('--write-passes')
    ap.add_argument('--expect-traces')
    ap.add_argument('--write-trace-passes')
    ap.add_argument('--summary', action='store_true')
    ap.add_argument('--match-quality', action='store_true')
    ap.add_argument('--match-fonts', action='store_true')
    ap.add_argument('--default-font')
    a = ap.parse_args()
    corpus = os.path.abspath(a.corpus)
    player = player_command(a.player, a.player_arg)
    tests = sorted(find_tests(corpus))
    # '' when matching fonts without a default font file: tests that name their own still get it.
    default_font = (a.default_font or find_default_font(corpus) or '') if a.match_fonts else None
    with cf.ThreadPoolExecutor(a.jobs) as ex:
        results = list(ex.map(lambda rel: score_one(a.score_tool, player, corpus, rel, a.timeout, a.match_quality,
                                                    default_font), tests))
    if a.report:
        with open(a.report, 'w') as f:
            for r in results: f.write(json.dumps(r) + '\n')

    passes, lenient, total, bad = set(), set(), 0, []
    for r in results:
        if r['status'] in ('crash', 'timeout', 'score_error', 'error'):
            bad.append(f"{r['test']}: {r['status']} {r.get('stderr', '')[-200:]}".strip())
        for im in r.get('images', []):
            total += 1
            key = f"{r['test']}:{im['name']}"
            if im['pass']: passes.add(key)
            if im['lenient']: lenient.add(key)
    traces = {r['test'] for r in results if r.get('trace')}
    trace_total = sum(1 for r in results if 'trace' in r)
    if a.write_trace_passes:
        with open(a.write_trace_passes, 'w') as f:
            f.write('# Corpus movies whose trace log matches the reference player\'s.\n')
            f.write('# Regenerate with tests/corpus/corpus_check.py --write-trace-passes after an improvement.\n')
            f.write(''.join(f'{t}\n' for t in sorted(traces)))
    trace_lost = []
    if a.expect_traces:
        want_traces = [l.strip() for l in open(a.expect_traces) if l.strip() and not l.startswith('#')]
        trace_lost = [t for t in want_traces if t not in traces]
        for t in trace_lost: print('trace no longer matches:', t)
        print(f"traces: {len(want_traces) - len(trace_lost)} of {len(want_traces)} listed still match")
    if a.summary or not a.expect:
        st = {}
        for r in results: st[r['status']] = st.get(r['status'], 0) + 1
        print(f"movies {len(results)} {st}; images: strict {len(passes)}/{total}, lenient {len(lenient)}/{total}; "
              f"traces {len(traces)}/{trace_total}")
    now = {k: 'strict' for k in passes}
    for k in lenient: now.setdefault(k, 'lenient')
    if a.write_passes:
        with open(a.write_passes, 'w') as f:
            f.write('# Image comparisons of the corpus that pass: strict (the score tool\'s measure) or lenient.\n')
            f.write('# Regenerate with tests/corpus/corpus_check.py --write-passes after an improvement.\n')
            f.write(''.join(f'{now[k]} {k}\n' for k in sorted(now)))
    if a.expect:
        want = {}
        for line in open(a.expect):
            parts = line.split()
            if len(parts) == 2 and not line.startswith('#'): want[parts[1]] = parts[0]
        lost = [k for k, level in sorted(want.items())
                if not (k in passes if level == 'strict' else k in lenient)]
        for k in lost: print(f'no longer passes ({want[k]}):', k)
        for b in bad: print('did not run:', b)
        better = [k for k in sorted(now) if k not in want or (want[k] == 'lenient' and now[k] == 'strict')]
        if better: print(f'{len(better)} comparisons pass better than listed: ' + ' '.join(better[:10]))
        print(f"{len(want) - len(lost)} passed, {len(lost) + len(bad)} failed")
        return 1 if lost or bad or trace_lost else 0
    return 1 if trace_lost else 0


if __name__ == '__main__':
    sys.exit(main())
