#!/usr/bin/env python3
"""Every INP network of EPANET's source (example-networks/ and tests/data/)
and generated ones exercising each pipe law in each flow unit, solved by
`kalvo solve` and by EPANET's first hydraulic period at an accuracy of 1E-8:
every node's head within .01 psi and every link's flow within
.05 gpm + 1E-4 |Q|, wherever EPANET converges. A network KALVO refuses
must be among the expected refusals below, with the reason it gives; one
that is refused no longer fails until it is taken off the list.

    epanet_source_check.py KALVO BUILD_DIR

KALVO_EPANET_ONLY=PART checks only the networks whose file name holds PART.

EPANET's solver comes from tests/exchange/epanet_networks.sh (exit status 77
when it has not been built there)."""
import json
import os
import re
import subprocess
import sys

# The reference solver's flow units per cfs, and its gpm per cfs.
FLOW_PER_CFS = {"CFS": 1.0, "GPM": 448.831, "MGD": 0.64632, "IMGD": 0.5382, "AFD": 1.9837, "LPS": 28.317,
                "LPM": 1699.0, "MLD": 2.4466, "CMH": 101.94, "CMD": 2446.6, "CMS": 0.028317}
SI = {"LPS", "LPM", "MLD", "CMH", "CMD", "CMS"}
PSI_PER_FT = 0.4333

# Networks refused for what is still to be built, by file name: a part of
# the reason KALVO gives.
EXPECTED_REFUSALS = {
    # The generated networks of tests/exchange/epanet_networks.sh with every
    # section (every-*): a control on a junction's pressure, which acts
    # during EPANET's solution at time 0 (its pswitch, after each converged
    # solution, until no control changes a link).
    **{f"every-{u}.inp": "a control on a junction's pressure, which EPANET applies within its "
                         "solution at time 0, cannot be held yet"
       for u in ["CFS", "GPM", "MGD", "IMGD", "AFD", "LPS", "LPM", "MLD", "CMH", "CMD", "CMS"]},
}

# Networks whose file written back EPANET still refuses, by file name, with
# what EPANET says: listed so that the check turns on once the export writes them.
EXPECTED_BACK_REFUSALS = {
    # Its kept [SOURCES] names pattern 3; the export folds the patterns into
    # the values at time 0 and writes no [PATTERNS] (EPANET's error 205).
    "Net2.inp": ("error", 200),
}

# Generated networks, one for each law in each flow unit: a loop fed by a
# reservoir and a tank, with minor losses, a pipe closed and opened at time
# 0 by a control, a check valve, and dead ends in the laminar range (P9,
# 0.02 gpm in 1 in) and the transition range (P10, about 2 gpm in 2 in).
LAWS = {"H-W": (100, 130, 140), "C-M": (0.011, 0.013, 0.012), "D-W": (0.5, 0.1, 1.5)}


