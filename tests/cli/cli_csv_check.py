"""The CSV of `kalvo solve` read by a standard CSV reader carries the numbers
of its JSON: usage: cli_csv_check.py KALVO EXAMPLES_DIR."""
import csv
import os
import tempfile
import io
import json
import math
import subprocess
import sys

kalvo, examples = sys.argv[1], sys.argv[2]
failures = 0


def check(ok, what):
    global failures
    if not ok:
        failures += 1
        print("FAIL:", what)


def same(cell, value, what):
    if value is None:
        check(cell == "", f"{what}: {cell!r} for null")
    elif isinstance(value, bool):
        check(cell == ("true" if value else "false"), f"{what}: {cell!r} vs {value!r}")
    elif isinstance(value, (int, float)):
        check(cell != "" and float(cell) == float(value), f"{what}: {cell!r} vs {value!r}")
    else:
        check(cell == value, f"{what}: {cell!r} vs {value!r}")


for name in ("LOOP.NET", "LARGE.NET", "GRID.NET", "BIG.NET"):
    path = f"{examples}/{name}"
    data = json.loads(subprocess.run([kalvo, "solve", path, "--format", "json"], check=True,
                                     capture_output=True).stdout)
    raw = subprocess.run([kalvo, "solve", path, "--format", "csv"], check=True, capture_output=True).stdout
    text = raw.decode("utf-8")
    check("\r\n\r\n" in text and text.endswith("\r\n"), f"{name}: CR LF lines, one empty line between")
    nodes_text, equipment_text = text.split("\r\n\r\n", 1)
    nodes = list(csv.DictReader(io.StringIO(nodes_text + "\r\n", newline="")))
    equipment = list(csv.DictReader(io.StringIO(equipment_text, newline="")))
    check(len(nodes) == len(data["nodes"]), f"{name}: node count")
    check(len(equipment) == len(data["equipment"]), f"{name}: equipment count")
    for row, obj in zip(nodes, data["nodes"]):
        for key, value in obj.items():
            same(row[key], value, f"{name} node {obj['name']} {key}")
    for row, obj in zip(equipment, data["equipment"]):
        for key, value in obj.items():
            same(row[key], value, f"{name} equipment {obj['name']} {key}")
        # Columns that do not apply to the type are empty.
        for key, cell in row.items():
            if key not in obj:
                check(cell == "", f"{name} equipment {obj['name']} {key} should be empty")
    check(all(math.isfinite(float(r["flow_gpm"])) for r in equipment), f"{name}: finite flows")

# A name with a comma comes back whole from a quoted field.
with tempfile.TemporaryDirectory() as tmp:
    net = os.path.join(tmp, "Q.NET")
    with open(net, "wb") as f:
        f.write(b'4,3,2,2,0,0,1,62.37,1.12,"Water"\r\n"IN","","A",60,0,0,0,0,4\r\n'
                b'"P,1","A","N",4,100,.0000375,0,0,1\r\n"PB","N","B",4,100,.0000375,0,0,1\r\n'
                b'"OUT","","B",0,0,0,0,0,4\r\n"A",0,0\r\n"N",0,0\r\n"B",0,0\r\n')
    out = subprocess.run([kalvo, "solve", net, "-f", "csv"], capture_output=True).stdout.decode()
    rows = list(csv.reader(io.StringIO(out.split("\r\n\r\n", 1)[1], newline="")))
    check(rows[1][0] == "P,1" and rows[1][2] == "A", f"name with a comma: {rows[1]!r}")

sys.exit(1 if failures else 0)
