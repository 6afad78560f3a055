#!/usr/bin/env python3
"""An INP file's own units and the sections KALVO keeps from it, through the
command line, on generated files (bench/generate_inp.py):

- `solve` gives the results in the file's own system (SI for an LPS file,
  US for a CFS one), the text naming the file's flow unit; `--units` wins;
- the quality, energy, reporting, times and map sections are carried by
  `export --to json` as they stood, change nothing in the solve, and are
  written again by `export --to inp`, so that INP -> JSON -> INP -> JSON
  keeps them line for line.

    inp_sections_check.py KALVO WORK_DIR"""
import json
import os
import subprocess
import sys

KEPT = ["[TIMES]", "[SOURCES]", "[QUALITY]", "[REACTIONS]", "[MIXING]", "[ENERGY]", "[REPORT]", "[LEAKAGE]",
        "[ROUGHNESS]", "[LABELS]", "[BACKDROP]", "[TAGS]"]


def sections(text):
    """The file's sections: heading -> lines, in order of first appearance."""
    out, heading = {}, None
    for line in text.split("\n"):
        s = line.strip()
        if s.startswith("["):
            heading = s.upper()
            out.setdefault(heading, [])
        elif heading and s and not s.startswith(";"):
            out[heading].append(line.rstrip())
    return out


def main():
    kalvo, work = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    top = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    os.makedirs(work, exist_ok=True)
    faults = []

    def generate(*args):
        return subprocess.run([sys.executable, os.path.join(top, "bench", "generate_inp.py"), *args],
                              capture_output=True, text=True, check=True).stdout

    def run(*args, stdin=None):
        r = subprocess.run([kalvo, *args], capture_output=True, text=True, cwd=work)
        if r.returncode != 0:
            faults.append(f"kalvo {' '.join(args)}: status {r.returncode}: {r.stderr.strip()}")
        return r.stdout

    def write(name, text):
        path = os.path.join(work, name)
        with open(path, "w") as f:
            f.write(text)
        return path

    # A network KALVO's kinds hold, with every section it keeps added: those
    # of a file with every section, a second [TIMES], and a [ROUGHNESS].
    # Without its pump (KALVO writes a pump's curve sampled, which its reader
    # does not hold yet) and the reservoir that feeds it.
    def pumpless(text):
        return "".join(l for l in text.splitlines(True) if not l.startswith(("PU1\t", "SRC2\t")))
    plain = pumpless(generate("100", "--darcy", "--units", "LPS"))
    every = sections(generate("100", "--every-section", "--units", "LPS"))
    every["[ENERGY]"] = [l for l in every["[ENERGY]"] if "PU1" not in l]
    added = "".join(f"\n{h}\n" + "".join(l + "\n" for l in every[h]) for h in KEPT if h in every and
                    h not in ("[TIMES]", "[REPORT]"))
    added += "\n[TIMES]\nHydraulic Timestep\t1:00\n\n[ROUGHNESS]\nP1\t0.5\n"
    kept_text = plain.replace("\n[END]\n", added + "\n[END]\n")
    plain_inp, kept_inp = write("plain-LPS.inp", plain), write("kept-LPS.inp", kept_text)
    expected = {h: l for h, l in sections(kept_text).items() if h in KEPT}
    if sorted(expected) != sorted(KEPT):
        faults.append(f"the generated file lacks {sorted(set(KEPT) - set(expected))}")

    # Units: the file's own system, else the one chosen.
    keys = {"us": ("flow_gpm", "head_ft", "pressure_psig"), "si": ("flow_m3h", "head_m", "pressure_kpa")}
    cfs_inp = write("plain-CFS.inp", pumpless(generate("100", "--darcy", "--units", "CFS")))
    for net, args, system in ((plain_inp, [], "si"), (plain_inp, ["--units", "us"], "us"),
                              (cfs_inp, [], "us"), (cfs_inp, ["--units", "SI"], "si")):
        result = json.loads(run("solve", net, "-f", "json", *args) or "{}")
        flow, head, pressure = keys[system]
        node, item = (result.get("nodes") or [{}])[0], (result.get("equipment") or [{}])[0]
        if head not in node or pressure not in node or flow not in item:
            faults.append(f"solve {os.path.basename(net)} {' '.join(args)}: not in {system} units: "
                          f"{sorted(node)} {sorted(item)}")
        csv = run("solve", net, "-f", "csv", "--table", "nodes", *args).split("\n")[0]
        if head not in csv.split(","):
            faults.append(f"solve {os.path.basename(net)} -f csv {' '.join(args)}: {csv}")
    for net, args, first in ((plain_inp, [], "Flows in LPS in the file; listed in m3/h"),
                             (plain_inp, ["--units", "us"], "Flows in LPS in the file; listed in gpm"),
                             (cfs_inp, [], "Flows in CFS in the file; listed in gpm")):
        text = run("solve", net, *args)
        if text.split("\n")[0] != first:
            faults.append(f"solve {os.path.basename(net)} {' '.join(args)}: the text begins {text[:60]!r}")

    # The kept sections change nothing in the solve.
    for fmt in ("json", "text"):
        if run("solve", plain_inp, "-f", fmt) != run("solve", kept_inp, "-f", fmt):
            faults.append(f"solve -f {fmt}: the kept sections change the results")

    # INP -> JSON: the sections as they stood.
    first_json = run("export", kept_inp, "--to", "json")
    doc = json.loads(first_json or "{}")
    if doc.get("inp_sections") != expected:
        faults.append(f"export --to json: inp_sections {doc.get('inp_sections')}, not {expected}")
    json_path = write("kept-LPS.json", first_json)
    # The JSON network keeps the file's flow unit, and solves as the file
    # does, in the file's own units unless told otherwise.
    if doc.get("inp_flow_unit") != "LPS":
        faults.append(f"export --to json: inp_flow_unit {doc.get('inp_flow_unit')}, not LPS")
    for args in ([], ["--units", "us"]):
        if run("solve", json_path, "-f", "json", *args) != run("solve", kept_inp, "-f", "json", *args):
            faults.append(f"the JSON network solves otherwise than the INP file it came from {' '.join(args)}")
    # JSON -> INP: after KALVO's own sections, before [END], line for line.
    back = run("export", json_path, "--to", "inp")
    back_path = write("kept-LPS-back.inp", back)
    if sections(back).get("[OPTIONS]") is None or not back.endswith("\n[END]\n"):
        faults.append("export --to inp: no [OPTIONS] or no [END] at the end")
    else:
        tail = back[back.index("\n[OPTIONS]\n"):]
        for heading, lines in expected.items():
            if {h: l for h, l in sections(tail).items() if h in KEPT}.get(heading) != lines:
                faults.append(f"export --to inp: {heading} not written back after KALVO's own as it stood")
    # INP -> JSON again: the same sections.
    again = json.loads(run("export", back_path, "--to", "json") or "{}")
    if again.get("inp_sections") != expected:
        faults.append(f"INP -> JSON -> INP -> JSON: inp_sections {again.get('inp_sections')}")

    for f in faults:
        print(f)
    print("INP units and kept sections:", "faults" if faults else "the file's own system; every section kept")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