def generated(law, units, pda=False):
    si = units in SI
    length = (lambda ft: ft * 0.3048) if si else (lambda ft: ft)
    diam = (lambda inch: inch * 25.4) if si else (lambda inch: inch)
    rough = LAWS[law]
    flow = FLOW_PER_CFS[units] / 448.831
    lines = ["[TITLE]", f"{law} pipes in {units}", "", "[JUNCTIONS]"]
    demands = {"J1": 300, "J2": 150, "J3": 200, "J4": 2, "J5": 0.02, "J6": 0.02, "J7": 2}
    for j, (node, q) in enumerate(demands.items()):
        lines.append(f"{node} {length(100 - 10 * j)} {q * flow}")
    lines += ["", "[RESERVOIRS]", f"R1 {length(250)}", "", "[TANKS]",
              f"T1 {length(180)} {length(15)} {length(0)} {length(30)} {length(40)} 0", "", "[PIPES]"]
    pipes = [("P1", "R1", "J1", 2000, 12, 0, 0, "Open"), ("P2", "J1", "J2", 1500, 8, 0, 2.5, "Open"),
             ("P3", "J2", "J3", 1200, 6, 1, 0, "Open"), ("P4", "J1", "J3", 1800, 8, 2, 0, "CV"),
             ("P5", "J3", "T1", 900, 10, 0, 1.0, "Open"), ("P6", "J3", "J4", 300, 2, 1, 0, "Open"),
             ("P7", "J4", "J5", 100, 1, 2, 0, "Open"), ("P8", "J2", "J5", 500, 4, 0, 0, "Closed"),
             ("P9", "J3", "J6", 100, 1, 1, 0, "Open"), ("P10", "J3", "J7", 300, 2, 1, 0, "Open")]
    for pid, a, b, ft, inch, r, ml, status in pipes:
        lines.append(f"{pid} {a} {b} {length(ft)} {diam(inch)} {rough[r]} {ml} {status}")
    # Controls: one on the reservoir's level, which acts at time 0 above or
    # below any level (EPANET compares volumes, and a reservoir has none),
    # one on the tank's level that does not act, and one at a later time.
    lines += ["", "[CONTROLS]", f"LINK P8 OPEN IF NODE R1 ABOVE {length(1000)}",
              f"LINK P3 CLOSED IF NODE T1 ABOVE {length(20)}", "LINK P6 CLOSED AT CLOCKTIME 1:00"]
    # A rule whose premise holds at time 0: EPANET checks rules only after
    # its first solution, so that it does not change it.
    lines += ["", "[RULES]", "RULE CLOSE-P2", f"IF TANK T1 LEVEL ABOVE {length(1)}", "THEN PIPE P2 STATUS IS CLOSED"]
    # The viscosity relative to water's, or in CFS and LPS files as the
    # kinematic viscosity itself (ft^2/s, m^2/s), as EPANET reads a value
    # below 1E-3.
    viscosity = 1.2 if units not in ("CFS", "LPS") else 1.2 * 1.1E-5 * (0.3048 ** 2 if si else 1)
    lines += ["", "[OPTIONS]", f"UNITS {units}", f"HEADLOSS {law}", "SPECIFIC GRAVITY 0.98", f"VISCOSITY {viscosity}",
              "DEMAND MULTIPLIER 1.1"]
    if pda:
        # Pressure-driven demand, the minimum and required pressures in the
        # file's pressure unit (psi, or m of the liquid in an SI file), so
        # that the junctions fall between them.
        psi = 1 / (0.4333 * 0.98 / 0.3048) if si else 1
        lines += ["DEMAND MODEL PDA", f"MINIMUM PRESSURE {40 * psi}", f"REQUIRED PRESSURE {90 * psi}",
                  "PRESSURE EXPONENT 0.6"]
    lines += ["", "[TIMES]", "DURATION 0", "", "[END]", ""]
    return "\n".join(lines)


def limits(units):
    """Tanks full and empty at time 0, in each of their links' ways: EPANET
    closes each link that would fill the full tank T1 or drain the empty
    T2. P2 would fill T1 (closed), P3 feeds J2 out of it (open), P10 a check
    valve into it (closed), P5 and P8 fill T2 (open), P12 would drain it
    towards a junction that P13 holds below its head (closed), V1 a throttle
    valve into T1 (closed)."""
    si = units in SI
    length = (lambda ft: ft * 0.3048) if si else (lambda ft: ft)
    diam = (lambda inch: inch * 25.4) if si else (lambda inch: inch)
    flow = FLOW_PER_CFS[units] / 448.831
    lines = ["[TITLE]", f"tanks at their limits in {units}", "", "[JUNCTIONS]"]
    for node, elev, q in (("J1", 120, 100), ("J2", 110, 400), ("J3", 90, 50), ("J4", 80, 80), ("J5", 50, 300),
                          ("J6", 100, 10), ("J7", 40, 100)):
        lines.append(f"{node} {length(elev)} {q * flow}")
    lines += ["", "[RESERVOIRS]", f"R1 {length(250)}", "", "[TANKS]",
              f"T1 {length(180)} {length(30)} {length(0)} {length(30)} {length(40)} 0",
              f"T2 {length(100)} {length(0)} {length(0)} {length(20)} {length(40)} 0", "", "[PIPES]"]
    pipes = [("P1", "R1", "J1", 1000, 12, "Open"), ("P2", "J1", "T1", 800, 8, "Open"),
             ("P3", "T1", "J2", 1200, 8, "Open"), ("P4", "J1", "J2", 1500, 4, "Open"),
             ("P5", "J3", "T2", 600, 6, "Open"), ("P6", "J1", "J3", 900, 8, "Open"),
             ("P7", "J3", "J4", 700, 6, "Open"), ("P8", "T2", "J5", 500, 8, "Open"),
             ("P9", "J4", "J5", 2500, 6, "Open"), ("P10", "J2", "T1", 900, 4, "CV"),
             ("P11", "J1", "J6", 300, 6, "Open"), ("P12", "T2", "J7", 500, 8, "Open"),
             ("P13", "J5", "J7", 1500, 4, "Open")]
    for pid, a, b, ft, inch, status in pipes:
        lines.append(f"{pid} {a} {b} {length(ft)} {diam(inch)} 120 0 {status}")
    lines += ["", "[VALVES]", f"V1 J6 T1 {diam(6)} TCV 5", "", "[OPTIONS]", f"UNITS {units}", "HEADLOSS H-W",
              "", "[TIMES]", "DURATION 0", "", "[END]", ""]
    return "\n".join(lines)


