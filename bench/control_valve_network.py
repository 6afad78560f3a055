#!/usr/bin/env python3
"""A JSON network of control valves and check valves from another JSON network.

    bench/control_valve_network.py IN.json OUT.json [FRACTION] [SEED]

Of its pipes, FRACTION (0.05 unless given) become control valves of a
random kind (prv, psv, fcv, pbv) and setting, and as many more take a check
valve. A valve joins only junctions and meets another only as EPANET
allows, so that the INP export runs in EPANET too.
"""
import json
import random
import sys


def main():
    src, dst = sys.argv[1], sys.argv[2]
    fraction = float(sys.argv[3]) if len(sys.argv) > 3 else 0.05
    rng = random.Random(int(sys.argv[4]) if len(sys.argv) > 4 else 1)
    doc = json.load(open(src))
    fixed = {e["down_node"] for e in doc["equipment"] if e["type"] == "inlet/outlet"}
    pipes = [e for e in doc["equipment"] if e["type"] == "pipe"]
    rng.shuffle(pipes)
    count = int(fraction * len(pipes))
    placed = []  # (kind, up, down)

    def clash(a, b):
        (ka, ua, da), (kb, ub, db) = a, b
        if ka == kb == "prv":
            return da == db or da == ub or ua == db
        if ka == kb == "psv":
            return ua == ub or ua == db or da == ub
        if ka == "prv" and kb == "psv":
            return da == ub
        if ka == "fcv" and kb == "psv":
            return da == ub
        if ka == "fcv" and kb == "prv":
            return ua == db
        return False

    touched = {}  # node -> valves placed at it
    made = 0
    for e in pipes:
        if made >= count:
            break
        up, dn = e["up_node"], e["down_node"]
        if up in fixed or dn in fixed:
            continue
        kind = rng.choice(["prv", "prv", "psv", "fcv", "pbv"])
        v = (kind, up, dn)
        near = touched.get(up, []) + touched.get(dn, [])
        if kind != "pbv" and any(p[0] != "pbv" and (clash(p, v) or clash(v, p)) for p in near):
            continue
        placed.append(v)
        touched.setdefault(up, []).append(v)
        touched.setdefault(dn, []).append(v)
        d = e["diameter_in"]
        for k in ("length_ft", "relative_roughness", "minor_loss_k", "fittings", "check_valve"):
            e.pop(k, None)
        e["type"] = kind
        e["diameter_in"] = d
        if kind == "fcv":
            e["setting_gpm"] = round(rng.uniform(5, 200), 3)
        elif kind == "pbv":
            e["setting_psi"] = round(rng.uniform(0.5, 5), 3)
        else:
            e["setting_psig"] = round(rng.uniform(20, 60), 3)
        made += 1
    checks = 0
    for e in pipes:
        if checks >= count:
            break
        if e["type"] == "pipe":
            e["check_valve"] = True
            checks += 1
    doc.pop("type_counts", None)
    json.dump(doc, open(dst, "w"), indent=1)
    print(f"{made} control valves, {checks} check valves of {len(pipes)} pipes", file=sys.stderr)


if __name__ == "__main__":
    main()
