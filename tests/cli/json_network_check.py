#!/usr/bin/env python3
"""The JSON network: every example and a generated network larger than the
screens hold go .NET -> JSON -> .NET byte for byte, a JSON network solves as
its data file does, and a table of bad JSON networks is refused with status 2
and the path of the bad field.

Usage: json_network_check.py KALVO SOURCE_DIR
"""
import json
import pathlib
import subprocess
import sys
import tempfile

kalvo, src = sys.argv[1], pathlib.Path(sys.argv[2])
failures = []


def run(*args):
    return subprocess.run([kalvo, *args], capture_output=True)


with tempfile.TemporaryDirectory() as tmp:
    tmp = pathlib.Path(tmp)
    gen = tmp / 'G.NET'
    gen.write_bytes(subprocess.run([sys.executable, str(src / 'bench/generate_network.py'), 'tree', '400'],
                                   capture_output=True, check=True).stdout)
    nets = sorted((src / 'examples').glob('*.NET')) + [gen]
    for net in nets:
        js, back = tmp / (net.stem + '.json'), tmp / (net.stem + '.back.NET')
        r1 = run('export', str(net), '--to', 'json', '-o', str(js))
        r2 = run('export', str(js), '--to', 'net', '-o', str(back))
        if r1.returncode or r2.returncode or back.read_bytes() != net.read_bytes():
            failures.append(f'{net.name}: not the same after the JSON round trip ({r1.stderr!r} {r2.stderr!r})')
    # The JSON network solves to the very results of its data file.
    a = run('solve', str(src / 'examples/LOOP.NET'), '-f', 'json')
    b = run('solve', str(tmp / 'LOOP.json'), '-f', 'json')
    if a.returncode != 0 or a.stdout != b.stdout:
        failures.append('LOOP.json does not solve as LOOP.NET does')

    good = json.loads((tmp / 'LOOP.json').read_text())

    def changed(edit):
        doc = json.loads(json.dumps(good))
        edit(doc)
        return json.dumps(doc)

    def set_at(path, value):
        def edit(doc):
            *head, last = path
            for k in head:
                doc = doc[k]
            if value is KeyError:
                del doc[last]
            else:
                doc[last] = value
        return edit

    cases = [
        ('not JSON at all', '{"liquid": ', 'not JSON: parse error'),
        ('document is an array', '[]', 'the document: not an object'),
        ('no liquid', changed(set_at(['liquid'], KeyError)), 'network.liquid: missing'),
        ('density a string', changed(set_at(['liquid', 'density_lb_ft3'], 'heavy')),
         'liquid.density_lb_ft3: not a number'),
        ('nodes an object', changed(set_at(['nodes'], {})), 'nodes: not an array'),
        ('node without elevation', changed(set_at(['nodes', 2, 'elevation_ft'], KeyError)),
         'nodes[2].elevation_ft: missing'),
        ('diameter not a number', changed(set_at(['equipment', 2, 'diameter_in'], 'six')),
         'equipment[2].diameter_in: not a number'),
        ('unknown type word', changed(set_at(['equipment', 0, 'type'], 'tank')),
         'equipment[0].type: not pipe, valve, pump, inlet/outlet or none'),
        ('name a number', changed(set_at(['equipment', 1, 'name'], 7)), 'equipment[1].name: not a string'),
        ('name beyond the code page', changed(set_at(['equipment', 1, 'name'], 'P\u4e00')),
         'equipment[1].name: a character code page 437 does not have'),
        ('name too long', changed(set_at(['nodes', 0, 'name'], 'N' * 256)), 'nodes[0].name: longer than 255'),
        ('pump curve point missing', changed(set_at(['equipment', 1, 'pressure_100_psia'], KeyError)),
         'equipment[1].pressure_100_psia: missing'),
    ]
    for what, text, message in cases:
        bad = tmp / 'BAD.json'
        bad.write_text(text)
        r = run('check', str(bad))
        err = r.stderr.decode('utf-8', 'replace')
        if r.returncode != 2 or message not in err or 'damaged JSON network' not in err:
            failures.append(f'{what}: status {r.returncode}, {err.strip()!r}, wanted {message!r}')

for f in failures:
    print(f)
sys.exit(1 if failures else 0)
