#!/usr/bin/env python3
"""Writes the data file texts that the tests hold as string literals, as fuzz
seeds: adjacent C++ string literals are joined and unescaped, and a group
with at least two commas is kept; in the shell tests, consecutive
single-quoted lines with commas are joined with CR LF.

    test_literals.py <tests dir> <output dir>
"""
import hashlib
import pathlib
import re
import sys

TOKEN = re.compile(
    r'//[^\n]*|/\*.*?\*/'                     # comments
    r"|'(?:\\.|[^'\\\n])*'"                   # character literals
    r'|(?:u8|u|U|L)?R"([^(\s]*)\((.*?)\)\1"'  # raw string literals
    r'|(?:u8|u|U|L)?"((?:\\.|[^"\\\n])*)"'    # string literals
    r'|\s+|.', re.S)

ESCAPES = {'n': 10, 'r': 13, 't': 9, '0': 0, '\\': 92, '"': 34, "'": 39, 'a': 7, 'b': 8,
           'f': 12, 'v': 11, '?': 63}


def unescape(body):
    out = bytearray()
    i = 0
    while i < len(body):
        c = body[i]
        if c != '\\':
            out += c.encode('latin-1', 'replace')
            i += 1
            continue
        n = body[i + 1]
        if n == 'x':
            m = re.match(r'[0-9a-fA-F]+', body[i + 2:])
            out.append(int(m.group(0), 16) & 0xff)
            i += 2 + len(m.group(0))
        elif n in '01234567':
            m = re.match(r'[0-7]{1,3}', body[i + 1:])
            out.append(int(m.group(0), 8) & 0xff)
            i += 1 + len(m.group(0))
        else:
            out.append(ESCAPES.get(n, ord(n)))
            i += 2
    return bytes(out)


def cpp_groups(text):
    group, groups = None, []
    for m in TOKEN.finditer(text):
        tok = m.group(0)
        if m.group(2) is not None:
            piece = m.group(2).encode('latin-1', 'replace')
        elif m.group(3) is not None:
            piece = unescape(m.group(3))
        elif tok.isspace() or tok.startswith('//') or tok.startswith('/*'):
            continue
        else:
            if group is not None:
                groups.append(group)
            group = None
            continue
        group = piece if group is None else group + piece
    if group is not None:
        groups.append(group)
    return groups


def shell_groups(text):
    groups, run = [], []
    for line in text.splitlines():
        m = re.match(r"\s*'([^']*,[^']*)'", line)
        if m:
            run.append(m.group(1).encode('latin-1', 'replace'))
        elif run:
            groups.append(b''.join(l + b'\r\n' for l in run))
            run = []
    return groups


def main():
    tests, out = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    out.mkdir(parents=True, exist_ok=True)
    seen = set()
    for path in sorted(tests.rglob('*')):
        if path.suffix in ('.cpp', '.h'):
            groups = cpp_groups(path.read_text('latin-1'))
        elif path.suffix == '.sh':
            groups = shell_groups(path.read_text('latin-1'))
        else:
            continue
        for g in groups:
            if g.count(b',') < 2 or g in seen:
                continue
            seen.add(g)
            name = 'held_%s_%s.NET' % (path.stem, hashlib.sha1(g).hexdigest()[:12])
            (out / name).write_bytes(g)
    print(len(seen), 'literals from', tests)


if __name__ == '__main__':
    main()