def gpvs(units):
    """General purpose valves, each by its head loss curve: G1 forward on a
    curve from no flow at no loss, G2 on a curve with a loss at no flow and
    beyond its last point, G3 carrying flow backward, G4 closed; and a PRV
    and an FCV, whose settings are in the file's units."""
    si = units in SI
    length = (lambda ft: ft * 0.3048) if si else (lambda ft: ft)
    diam = (lambda inch: inch * 25.4) if si else (lambda inch: inch)
    flow = FLOW_PER_CFS[units] / 448.831
    lines = ["[TITLE]", f"general purpose valves in {units}", "", "[JUNCTIONS]"]
    for node, elev, q in (("J1", 50, 0), ("J2", 40, 600), ("J3", 45, 0), ("J4", 30, 400), ("J5", 20, 300),
                          ("J6", 35, 0), ("J7", 10, 150), ("J8", 30, 120)):
        lines.append(f"{node} {length(elev)} {q * flow}")
    lines += ["", "[RESERVOIRS]", f"R1 {length(220)}", f"R2 {length(160)}", "", "[PIPES]"]
    for pid, a, b, ft, inch in (("P1", "R1", "J1", 1000, 12), ("P2", "J3", "J4", 800, 8), ("P3", "J2", "J5", 600, 8),
                                ("P4", "R2", "J6", 500, 10), ("P5", "J4", "J5", 900, 6), ("P6", "J1", "J3", 700, 10),
                                ("P7", "J8", "J4", 600, 6)):
        lines.append(f"{pid} {a} {b} {length(ft)} {diam(inch)} 120 0 Open")
    lines += ["", "[VALVES]", f"G1 J1 J2 {diam(8)} GPV L1 0", f"G2 J3 J2 {diam(6)} GPV L2 0",
              f"G3 J5 J6 {diam(8)} GPV L1 0", f"G4 J6 J4 {diam(6)} GPV L2 0",
              f"V1 J6 J7 {diam(6)} PRV {length(40 / 0.4333) if si else 40}", f"V2 J1 J8 {diam(4)} FCV {120 * flow}",
              "", "[STATUS]", "G4 Closed", "",
              "[CURVES]"]
    for cid, points in (("L1", ((0, 0), (300, 4), (800, 20), (1500, 60))), ("L2", ((0, 5), (400, 12), (900, 30)))):
        lines += [f"{cid} {q * flow} {length(h)}" for q, h in points]
    lines += ["", "[OPTIONS]", f"UNITS {units}", "HEADLOSS H-W", "", "[TIMES]", "DURATION 0", "", "[END]", ""]
    return "\n".join(lines)


