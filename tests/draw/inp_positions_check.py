#!/usr/bin/env python3
"""An INP file's map used as it stands:

    inp_positions_check.py KALVO SOURCE_DIR WORKDIR

- tests/draw/data/mapped.inp (a loop with a tail, a reservoir, vertices) is
  exported as JSON with its x, y and vertices exactly as given, and written
  back as INP, from the INP and from that JSON, with its [COORDINATES] and
  [VERTICES] as given;
- it and a generated grid of 400 junctions whose second reservoir has no
  position are drawn solved: the drawing check passes, and every node given
  a position is drawn where it says (one scale for the whole map, y upwards).
Exit status 1 on a fault."""
import json
import math
import pathlib
import re
import subprocess
import sys

kalvo, src, work = sys.argv[1], pathlib.Path(sys.argv[2]), pathlib.Path(sys.argv[3])
here = pathlib.Path(__file__).resolve().parent
work.mkdir(parents=True, exist_ok=True)
faults = []


def run(*args):
    r = subprocess.run([kalvo, *map(str, args)], capture_output=True, text=True)
    if r.returncode != 0:
        faults.append(f"kalvo {' '.join(map(str, args))}: status {r.returncode}: {r.stderr.strip()}")
    return r.stdout


def inp_map(text):
    """The [COORDINATES] by node and the [VERTICES] by link of an INP text."""
    nodes, bends, section = {}, {}, None
    for line in text.splitlines():
        line = line.split(";")[0].strip()
        if line.startswith("["):
            section = line.upper()
        elif line and section in ("[COORDINATES]", "[VERTICES]"):
            name, x, y = line.split()
            if section == "[COORDINATES]":
                nodes[name] = (float(x), float(y))
            else:
                bends.setdefault(name, []).append((float(x), float(y)))
    return nodes, bends


def drawn_where_given(svg_path, given):
    """Faults where a node's mark is not at its position under one scale."""
    svg = pathlib.Path(svg_path).read_text()
    at = {m[0]: (float(m[1]), float(m[2]))
          for m in re.findall(r'<g class="node" data-name="([^"]+)" data-x="([^"]+)" data-y="([^"]+)"', svg)}
    names = sorted(n for n in given if n in at)
    if len(names) < 2 or len(names) != len(given):
        return [f"{svg_path}: {len(given) - len(names)} of the positioned nodes not drawn"]
    a, b = max(((p, q) for p in names for q in names[:3]),
               key=lambda pq: math.dist(given[pq[0]], given[pq[1]]))
    scale = math.dist(at[a], at[b]) / math.dist(given[a], given[b])
    out = []
    for n in names:
        want = (at[a][0] + (given[n][0] - given[a][0]) * scale, at[a][1] - (given[n][1] - given[a][1]) * scale)
        if math.dist(want, at[n]) > 0.02 + 1E-6 * scale:
            out.append(f"{svg_path}: {n} drawn at {at[n]}, its position puts it at {want}")
    return out[:5]


def check_svg(svg, names):
    if subprocess.run([sys.executable, str(here / "check_svg.py"), str(svg), str(names)]).returncode != 0:
        faults.append(f"{svg}: the drawing check fails")


mapped = here / "data" / "mapped.inp"
given_nodes, given_bends = inp_map(mapped.read_text())
js = work / "mapped.json"
run("export", mapped, "--to", "json", "-o", js)
doc = json.loads(js.read_text())
nodes = {n["name"]: (n["x"], n["y"]) for n in doc["nodes"] if "x" in n}
bends = {e["name"]: [tuple(p) for p in e["vertices"]] for e in doc["equipment"] if "vertices" in e}
if nodes != given_nodes or bends != given_bends:
    faults.append(f"mapped.json: positions {nodes}, vertices {bends}; the file gives {given_nodes}, {given_bends}")
for source in (mapped, js):
    back = inp_map(run("export", source, "--to", "inp"))
    if back != (given_nodes, given_bends):
        faults.append(f"{source.name} written as INP: map {back}, not the file's")

grid = work / "grid400.inp"
grid.write_text(subprocess.run([sys.executable, str(src / "bench" / "generate_inp.py"), "400", "--darcy"],
                               capture_output=True, text=True, check=True).stdout)
for net in (mapped, grid):
    svg, res = work / (net.stem + ".svg"), work / (net.stem + ".json")
    run("draw", net, "--solve", "-o", svg)
    run("solve", net, "-f", "json", "-o", res)
    if not faults:
        check_svg(svg, res)
        faults += drawn_where_given(svg, inp_map(net.read_text())[0])
        if "layout: the network&apos;s own positions" not in svg.read_text():
            faults.append(f"{svg}: the legend does not say the network's own positions were used")

for f in faults:
    print(f)
print("INP positions:", "faults" if faults else "as given in the JSON, the INP written back and the drawings")
sys.exit(1 if faults else 0)
