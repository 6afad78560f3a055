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
         'equipment[0].type: not pipe, valve, pump, inlet/outlet, tcv, prv, psv, pbv, fcv, gpv, curve_pump or none'),
        ('name a number', changed(set_at(['equipment', 1, 'name'], 7)), 'equipment[1].name: not a string'),
        ('name beyond the code page', changed(set_at(['equipment', 1, 'name'], 'P\u4e00')),
         'equipment[1].name: a character code page 437 does not have'),
        ('name too long', changed(set_at(['nodes', 0, 'name'], 'N' * 256)), 'nodes[0].name: longer than 255'),
        ('pump curve point missing', changed(set_at(['equipment', 1, 'rise_100_psi'], KeyError)),
         'equipment[1].rise_100_psi: missing'),
        # A key the reader does not know is refused, with the likely one.
        ('misspelt key beside the right one', changed(set_at(['equipment', 2, 'diamter_in'], 6)),
         'equipment[2].diamter_in: not a field of a pipe; did you mean diameter_in?'),
        ('a flag no kind has', changed(set_at(['equipment', 2, 'locked'], True)),
         'equipment[2].locked: not a field of a pipe'),
        ('a pipe key on an inlet/outlet', changed(set_at(['equipment', 0, 'length_ft'], 5)),
         'equipment[0].length_ft: not a field of an inlet/outlet'),
        ('unknown liquid key', changed(set_at(['liquid', 'viscosity_cst'], 1)),
         'liquid.viscosity_cst: not a field of the liquid; did you mean viscosity_cp?'),
        ('unknown node key', changed(set_at(['nodes', 0, 'demand_gpm'], 1)), 'nodes[0].demand_gpm: not a field of a node'),
        ('unknown top key', changed(set_at(['equipments'], [])),
         'equipments: not a field of a network; did you mean equipment?'),
        ('both roughness keys', changed(set_at(['equipment', 2, 'roughness_ft'], 0.00015)),
         'equipment[2].roughness_ft: given with relative_roughness; give one'),
        ('no roughness', changed(set_at(['equipment', 2, 'relative_roughness'], KeyError)),
         'equipment[2].relative_roughness: missing (or roughness_ft)'),
        ('a former pump key beside its new one', changed(set_at(['equipment', 1, 'block_pressure_psia'], 100)),
         'equipment[1].block_pressure_psia: the same field as shutoff_rise_psi; give one'),
        ('status not a word', changed(set_at(['equipment', 2, 'status'], 'shut')),
         'equipment[2].status: not open or closed'),
        ('status of an inlet/outlet', changed(set_at(['equipment', 0, 'status'], 'closed')),
         'equipment[0].status: not a field of an inlet/outlet'),
    ]
    for what, text, message in cases:
        bad = tmp / 'BAD.json'
        bad.write_text(text)
        r = run('check', str(bad))
        err = r.stderr.decode('utf-8', 'replace')
        if r.returncode != 2 or message not in err or 'damaged JSON network' not in err:
            failures.append(f'{what}: status {r.returncode}, {err.strip()!r}, wanted {message!r}')

    # Networks written in other ways that read as LOOP.NET: the pump curve
    # under its former keys, a byte-order mark, the pipes' absolute
    # roughness in place of the ratio, an explicit open status.
    def former_pump_keys(doc):
        for item in doc['equipment']:
            for new, old in (('shutoff_rise_psi', 'block_pressure_psia'), ('rise_50_psi', 'pressure_50_psia'),
                             ('rise_100_psi', 'pressure_100_psia'), ('rise_150_psi', 'pressure_150_psia')):
                if new in item:
                    item[old] = item.pop(new)

    def open_status(doc):
        for item in doc['equipment']:
            if item['type'] != 'inlet/outlet':
                item['status'] = 'open'

    def absolute_roughness(doc):
        for item in doc['equipment']:
            if item['type'] == 'pipe':
                item['roughness_ft'] = item.pop('relative_roughness') / 12 * item['diameter_in']
                item.pop('D3', None)

    alike = [('former pump keys', changed(former_pump_keys).encode(), True),
             ('byte-order mark', b'\xef\xbb\xbf' + json.dumps(good).encode(), True),
             ('open status', changed(open_status).encode(), True),
             ('absolute roughness', changed(absolute_roughness).encode(), False)]
    for what, data, exact in alike:
        other = tmp / 'OTHER.json'
        other.write_bytes(data)
        r = run('solve', str(other), '-f', 'json')
        if r.returncode != 0:
            failures.append(f'{what}: status {r.returncode}, {r.stderr!r}')
            continue
        if exact and r.stdout != a.stdout:
            failures.append(f'{what}: does not solve as LOOP.NET does')
        flows = [e['flow_gpm'] for e in json.loads(r.stdout)['equipment']]
        want = [e['flow_gpm'] for e in json.loads(a.stdout)['equipment']]
        if any(abs(f - w) > 1e-6 * max(1, abs(w)) for f, w in zip(flows, want)):
            failures.append(f'{what}: flows {flows} differ from {want}')

    # A closed item: no flow, its status in the results, refused by the
    # data file writer by name with nothing written; closing the pump and
    # its discharge pipe cuts DISCH off.
    def closing(*names):
        def edit(doc):
            for item in doc['equipment']:
                if item['name'] in names:
                    item['status'] = 'closed'
        return edit

    closed = tmp / 'CLOSED.json'
    closed.write_text(changed(closing('P3')))
    r = run('solve', str(closed), '-f', 'json')
    items = {e['name']: e for e in json.loads(r.stdout)['equipment']} if r.returncode == 0 else {}
    if r.returncode != 0 or items['P3']['flow_gpm'] != 0 or items['P3']['status'] != 'closed' \
            or items['P2']['status'] != 'open' or 'status' in items['OUT1'] or b'low-flow' in r.stderr:
        failures.append(f'closed P3: status {r.returncode}, {r.stderr!r}')
    r = run('solve', str(closed), '-f', 'csv')
    rows = r.stdout.decode().split('\r\n\r\n')[-1].strip().split('\r\n')
    header = rows[0].split(',')
    status = {row.split(',')[0]: row.split(',')[header.index('status')] for row in rows[1:]}
    if header[-1] != 'status' or status != {**{n: 'open' for n in status}, 'P3': 'closed', 'OUT1': '', 'OUT2': '',
                                            'SUPPLY': ''}:
        failures.append(f'closed P3 in the CSV: {header[-1]} {status}')
    net_out = tmp / 'CLOSED.NET'
    r = run('export', str(closed), '--to', 'net', '-o', str(net_out))
    if r.returncode != 1 or net_out.exists() or \
            b'P3 is closed, which a .NET data file cannot hold; write JSON' not in r.stderr:
        failures.append(f'closed P3 written as a data file: status {r.returncode}, {r.stderr!r}')
    cut = tmp / 'CUT.json'
    cut.write_text(changed(closing('P1', 'PUMP1')))
    r = run('check', str(cut))
    if r.returncode != 1 or b'NODE DISCH IS CUT OFF FROM EVERY FIXED PRESSURE BY CLOSED PUMP1, P1' not in r.stdout + r.stderr:
        failures.append(f'cut off by closed items: status {r.returncode}, {r.stdout!r} {r.stderr!r}')
    # A status read back as it was written.
    r = run('export', str(closed), '--to', 'json')
    if r.returncode != 0 or json.loads(r.stdout) != json.loads(changed(closing('P3'))):
        failures.append('closed P3 not written back as read')

for f in failures:
    print(f)
sys.exit(1 if failures else 0)
