#!/usr/bin/env python3
"""What KALVO and EPANET each do with the public INP networks.

For each network (NET.inp, or NET.inp.gz unpacked into a scratch folder):
`kalvo check`, `kalvo solve -f json` (its default method) and
`kalvo solve -f json --method newton`, and EPANET natively
(bench/epanet_survey.c) at the file's own accuracy and at 1E-8. Printed as
one Markdown table: whether KALVO reads the file (or the reason it gives
for refusing it), whether each solve converged and in how many iterations,
EPANET's trials and warning at both accuracies (cycled: the trial limit, or
a solution found only once the statuses were held), how far EPANET's
answer at its own accuracy is from its answer at 1E-8, and the largest
head and flow differences between KALVO and EPANET at 1E-8 where both
converge. Rerun it as the readers and solver grow.

  bench/survey.py --kalvo build/release/kalvo --epanet-survey /tmp/epanet_survey \\
      [bench/networks/*.inp*]

--epanet-survey names the runner built from bench/epanet_survey.c against a
native EPANET library, e.g.
  cc -O2 bench/epanet_survey.c -I EPANET/include EPANET_BUILD/lib/libepanet2.a -lm -lpthread
Without it only KALVO's columns are filled.
"""
import argparse
import glob
import gzip
import json
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
PSI_PER_FT = 0.4335  # water at 60 F: the pressure a foot of head makes


def materialise(path, work):
    """A plain INP file for path: itself, or its unpacked copy in work."""
    if not path.endswith(".gz"):
        return path
    out = os.path.join(work, os.path.basename(path)[:-3])
    with gzip.open(path, "rb") as src, open(out, "wb") as dst:
        shutil.copyfileobj(src, dst)
    return out


def run(argv, timeout):
    try:
        r = subprocess.run(argv, capture_output=True, timeout=timeout)
        return r.returncode, r.stdout.decode(errors="replace"), r.stderr.decode(errors="replace")
    except subprocess.TimeoutExpired:
        return None, "", "timed out"


def first_error(stderr):
    """The line KALVO gives for refusing a file (its warnings stripped)."""
    for line in stderr.splitlines():
        if ": warning:" not in line and "[" in line or "line" in line:
            return line.split(": ", 2)[-1] if line.startswith("kalvo: ") else line
    lines = [l for l in stderr.splitlines() if l.strip()]
    return lines[-1] if lines else ""


def kalvo_solve(kalvo, net, extra, timeout):
    """(cell text, results dict or None)."""
    rc, out, err = run([kalvo, "solve", net, "-f", "json", "--units", "us"] + extra, timeout)
    if rc is None:
        return "timed out", None
    if rc == 2:
        return "refused", None
    try:
        d = json.loads(out)
    except ValueError:
        return f"status {rc}, no JSON", None
    if isinstance(d, list):
        d = d[0]
    if d.get("converged"):
        return f"converged, {d.get('iterations')} its", d
    reason = (d.get("error") or "not converged").split(";")[0]
    return f"{reason[:60]} ({d.get('iterations')} its)", None


def epanet(runner, net, args, timeout):
    """(cell text, heads, flows, converged) of one EPANET run."""
    rc, out, err = run([runner, net] + args, timeout)
    if rc is None:
        return "timed out", None, None, False
    lines = out.splitlines()
    if rc != 0 or not lines or not lines[0].startswith("result"):
        return (lines[0] if lines else f"status {rc}"), None, None, False
    code, trials = int(lines[0].split()[1]), lines[0].split()[2]
    heads, flows = {}, {}
    for line in lines[1:]:
        f = line.split()
        if f[0] == "N":
            heads[f[1]] = float(f[2])
        elif f[0] == "L":
            flows[f[1]] = (f[2], f[3], float(f[4]))
    text = {0: "", 1: ", cycled: trial limit", 2: ", cycled: statuses held"}.get(code, f", warning {code}")
    return f"{trials} trials{text}", heads, flows, code not in (1, 2)


def largest(a, b):
    """The largest |a - b| over the keys both hold, and its key."""
    best, where = 0.0, ""
    for k, v in a.items():
        if k in b and abs(v - b[k]) >= best:
            best, where = abs(v - b[k]), k
    return best, where


def kalvo_values(d):
    heads = {n["name"]: n["head_ft"] for n in d.get("nodes", []) if "head_ft" in n}
    flows = {}
    for e in d.get("equipment", []):
        if "flow_gpm" in e:
            flows[e["name"]] = (e.get("up_node"), e.get("down_node"), e["flow_gpm"])
    return heads, flows


def signed(flows, reference):
    """Flows in the reference's direction (node 1 to node 2)."""
    out = {}
    for k, (a, b, q) in flows.items():
        if k in reference:
            ra, rb, _ = reference[k]
            out[k] = q if (a, b) == (ra, rb) else -q
    return out


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--kalvo", required=True)
    p.add_argument("--epanet-survey", help="the runner built from bench/epanet_survey.c")
    p.add_argument("--tolerance", help="KALVO's flow tolerance, gpm (default its own)")
    p.add_argument("--timeout", type=float, default=600)
    p.add_argument("networks", nargs="*")
    a = p.parse_args()
    nets = a.networks or sorted(glob.glob(os.path.join(HERE, "networks", "*.inp*")))
    print("| network | nodes / links | kalvo check | kalvo solve | kalvo newton | EPANET own accuracy | "
          "EPANET 1E-8 | EPANET own vs 1E-8, ft | KALVO vs EPANET 1E-8: head ft (psi), flow gpm |")
    print("|---|---|---|---|---|---|---|---|---|")
    with tempfile.TemporaryDirectory() as work:
        for path in nets:
            name = os.path.basename(path).split(".inp")[0]
            net = materialise(path, work)
            rc, _, err = run([a.kalvo, "check", net], a.timeout)
            check = "read" if rc in (0, 1) else ("timed out" if rc is None else f"refused: {first_error(err)}")
            tol = ["--tolerance", a.tolerance] if a.tolerance else []
            solve, kd = kalvo_solve(a.kalvo, net, tol, a.timeout)
            newton, _ = kalvo_solve(a.kalvo, net, tol + ["--method", "newton"], a.timeout)
            sizes, own, tight, drift, versus = "", "", "", "", ""
            if a.epanet_survey:
                own, h0, q0, ok0 = epanet(a.epanet_survey, net, [], a.timeout)
                tight, h8, q8, ok8 = epanet(a.epanet_survey, net, ["1e-8", "1000"], a.timeout)
                if h8 is not None or h0 is not None:
                    sizes = f"{len(h8 or h0)} / {len(q8 or q0)}"
                if h0 is not None and h8 is not None and ok0 and ok8:
                    dh, where = largest(h0, h8)
                    drift = f"{dh:.3g} ({where})"
                if kd is not None and h8 is not None and ok8:
                    kh, kq = kalvo_values(kd)
                    dh, hw = largest(kh, h8)
                    dq, qw = largest(signed(kq, q8), {k: v[2] for k, v in q8.items()})
                    versus = f"{dh:.3g} ({dh * PSI_PER_FT:.3g}) at {hw}; {dq:.3g} at {qw}"
            print(f"| {name} | {sizes} | {check} | {solve} | {newton} | {own} | {tight} | {drift} | {versus} |")
            sys.stdout.flush()
            if net != path:
                os.remove(net)


if __name__ == "__main__":
    main()
