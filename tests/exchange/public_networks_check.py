#!/usr/bin/env python3
"""Every public INP network in bench/networks/ (plain or gzipped) through
`kalvo check` on standard input: it is read (status 0 or 1), or refused with
status 2 and a line that names the line and section at fault. No signal, no
other status, no silence, no more than a minute a file.

    public_networks_check.py KALVO NETWORKS_DIR"""
import glob
import gzip
import os
import re
import subprocess
import sys

REFUSAL = re.compile(r"^kalvo: standard input: line [0-9]+, \[[A-Z]+\]")


def main():
    kalvo, folder = sys.argv[1], sys.argv[2]
    nets = sorted(glob.glob(os.path.join(folder, "*.inp")) + glob.glob(os.path.join(folder, "*.inp.gz")))
    if not nets:
        print(f"no networks in {folder}")
        return 1
    faults = []
    for path in nets:
        opener = gzip.open if path.endswith(".gz") else open
        with opener(path, "rb") as f:
            text = f.read()
        try:
            r = subprocess.run([kalvo, "check", "-"], input=text, capture_output=True, timeout=60)
        except subprocess.TimeoutExpired:
            faults.append(f"{path}: no answer in 60 s")
            continue
        err = r.stderr.decode(errors="replace")
        errors = [l for l in err.splitlines() if l.startswith("kalvo: ") and ": warning:" not in l]
        name = os.path.basename(path)
        if r.returncode in (0, 1):
            print(f"{name}: read (status {r.returncode})")
        elif r.returncode == 2 and errors and REFUSAL.match(errors[-1]):
            print(f"{name}: refused: {errors[-1]}")
        else:
            faults.append(f"{name}: status {r.returncode}, {err.strip()[-300:]!r}")
    for f in faults:
        print("FAIL", f)
    print(f"{len(nets) - len(faults)} passed, {len(faults)} failed")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