def grid(side, law, pda):
    """A square grid of side x side junctions fed from a reservoir and a tank
    at two corners, pipes of several diameters and coefficients, in GPM."""
    rough = LAWS[law]
    lines = ["[TITLE]", f"{side} x {side} grid, {law}", "", "[JUNCTIONS]"]
    for i in range(side):
        for j in range(side):
            lines.append(f"J{i}_{j} {50 + (i * 7 + j * 3) % 40} {(i * 13 + j * 5) % 9 * 0.8}")
    lines += ["", "[RESERVOIRS]", "R 260", "", "[TANKS]", "T 150 60 0 80 50 0", "", "[PIPES]",
              f"PR R J0_0 500 24 {rough[0]}", f"PT T J{side - 1}_{side - 1} 500 16 {rough[1]}"]
    for i in range(side):
        for j in range(side):
            for di, dj, tag in ((1, 0, "v"), (0, 1, "h")):
                if i + di < side and j + dj < side:
                    d = (6, 8, 10, 12)[(i + 2 * j) % 4]
                    lines.append(f"P{tag}{i}_{j} J{i}_{j} J{i + di}_{j + dj} {300 + (i * j) % 7 * 50} {d} "
                                 f"{rough[(i + j) % 3]}")
    lines += ["", "[OPTIONS]", "UNITS GPM", f"HEADLOSS {law}"]
    if pda:
        lines += ["DEMAND MODEL PDA", "MINIMUM PRESSURE 10", "REQUIRED PRESSURE 60"]
    lines += ["", "[TIMES]", "DURATION 0", "", "[END]", ""]
    return "\n".join(lines)


def file_units(text):
    units, sg = "GPM", 1.0
    section = ""
    for line in text.split("\n"):
        line = line.split(";")[0].strip()
        if line.startswith("["):
            section = line.upper()
            continue
        words = line.upper().split()
        if section != "[OPTIONS]" or not words:
            continue
        if words[0] == "UNITS" and len(words) > 1:
            units = words[1]
        if words[0] == "SPECIFIC" and len(words) > 2:
            sg = float(words[2])
    return units, sg


def epanet(tool, path, work):
    out = subprocess.run([tool, path], capture_output=True, text=True, cwd=work).stdout
    nodes, links, trials, status = {}, {}, None, None
    for line in out.split("\n"):
        f = line.split()
        if len(f) == 3 and f[0] == "node":
            nodes[f[1]] = float(f[2])
        elif len(f) == 3 and f[0] == "link":
            links[f[1]] = float(f[2])
        elif len(f) == 3 and f[0] == "trials":
            trials, relerr = int(f[1]), float(f[2])
        elif len(f) == 2 and f[0] in ("status", "error"):
            status = (f[0], int(f[1]))
    return nodes, links, trials, status


def compare(kalvo, tool, path, work):
    name = os.path.basename(path)
    text = open(path, errors="replace").read()
    units, sg = file_units(text)
    ft = 1 / 0.3048 if units in SI else 1.0
    gpm = 448.831 / FLOW_PER_CFS.get(units, 448.831)
    nodes, links, trials, status = epanet(tool, path, work)
    out = os.path.join(work, name + ".json")
    if os.path.exists(out):
        os.remove(out)
    run = subprocess.run([kalvo, "solve", path, "-f", "json", "--units", "us", "--tolerance", "1E-6", "-o", out],
                         capture_output=True, text=True)
    # A run that settles where one rounding unit of pressure moves a flow by
    # more than 1E-6 gpm says so and still gives its results: compared too.
    unreachable = run.returncode != 0 and os.path.exists(out) and "tolerance unreachable" in run.stderr
    if unreachable:
        print(f"{name}: {run.stderr.strip().split(chr(10))[-1]}")
    if run.returncode != 0 and not unreachable:
        reason = run.stderr.strip().split("\n")[-1]
        if name in EXPECTED_REFUSALS and EXPECTED_REFUSALS[name] in reason:
            print(f"{name}: refused as expected: {reason}")
            return True
        print(f"{name}: FAILED, refused: {reason}")
        return False
    if name in EXPECTED_REFUSALS:
        print(f"{name}: solved now; take it off the expected refusals")
        return False
    if status is None or status[0] == "error":
        print(f"{name}: EPANET refuses it ({status}); KALVO solves it")
        return True
    result = json.load(open(out))
    ours_h = {n["name"]: n["head_ft"] for n in result["nodes"]}
    ours_q = {e["name"]: e.get("flow_gpm", 0.0) for e in result["equipment"]}
    converged = status[1] == 0
    worst_h, at_h, worst_q, at_q, ok = 0.0, "", 0.0, "", result["converged"] or unreachable
    for node, head in nodes.items():
        if node not in ours_h:
            print(f"{name}: node {node} missing")
            ok = False
            continue
        d = abs(head * ft - ours_h[node]) * PSI_PER_FT * sg
        if d > worst_h:
            worst_h, at_h = d, node
    for link, q in links.items():
        if link not in ours_q:
            print(f"{name}: link {link} missing")
            ok = False
            continue
        d = abs(q * gpm - ours_q[link])
        if d / (0.05 + 1E-4 * abs(q * gpm)) > worst_q:
            worst_q, at_q = d / (0.05 + 1E-4 * abs(q * gpm)), link
    # Written back by `export --to inp` (in the file's own units), EPANET's
    # answer is the same.
    back = os.path.join(work, name + ".back.inp")
    wrote = subprocess.run([kalvo, "export", path, "--to", "inp", "-o", back], capture_output=True, text=True)
    back_h = back_q = float("nan")
    if wrote.returncode != 0:
        print(f"{name}: export --to inp FAILED: {wrote.stderr.strip().splitlines()[-1]}")
        ok = False
    else:
        again_nodes, again_links, _, again_status = epanet(tool, back, work)
        if name in EXPECTED_BACK_REFUSALS:
            refused = again_status == EXPECTED_BACK_REFUSALS[name]
            print(f"{name}: written back, EPANET refuses it as expected" if refused else
                  f"{name}: written back, EPANET now reads it; take it off the expected refusals")
            ok = ok and refused
            again_nodes, again_links = dict(nodes), dict(links)
        back_h = max((abs(again_nodes.get(n, float("inf")) - h) * ft * PSI_PER_FT * sg for n, h in nodes.items()),
                     default=0.0)
        back_q = max((abs(again_links.get(l, float("inf")) - q) * gpm / (0.05 + 1E-4 * abs(q * gpm))
                      for l, q in links.items()), default=0.0)
        if converged and not (back_h <= 0.01 and back_q <= 1):
            ok = False
    if converged:
        ok = ok and worst_h <= 0.01 and worst_q <= 1
    print(f"{name}: {len(nodes)} nodes, {len(links)} links; EPANET {trials} trials"
          f"{'' if converged else ' (did not converge: not held to it)'}, KALVO {result['iterations']}; "
          f"largest head difference {worst_h:.2g} psi at {at_h}, flow {worst_q:.2g} of the tolerance at {at_q}; "
          f"written back {back_h:.2g} psi, {back_q:.2g} of the flow tolerance: "
          f"{'ok' if ok else 'FAILED'}")
    return ok


