#!/usr/bin/env python3
"""Whole processes of one or more KALVO builds beside EPANET, in one run.

For each network, each build's `solve -f json -o FILE`, `solve -f csv
--table nodes` and `check` run N times as processes pinned to one core, the
CSV and any messages read from a pipe and dropped; EPANET (bench/epanet_run.c, built against a native library)
runs N times on the INP file of the same name. Printed per network: the
median wall time and the median processor time (user + system, from the
child's own accounting, which leaves out this script's fork) of each, the
largest peak resident memory (one more run under /usr/bin/time), and
EPANET's own clock of its analysis
(EN_initH + EN_runH) and of its whole run.

  bench/processes.py --build old=/path/kalvo --build new=build/release/kalvo \\
      --epanet-run /tmp/epanet_run --inp-dir /tmp/inp --runs 11 NET...

An INP file is looked up as INP_DIR/<network name without .NET>.inp; a
network without one has no EPANET columns. A network that is itself an INP
file (`.inp`, or `.inp.gz`, decompressed into a temporary folder first, as
the public networks in bench/networks/ are) is what both programs read. A
command KALVO refuses (status 2 or more) is shown as refused with its
status, not timed. --no-epanet-for NAME skips EPANET on a network (its
set-up of a large grid takes minutes). --pairs adds the median ratio of
each command to EPANET's whole run, the two run in turn.
"""
import argparse
import gzip
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time


def run_once(argv, core):
    """Wall seconds, processor seconds, peak resident KB and the output."""
    read, write = os.pipe()
    start = time.perf_counter()
    pid = os.fork()
    if pid == 0:
        try:
            os.sched_setaffinity(0, {core})
            os.dup2(write, 1)
            null = os.open(os.devnull, os.O_WRONLY)
            os.dup2(null, 2)
            os.close(read)
            os.execv(argv[0], argv)
        finally:
            os._exit(127)
    os.close(write)
    chunks = []
    while True:
        chunk = os.read(read, 1 << 20)
        if not chunk:
            break
        chunks.append(chunk)
    os.close(read)
    _, status, usage = os.wait4(pid, 0)
    wall = time.perf_counter() - start
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss, b"".join(chunks), status


