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

# --table writes one plain table: one header, every row as long, and the
# same rows as the two-table file, in both unit systems.
for name in ("LOOP.NET", "LARGE.NET"):
    path = f"{examples}/{name}"
    for units in ("us", "si"):
        both = subprocess.run([kalvo, "solve", path, "-f", "csv", "--units", units], check=True,
                              capture_output=True).stdout.decode()
        parts = both.split("\r\n\r\n", 1)
        for table, expected in (("nodes", parts[0] + "\r\n"), ("equipment", parts[1])):
            one = subprocess.run([kalvo, "solve", path, "-f", "csv", "--units", units, "--table", table],
                                 check=True, capture_output=True).stdout.decode()
            rows = list(csv.reader(io.StringIO(one, newline="")))
            check(len(rows) > 1 and all(len(r) == len(rows[0]) for r in rows),
                  f"{name} {units} --table {table}: rows of {sorted(set(map(len, rows)))} cells")
            check("\r\n\r\n" not in one and one.endswith("\r\n"), f"{name} {units} --table {table}: no empty line")
            check(one == expected, f"{name} {units} --table {table}: the table of the two-table file")

# The same network in US and SI units: every key names its unit, and every
# figure agrees after conversion, from the exact definitions of the units.
LBF = 0.45359237 * 9.80665
KPA_PER_PSI = LBF / 0.0254 ** 2 / 1000
M3H_PER_GPM = 3.785411784e-3 * 60
SUFFIXES = [  # US ending, SI ending, factor; the longest endings first
    ("_ft_per_100ft", "_m_per_100m", 1.0),
    ("_psi_per_100ft", "_kpa_per_100m", KPA_PER_PSI / 0.3048),
    ("_ft_s", "_m_s", 0.3048),
    ("_lb_ft3", "_kg_m3", 0.45359237 / 0.3048 ** 3),
    ("_cp", "_mpa_s", 1.0),
    ("_gpm", "_m3h", M3H_PER_GPM),
    ("_psig", "_kpa", KPA_PER_PSI),
    ("_psia", "_kpa_abs", KPA_PER_PSI),
    ("_psi", "_kpa", KPA_PER_PSI),
    ("_hp", "_kw", 550 * 0.3048 * LBF / 1000),
    ("_in", "_mm", 25.4),
    ("_ft", "_m", 0.3048),
]


def si_key(key):
    if key == "cv":
        return "kv", M3H_PER_GPM / math.sqrt(KPA_PER_PSI / 100)
    for us, si, factor in SUFFIXES:
        if key.endswith(us):
            return key[: -len(us)] + si, factor
    return key, None


def agree(us_obj, si_obj, what):
    keys = [si_key(k)[0] for k in us_obj]
    check(keys == list(si_obj), f"{what}: SI keys {list(si_obj)} for US keys {list(us_obj)}")
    for key, value in us_obj.items():
        other, factor = si_key(key)
        got = si_obj.get(other)
        if isinstance(value, dict):
            agree(value, got, f"{what} {key}")
        elif isinstance(value, list):
            check(isinstance(got, list) and len(got) == len(value), f"{what} {key}: {len(value)} elements")
            for u, v in zip(value, got or []):
                agree(u, v, f"{what} {key} {u.get('name')}")
        elif factor is None or value is None or isinstance(value, bool):
            check(got == value, f"{what} {key}: {got!r} vs {value!r}")
        else:
            want = value * factor
            check(got is not None and abs(got - want) <= 1e-12 * abs(want), f"{what} {other}: {got!r} vs {want!r}")


US_FIGURES = {"pipe": ["diameter_in", "length_ft", "velocity_ft_s", "reynolds_number", "friction_factor",
                       "head_loss_ft_per_100ft", "head_loss_psi_per_100ft", "low_flow_range"],
              "valve": ["cv", "head_loss_psi", "head_loss_ft"],
              "pump": ["head_ft", "power_hp", "fraction_of_rated_flow"]}
SI_FIGURES = {"pipe": ["diameter_mm", "length_m", "velocity_m_s", "reynolds_number", "friction_factor",
                       "head_loss_m_per_100m", "head_loss_kpa_per_100m", "low_flow_range"],
              "valve": ["kv", "head_loss_kpa", "head_loss_m"],
              "pump": ["head_m", "power_kw", "fraction_of_rated_flow"]}
for name in ("LOOP.NET", "GRID.NET"):
    path = f"{examples}/{name}"
    us, si = (json.loads(subprocess.run([kalvo, "solve", path, "-f", "json", "--units", u], check=True,
                                        capture_output=True).stdout) for u in ("us", "si"))
    agree(us, si, name)
    check(list(si["liquid"]) == ["name", "density_kg_m3", "viscosity_mpa_s"], f"{name}: SI liquid keys")
    for n in si["nodes"]:
        check(all(k in n for k in ("elevation_m", "pressure_kpa", "pressure_kpa_abs", "head_m", "flow_error_m3h")),
              f"{name}: SI node keys {list(n)}")
    for system, figures in (("us", US_FIGURES), ("si", SI_FIGURES)):
        data = us if system == "us" else si
        for e in data["equipment"]:
            for key in figures.get(e["type"], []):
                check(key in e, f"{name} {system} {e['type']} {e['name']}: no {key}")
    for n in us["nodes"]:
        check(abs(n["pressure_psia"] - n["pressure_psig"] - 14.696) < 1e-9, f"{name}: psia of {n['name']}")
    # The CSV carries the same keys and values in SI as the JSON.
    text = subprocess.run([kalvo, "solve", path, "-f", "csv", "--units", "si"], check=True,
                          capture_output=True).stdout.decode()
    nodes_text, equipment_text = text.split("\r\n\r\n", 1)
    for rows, objs in ((list(csv.DictReader(io.StringIO(nodes_text + "\r\n", newline=""))), si["nodes"]),
                       (list(csv.DictReader(io.StringIO(equipment_text, newline=""))), si["equipment"])):
        check(len(rows) == len(objs), f"{name}: SI CSV rows")
        for row, obj in zip(rows, objs):
            for key, value in obj.items():
                same(row[key], value, f"{name} SI {obj['name']} {key}")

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
