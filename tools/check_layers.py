#!/usr/bin/env python3
"""Checks that every folder of src/ includes only the folders beneath it.

Usage: check_layers.py [SOURCE_DIR]. Prints each wrong include as
file:line and exits 1 when there is one. check_layers.py --print shows the
rule. This file is the one statement of the rule: src/CMakeLists.txt links
each library to the ones named here, and the README points here.
"""
import pathlib
import re
import sys

# The folders each folder may include, besides itself.
USES = {
    'core': set(),
    'compile': {'core'},
    'solver': {'core'},
    'report': {'core'},
    'exchange': {'core'},
    'draw': {'core'},
    'host': {'core', 'report'},
    'tui': {'core'},
    'term': {'tui', 'core'},
    'screens': {'core', 'compile', 'solver', 'report', 'host', 'tui'},
    'engine': {'core', 'compile', 'solver', 'report', 'exchange', 'draw', 'host'},
    'cli': {'core', 'compile', 'solver', 'report', 'exchange', 'draw', 'host', 'engine'},
    'python': {'core', 'compile', 'solver', 'report', 'exchange', 'draw', 'host', 'engine'},
    '.': {'core', 'compile', 'solver', 'report', 'exchange', 'draw', 'host', 'engine', 'tui', 'term', 'screens',
          'cli'},  # main.cpp
}
# term uses core only for its types, the code page and the record of a
# termination signal, never its errors.
TERM_CORE_ALLOWED = {'core/types.h', 'core/cp437.h', 'core/interrupt.h'}

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def print_rule():
    for folder, uses in USES.items():
        if folder == '.':
            continue
        print(f'{folder + "/":10} {", ".join(sorted(uses)) or "(nothing)"}')
    print(f'{"main.cpp":10} every folder')
    print(f'term/ uses of core/: {", ".join(sorted(TERM_CORE_ALLOWED))}')


def main():
    if len(sys.argv) > 1 and sys.argv[1] == '--print':
        print_rule()
        return 0
    top = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else '.').resolve()
    src = top / 'src'
    wrong = []
    for path in sorted(src.rglob('*')):
        if path.suffix not in ('.h', '.cpp'):
            continue
        rel = path.relative_to(src)
        folder = rel.parts[0] if len(rel.parts) > 1 else '.'
        if folder not in USES:
            wrong.append(f'{path.relative_to(top)}: folder {folder}/ has no place in the layers')
            continue
        for number, line in enumerate(path.read_text(encoding='latin-1').splitlines(), 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            target = m.group(1)
            parts = target.split('/')
            used = parts[0] if len(parts) > 1 else folder
            if used == folder:
                continue
            if folder == 'term' and used == 'core' and target not in TERM_CORE_ALLOWED:
                wrong.append(f'{path.relative_to(top)}:{number}: term/ includes {target}')
            elif used not in USES[folder]:
                wrong.append(f'{path.relative_to(top)}:{number}: {folder}/ includes {target}')
    for w in wrong:
        print(w)
    if wrong:
        print(f'{len(wrong)} include(s) break the layers')
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
