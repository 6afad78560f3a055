#!/usr/bin/env python3
"""Writes the link order of the program's functions that its commands run.

  tools/hot_functions.py <path-to-kalvo> [--out src/hot_functions.txt]

Runs the program's small commands (check, solve in every format, report,
export, a JSON network and an INP file solved, --version, help) on the
shipped examples under callgrind, finds the functions whose code each run
executes (the program's symbol table, as nm gives it), and writes their
sections, those used by the most commands first and those of the same
commands together, one a line. The link
puts these sections together at the start of the code (gold's
--section-ordering-file), so that a command maps in a few contiguous pages
of the program instead of pages spread over all of it: the kernel maps
64 KB around each page a process touches, and the screens, the drawing and
the rarely used paths then stay unmapped.

A name that no longer exists is ignored by the link and a new function
missing from the list lands after the listed ones, so a stale list costs
only pages, never correctness. Run it again after large changes, on a
Release build.
"""
import argparse
import bisect
import collections
import os
import re
import shutil
import subprocess
import sys
import tempfile

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def functions(binary):
    """The program's functions as sorted (start, size, name) triples."""
    out = subprocess.run(["nm", "-S", "--defined-only", binary], capture_output=True, text=True, check=True).stdout
    syms = []
    for line in out.splitlines():
        p = line.split()
        if len(p) >= 4 and p[2] in "tTwW":
            syms.append((int(p[0], 16), int(p[1], 16), p[3]))
    syms.sort()
    return syms


def executed(profile, binary, syms):
    """The names of the functions of binary that a callgrind profile written
    with --dump-instr=yes executed."""
    starts = [s[0] for s in syms]
    base = "/" + os.path.basename(binary)
    names, ours, last, hit = {}, False, 0, set()
    with open(profile) as f:
        for line in f:
            c = line[:1]
            if c and c in "0123456789+-*":
                tok = line.split()[0]
                if tok == "*":
                    a = last
                elif tok[0] in "+-":
                    a = last + int(tok, 0)
                else:
                    try:
                        a = int(tok, 0)
                    except ValueError:
                        continue
                last = a
                if ours:
                    i = bisect.bisect_right(starts, a) - 1
                    if i >= 0 and a < syms[i][0] + syms[i][1]:
                        hit.add(syms[i][2])
                continue
            m = re.match(r"(c?ob)=\((\d+)\)(?: (.*))?", line.strip())
            if m:
                if m.group(3):
                    names[m.group(2)] = m.group(3)
                if m.group(1) == "ob":
                    ours = names.get(m.group(2), "").endswith(base)
    return hit


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("kalvo")
    p.add_argument("--out", default=os.path.join(TOP, "src", "hot_functions.txt"))
    a = p.parse_args()
    kalvo = os.path.abspath(a.kalvo)
    syms = functions(kalvo)
    work = tempfile.mkdtemp()
    try:
        for name in ("LOOP.NET", "LARGE.NET", "BIG.NET", "GRID.NET", "EXAMPLE.NET"):
            shutil.copy(os.path.join(TOP, "examples", name), work)
        j, inp = os.path.join(work, "LOOP.json"), os.path.join(work, "LOOP.inp")
        runs = [["export", "LOOP.NET", "--to", "json", "-o", j], ["export", "LOOP.NET", "--to", "inp", "-o", inp],
                ["--version"], ["help", "solve"], ["check", "LOOP.NET"], ["check", "EXAMPLE.NET"],
                ["solve", "LOOP.NET"], ["solve", "LARGE.NET", "-f", "json"], ["solve", "BIG.NET", "-f", "csv"],
                ["solve", "GRID.NET", "-f", "csv", "--table", "nodes"], ["report", "LARGE.NET"],
                ["solve", j, "-f", "json"], ["solve", inp, "-f", "json"], ["check", inp]]
        uses = collections.defaultdict(int)  # function: the runs that ran it, one bit each
        for k, argv in enumerate(runs):
            profile = os.path.join(work, f"callgrind.{k}")
            subprocess.run(["valgrind", "--tool=callgrind", "--dump-instr=yes", f"--callgrind-out-file={profile}",
                            kalvo] + argv, cwd=work, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            for name in executed(profile, kalvo, syms):
                uses[name] |= 1 << k
    finally:
        shutil.rmtree(work)
    if not uses:
        sys.exit("hot_functions.py: no function of the program ran (is valgrind installed?)")
    lines = []
    # The functions every run uses first; then those of the same runs side
    # by side, so that one command's own code lies together.
    for name, _ in sorted(uses.items(), key=lambda x: (-bin(x[1]).count("1"), x[1], x[0])):
        # A function's section; static initialisers sit in .text.startup and
        # the cold parts GCC splits off in .text.unlikely.
        if name.endswith(".cold"):
            lines.append(".text.unlikely." + name[:-5])
        else:
            lines += [".text." + name, ".text.startup." + name]
    with open(a.out, "w") as f:
        f.write("\n".join(lines) + "\n")
    print(f"{len(uses)} functions written to {a.out}")


if __name__ == "__main__":
    main()