def main():
    kalvo, build = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    dir = os.path.join(build, "exchange", "epanet")
    tool = os.path.join(dir, "epanet_time0")
    if not os.access(tool, os.X_OK):
        print("skipped: EPANET's solver is not built (tests/exchange/epanet_networks.sh)")
        return 77
    work = os.path.join(build, "exchange", "epanet_source")
    os.makedirs(work, exist_ok=True)
    src = os.path.join(dir, "src", "epanet")
    paths = sorted(os.path.join(src, d, f) for d in ("example-networks", os.path.join("tests", "data"))
                   for f in os.listdir(os.path.join(src, d)) if f.endswith(".inp"))
    generated_dir = os.path.join(dir, "generated")
    if os.path.isdir(generated_dir):
        paths += sorted(os.path.join(generated_dir, f) for f in os.listdir(generated_dir) if f.endswith(".inp"))
    for law in LAWS:
        path = os.path.join(work, f"grid-{law}.inp")
        with open(path, "w") as f:
            f.write(grid(40, law, pda=law == "H-W"))
        paths.append(path)
    for law in LAWS:
        for units in FLOW_PER_CFS:
            path = os.path.join(work, f"law-{law}-{units}.inp")
            with open(path, "w") as f:
                f.write(generated(law, units))
            paths.append(path)
    for units in FLOW_PER_CFS:
        path = os.path.join(work, f"pda-{units}.inp")
        with open(path, "w") as f:
            f.write(generated("H-W", units, pda=True))
        paths.append(path)
    for units in ("GPM", "CFS", "LPS", "CMH"):
        path = os.path.join(work, f"gpv-{units}.inp")
        with open(path, "w") as f:
            f.write(gpvs(units))
        paths.append(path)
        path = os.path.join(work, f"limits-{units}.inp")
        with open(path, "w") as f:
            f.write(limits(units))
        paths.append(path)
    only = os.environ.get("KALVO_EPANET_ONLY")
    if only:
        paths = [p for p in paths if only in os.path.basename(p)]
    failures = sum(not compare(kalvo, tool, p, work) for p in paths)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
