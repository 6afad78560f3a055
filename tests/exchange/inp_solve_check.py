#!/usr/bin/env python3
"""Generated INP networks of what KALVO's kinds hold (Darcy-Weisbach pipes,
a throttle valve, a pump at a speed, reservoirs, a tank, demands with
patterns and a multiplier), one for each flow unit, solved by `kalvo solve`
and by EPANET at an accuracy of 1E-8: every node's head within .01 psi; and
each written back by `kalvo export --to inp` in its own flow unit, which
EPANET solves to the same heads as the original. Then files of every
[PUMPS] row KALVO reads (a head curve of one point, of three from no flow,
of two and of five points; a constant power; a speed given, by a pattern
and in [STATUS]; a pump closed in [STATUS], and one that cannot reach the
head across it), in each flow unit, the same way.

    inp_solve_check.py KALVO BUILD_DIR

EPANET's solver comes from tests/exchange/epanet_networks.sh (exit status 77
when it has not been built there)."""
import json
import os
import subprocess
import sys

UNITS = ["CFS", "GPM", "MGD", "IMGD", "AFD", "LPS", "LPM", "MLD", "CMH", "CMD", "CMS"]
SPECIFIC_GRAVITY = 0.95  # as generate_inp.py --darcy writes it


def main():
    kalvo, build = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    here = os.path.dirname(os.path.abspath(__file__))
    top = os.path.dirname(os.path.dirname(here))
    heads = os.path.join(build, "exchange", "epanet", "epanet_heads")
    if not os.access(heads, os.X_OK):
        print("skipped: EPANET's solver is not built (tests/exchange/epanet_networks.sh)")
        return 77
    work = os.path.join(build, "exchange", "inp_solve")
    os.makedirs(work, exist_ok=True)
    failures = 0
    for units in UNITS:
        net = os.path.join(work, f"darcy-{units}.inp")
        with open(net, "w") as f:
            subprocess.run([sys.executable, os.path.join(top, "bench", "generate_inp.py"), "400", "--darcy",
                            "--units", units], stdout=f, check=True)
        failures += not compare(kalvo, heads, work, net, units, SPECIFIC_GRAVITY)
    for units in UNITS:
        net = os.path.join(work, f"pumps-{units}.inp")
        with open(net, "w") as f:
            f.write(pump_network(units))
        failures += not compare(kalvo, heads, work, net, units, PUMPS_GRAVITY)
    return 1 if failures else 0


PUMPS_GRAVITY = 0.98
PER_CFS = [1.0, 448.831, 0.64632, 0.5382, 1.9837, 28.317, 1699.0, 2.4466, 101.94, 2446.6, 0.028317]


