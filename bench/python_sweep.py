#!/usr/bin/python3
"""A sweep of a demand over the LARGE example: solved in the Python module
(one network kept loaded), by a `kalvo solve` process per case, and as the
engine's own benchmark solves it (solver_bench's WholeSolve); and the cost
of one call of solve() on LOOP beside the engine's own time for it.

usage: PYTHONPATH=<installed package folder> bench/python_sweep.py
           --kalvo PROGRAM --solver-bench SOLVER_BENCH [--count 1000]

Every figure comes from this one run, so that their ratios hold on a
machine whose speed drifts between runs."""

import argparse
import json
import pathlib
import subprocess
import tempfile
import time
import warnings

import kalvo

EXAMPLES = pathlib.Path(__file__).resolve().parent.parent / "examples"
NODE = "T1"  # a node of LARGE that withdraws 40 gpm


def demand(i, count):
    return 20 + 40 * i / count  # 20 to 60 gpm


def module_sweep(count, read):
    """The demand changed and the network solved again; with read, one
    column of the results read each time (the results' tables are made
    from their JSON on the first read)."""
    net = kalvo.read(EXAMPLES / "LARGE.NET")
    node = net.nodes[NODE]
    net.solve()
    start = time.perf_counter()
    for i in range(count):
        node.net_flow_gpm = demand(i, count)
        results = net.solve()
        if read:
            results.array("flow_gpm")
    return (time.perf_counter() - start) / count


def module_solves(path, count):
    """solve() alone, the network unchanged: the cost of a call."""
    net = kalvo.read(path)
    net.solve()
    start = time.perf_counter()
    for _ in range(count):
        net.solve()
    return (time.perf_counter() - start) / count


def process_sweep(program, count):
    text = (EXAMPLES / "LARGE.NET").read_text(encoding="latin-1")
    with tempfile.TemporaryDirectory() as folder:
        paths = []
        net = kalvo.read(text)
        for i in range(count):
            net.nodes[NODE].net_flow_gpm = demand(i, count)
            path = pathlib.Path(folder) / f"case{i}.NET"
            net.write(path)
            paths.append(path)
        start = time.perf_counter()
        for path in paths:
            done = subprocess.run([program, "solve", str(path), "--format", "json", "--quiet"], capture_output=True)
            json.loads(done.stdout)["nodes"]
        return (time.perf_counter() - start) / count


def engine_solve(solver_bench, name):
    done = subprocess.run([solver_bench, f"--benchmark_filter=^WholeSolve/{name}$", "--benchmark_format=json",
                           "--benchmark_min_time=1"], capture_output=True, check=True, text=True)
    bench = json.loads(done.stdout)["benchmarks"][0]
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3}[bench["time_unit"]]
    return bench["real_time"] * scale


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--kalvo", required=True)
    parser.add_argument("--solver-bench", required=True)
    parser.add_argument("--count", type=int, default=1000)
    args = parser.parse_args()
    warnings.simplefilter("ignore", kalvo.SolveWarning)
    engine = engine_solve(args.solver_bench, "LARGE")
    module = module_sweep(args.count, False)
    reading = module_sweep(args.count, True)
    processes = process_sweep(args.kalvo, args.count)
    unchanged = module_solves(EXAMPLES / "LARGE.NET", args.count)
    loop = module_solves(EXAMPLES / "LOOP.NET", 10 * args.count)
    loop_engine = engine_solve(args.solver_bench, "LOOP")
    us = 1e6
    print(f"LARGE, {args.count} solves, per solve:")
    print(f"  engine (solver_bench WholeSolve/LARGE)  {engine * us:9.1f} us")
    print(f"  module, demand changed                  {module * us:9.1f} us  ({module / engine:.2f} x engine)")
    print(f"  module, demand changed, one array read  {reading * us:9.1f} us  ({reading / engine:.2f} x engine)")
    print(f"  module, unchanged                       {unchanged * us:9.1f} us  ({unchanged / engine:.2f} x engine)")
    print(f"  kalvo solve process                     {processes * us:9.1f} us  ({processes / module:.1f} x module)")
    print(f"LOOP, per solve: engine {loop_engine * us:.1f} us, module {loop * us:.1f} us: "
          f"{(loop - loop_engine) * us:.1f} us the call's own")


if __name__ == "__main__":
    main()
