#!/usr/bin/env python3
"""Generated INP networks of what KALVO's kinds hold (Darcy-Weisbach pipes,
a throttle valve, a pump at a speed, reservoirs, a tank, demands with
patterns and a multiplier), one for each flow unit, solved by `kalvo solve`
and by EPANET at an accuracy of 1E-8: every node's head within .01 psi; and
each written back by `kalvo export --to inp` in its own flow unit, which
EPANET solves to the same heads as the original.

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
        out = os.path.join(work, f"darcy-{units}.json")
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
            psi = abs(head * ft - ours[node]) * 0.4333 * SPECIFIC_GRAVITY
            if psi > worst:
                worst, where = psi, node
        # Written back in the file's own units, EPANET's answer is the same.
        back = os.path.join(work, f"darcy-{units}-back.inp")
        subprocess.run([kalvo, "export", net, "--to", "inp", "-o", back], check=True, stderr=subprocess.DEVNULL)
        with open(back) as f:
            written = [line.split() for line in f if line.strip().upper().startswith("UNITS")]
        if written != [["UNITS", units]]:
            print(f"{units}: written back with {written}")
            failures += 1
        again = epanet(back)
        back_worst = max(abs(again[n] - theirs[n]) * ft * 0.4333 * SPECIFIC_GRAVITY for n in theirs)
        ok = len(theirs) == len(ours) and worst <= 0.01 and len(again) == len(theirs) and back_worst <= 0.01
        failures += not ok
        print(f"{units}: {len(theirs)} nodes, largest head difference {worst:.2g} psi at {where}, "
              f"written back {back_worst:.2g} psi: {'ok' if ok else 'FAILED'}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