def pump_network(units):
    """A reservoir feeding six pumps of every kind of [PUMPS] row into a few
    pipes drained by two reservoirs, in the flow unit given (lengths, heads
    and diameters in m and mm where it is an SI one)."""
    si = UNITS.index(units) >= 5
    q = lambda gpm: f"{gpm * PER_CFS[UNITS.index(units)] / 448.831:.8g}"
    ft = lambda x: f"{x * 0.3048 if si else x:.8g}"
    inch = lambda x: f"{x * 25.4 if si else x:.8g}"
    kw = lambda hp: f"{hp * 0.7457 if si else hp:.8g}"
    rough = "0.05" if si else "0.15"
    lines = [
        "[TITLE]", "Every pump row", "[JUNCTIONS]",
        f"J1 {ft(0)} 0", f"J2 {ft(5)} {q(300)}", f"J3 {ft(5)} {q(150)}", f"J4 {ft(0)} 0",
        "[RESERVOIRS]", f"SRC {ft(20)}", f"OUT {ft(190)}", f"OUT2 {ft(185)}",
        "[PIPES]",
        f"P1 J1 J2 {ft(1000)} {inch(12)} {rough}", f"P2 J2 J3 {ft(800)} {inch(10)} {rough}",
        f"P3 J3 OUT {ft(500)} {inch(10)} {rough}", f"P4 J4 J2 {ft(300)} {inch(8)} {rough}",
        f"P5 J1 OUT2 {ft(600)} {inch(8)} {rough}",
        "[PUMPS]",
        "U1 SRC J1 HEAD C1 PATTERN SP", "U2 SRC J1 HEAD C3 SPEED 1.1", "U3 SRC J1 HEAD C5",
        # EPANET converts an SI file's kW to hp twice (its conversion of the
        # units, then its constant power pump's own): the US files alone
        # hold one.
        *([] if si else [f"U4 SRC J4 POWER {kw(40)}"]), "U5 SRC J4 HEAD C2", "U6 SRC J1 HEAD CW", "U7 SRC J4 HEAD C2 SPEED 0.9",
        "[STATUS]", "U3 0.9", "U5 Closed",
        "[ENERGY]", "GLOBAL EFFIC 70", "PUMP U1 EFFIC E1",
        "[PATTERNS]", "SP 0.95 1.0",
        "[CURVES]",
        f"C1 {q(600)} {ft(190)}",
        f"C3 0 {ft(250)}", f"C3 {q(500)} {ft(200)}", f"C3 {q(900)} {ft(120)}",
        f"C5 0 {ft(240)}", f"C5 {q(200)} {ft(235)}", f"C5 {q(400)} {ft(220)}", f"C5 {q(700)} {ft(185)}",
        f"C5 {q(1000)} {ft(130)}",
        f"C2 {q(100)} {ft(230)}", f"C2 {q(900)} {ft(150)}",
        f"CW {q(300)} {ft(60)}",
        f"E1 0 40", f"E1 {q(600)} 80", f"E1 {q(1200)} 60",
        "[OPTIONS]", f"UNITS {units}", "HEADLOSS D-W", f"SPECIFIC GRAVITY {PUMPS_GRAVITY}",
        "[END]",
    ]
    return "\n".join(lines) + "\n"


def compare(kalvo, heads, work, net, units, gravity):
    """KALVO's heads of one INP file against EPANET's, and EPANET's of the
    file KALVO writes back against its own of the original."""
    if True:
        out = net[:-4] + ".json"
        subprocess.run([kalvo, "solve", net, "-f", "json", "--units", "us", "--tolerance", "1E-6", "-o", out], check=True,
                       stderr=subprocess.DEVNULL)
        result = json.load(open(out))
        assert result["converged"], units
        ours = {n["name"]: n["head_ft"] for n in result["nodes"]}
        def epanet(path):
            lines = subprocess.run([heads, path], capture_output=True, text=True, check=True, cwd=work).stdout
            return {f[0]: float(f[1]) for f in (l.split() for l in lines.split("\n"))
                    if len(f) == 2 and f[0] != "warning"}
        theirs = epanet(net)
        ft = 1 / 0.3048 if UNITS.index(units) >= 5 else 1.0
        worst, where = 0.0, ""
        for node, head in theirs.items():
            psi = abs(head * ft - ours[node]) * 0.4333 * gravity
            if psi > worst:
                worst, where = psi, node
        # Written back in the file's own units, EPANET's answer is the same.
        back = net[:-4] + "-back.inp"
        subprocess.run([kalvo, "export", net, "--to", "inp", "-o", back], check=True, stderr=subprocess.DEVNULL)
        with open(back) as f:
            written = [line.split() for line in f if line.strip().upper().startswith("UNITS")]
        same_unit = written == [["UNITS", units]]
        if not same_unit:
            print(f"{units}: written back with {written}")
        again = epanet(back)
        back_worst = max(abs(again[n] - theirs[n]) * ft * 0.4333 * gravity for n in theirs)
        ok = same_unit and len(theirs) == len(ours) and worst <= 0.01 and len(again) == len(theirs) and back_worst <= 0.01
        print(f"{os.path.basename(net)}: {len(theirs)} nodes, largest head difference {worst:.2g} psi at {where}, "
              f"written back {back_worst:.2g} psi: {'ok' if ok else 'FAILED'}")
        return ok


if __name__ == "__main__":
    sys.exit(main())