def peak_kb(argv, core):
    """The peak resident memory of one run, as /usr/bin/time measures it
    (a fork of this script would count the script's own pages)."""
    r = subprocess.run(["taskset", "-c", str(core), "/usr/bin/time", "-f", "%M"] + argv,
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    return int(r.stderr.decode().strip().splitlines()[-1])


def measure(argv, runs, core):
    """Median wall and processor seconds and peak KB, or None and the exit
    status when the program refuses (a status of 2 or more, or a signal)."""
    walls, cpus = [], []
    for _ in range(runs):
        wall, cpu, _, _, status = run_once(argv, core)
        if not os.WIFEXITED(status) or os.WEXITSTATUS(status) >= 2:
            return None, status
        walls.append(wall)
        cpus.append(cpu)
    return (statistics.median(walls), statistics.median(cpus), peak_kb(argv, core)), status


def plain_inp(net, folder):
    """The INP file to read for NET: itself, or a gzipped INP decompressed
    into FOLDER."""
    if not net.lower().endswith(".inp.gz"):
        return net
    out = os.path.join(folder, os.path.basename(net)[:-3])
    with gzip.open(net, "rb") as src, open(out, "wb") as dst:
        dst.write(src.read())
    return out


def stem_of(name):
    for ending in (".inp.gz", ".inp", ".net"):
        if name.lower().endswith(ending):
            return name[:-len(ending)]
    return name


def ms(seconds):
    return f"{seconds * 1000:.1f}" if seconds < 10 else f"{seconds:.2f} s"


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--build", action="append", required=True, help="NAME=PATH of a kalvo program")
    p.add_argument("--epanet-run", help="the EPANET runner built from bench/epanet_run.c")
    p.add_argument("--inp-dir", default=".")
    p.add_argument("--runs", type=int, default=11)
    p.add_argument("--core", type=int, default=2)
    p.add_argument("--no-epanet-for", action="append", default=[])
    p.add_argument("--pairs", action="store_true",
                   help="also run each command and EPANET's whole run in turn, and print the median ratio of the pairs")
    p.add_argument("networks", nargs="+")
    a = p.parse_args()
    builds = [b.split("=", 1) for b in a.build]
    folder = tempfile.TemporaryDirectory(prefix="kalvo-processes-")
    # The JSON written to a file, as a user keeps it; the CSV to the pipe.
    out = os.path.join(folder.name, "results.json")
    commands = [("json", ["solve", "{}", "-f", "json", "-o", out]),
                ("csv nodes", ["solve", "{}", "-f", "csv", "--table", "nodes"]), ("check", ["check", "{}"])]
    print("| network | build | " + " | ".join(f"{c} ms (cpu)" for c, _ in commands) + " | peak MB |")
    print("|---|---|" + "---|" * (len(commands) + 1))
    epanet_rows = []
    targets = []  # (name, what KALVO reads, EPANET's INP file)
    for net in a.networks:
        stem = stem_of(os.path.basename(net))
        is_inp = net.lower().endswith((".inp", ".inp.gz"))
        if is_inp:
            net = plain_inp(net, folder.name)
        for build, program in builds:
            cells, peak = [], 0
            for _, argv in commands:
                figures, status = measure([program] + [x.format(net) for x in argv], a.runs, a.core)
                if figures is None:
                    code = os.WEXITSTATUS(status) if os.WIFEXITED(status) else -os.WTERMSIG(status)
                    cells.append(f"refused ({code})")
                    continue
                wall, cpu, rss = figures
                cells.append(f"{ms(wall)} ({ms(cpu)})")
                peak = max(peak, rss)
            print(f"| {stem} | {build} | " + " | ".join(cells) + (f" | {peak / 1024:.1f} |" if peak else " | - |"))
            sys.stdout.flush()
        inp = net if is_inp else os.path.join(a.inp_dir, stem + ".inp")
        targets.append((stem, net, inp))
        if a.epanet_run and os.path.exists(inp) and stem not in a.no_epanet_for:
            runs = a.runs if os.path.getsize(inp) < 5e6 else 3
            analyses, totals = [], []
            walls, cpus = [], []
            peak = peak_kb([a.epanet_run, inp], a.core)
            for _ in range(runs):
                wall, cpu, _, out, _ = run_once([a.epanet_run, inp], a.core)
                walls.append(wall)
                cpus.append(cpu)
                m = re.search(rb"initH\+runH ([0-9.]+) s total ([0-9.]+) s iterations ([0-9]+)", out)
                if m:
                    analyses.append(float(m.group(1)))
                    totals.append(float(m.group(2)))
                    its = int(m.group(3))
            if analyses:
                epanet_rows.append(f"| {stem} | {ms(statistics.median(analyses))} ({its} its) | "
                                   f"{ms(statistics.median(totals))} | {ms(statistics.median(walls))} "
                                   f"({ms(statistics.median(cpus))}) | {peak / 1024:.1f} |")
    if a.pairs:
        # Each command of each build right after (and before) EPANET's run of
        # the same network, so that both see the machine as it is then: the
        # median of the ratios of their wall times.
        print()
        print("| network | command | " + " | ".join(f"{b} / EPANET" for b, _ in builds) + " |")
        print("|---|---|" + "---|" * len(builds))
        for stem, net, inp in targets:
            if not a.epanet_run or not os.path.exists(inp) or stem in a.no_epanet_for:
                continue
            for command, argv in commands:
                cells = []
                for _, program in builds:
                    ratios = []
                    for k in range(a.runs):
                        pair = [[program] + [x.format(net) for x in argv], [a.epanet_run, inp]]
                        if k % 2:
                            pair.reverse()
                        walls = [run_once(one, a.core)[0] for one in pair]
                        ratios.append(walls[0] / walls[1] if k % 2 == 0 else walls[1] / walls[0])
                    cells.append(f"{statistics.median(ratios):.2f}")
                print(f"| {stem} | {command} | " + " | ".join(cells) + " |")
                sys.stdout.flush()
    if epanet_rows:
        print()
        print("| network | EPANET analysis ms | EPANET read+set-up+analysis ms | EPANET process ms (cpu) | peak MB |")
        print("|---|---|---|---|---|")
        for row in epanet_rows:
            print(row)


if __name__ == "__main__":
    main()
