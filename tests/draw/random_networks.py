"""Writes networks for the drawing test: random_networks.py DIR [COUNT].

Seeded, the same every run: grids (whose straight rows tempt a layout to
run lines through nodes), trees, rings with chords, items in parallel,
pumps and valves, names of every length up to 38 characters and with the
characters XML escapes, up to the 100 records the tables hold; and JSON
networks of the same kinds with tanks, reservoirs and nozzles.
"""
import json
import os
import random
import sys


def name(rnd, prefix, k):
    roll = rnd.random()
    if roll < 0.08:
        return (f"{prefix}{k}-LONG-NAME-OF-THIS-ITEM-FOR-THE-TEST-" * 2)[:38]
    if roll < 0.12:
        return f"{prefix}<{k}>&\"q\""
    return f"{prefix}{k}"


def parts(seed):
    rnd = random.Random(seed)
    kind = ("grid", "tree", "ring")[seed % 3]
    nodes, links = [], []
    if kind == "grid":
        w, h = rnd.randint(3, 8), rnd.randint(3, 8)
        while w * h > 60:
            h -= 1
        nodes = [f"G{x}_{y}" for y in range(h) for x in range(w)]
        for y in range(h):
            for x in range(w):
                if x + 1 < w:
                    links.append((f"G{x}_{y}", f"G{x + 1}_{y}"))
                if y + 1 < h:
                    links.append((f"G{x}_{y}", f"G{x}_{y + 1}"))
    elif kind == "tree":
        count = rnd.randint(10, 60)
        nodes = [f"T{k}" for k in range(count)]
        for k in range(1, count):
            links.append((nodes[rnd.randrange(max(0, k - 4), k)], nodes[k]))
    else:
        count = rnd.randint(8, 50)
        nodes = [f"R{k}" for k in range(count)]
        links = [(nodes[k], nodes[(k + 1) % count]) for k in range(count)]
        for _ in range(rnd.randint(1, count // 3)):
            a, b = rnd.sample(nodes, 2)
            links.append((a, b))
    # A few items in parallel.
    for _ in range(rnd.randint(0, 3)):
        links.append(rnd.choice(links))
    outlets = rnd.sample(nodes, min(len(nodes) - 1, rnd.randint(2, 4)))
    budget = 100 - len(outlets)
    links = links[:budget]
    nodes = [n for n in nodes if any(n in l for l in links) or n in outlets]
    names = {n: name(rnd, "N", i) if rnd.random() < 0.15 else n for i, n in enumerate(nodes)}
    items = []
    for k, (a, b) in enumerate(links):
        roll = rnd.random()
        if roll < 0.08:
            items.append((name(rnd, "PU", k), names[a], names[b], 100, 95, 80, 55, 200, 3))
        elif roll < 0.16:
            items.append((name(rnd, "V", k), names[a], names[b], 30, 0, 0, 0, 0, 2))
        else:
            items.append((name(rnd, "P", k), names[a], names[b], rnd.choice([2, 3, 4, 6]), rnd.randint(50, 900),
                          0.00005, 0, 0, 1))
    for k, n in enumerate(outlets):
        items.append((f"IO{k}", "", names[n], 60 if k == 0 else rnd.randint(5, 40), 0, 0, 0, 0, 4))
    elevations = {n: rnd.randint(0, 30) for n in nodes}
    return rnd, [names[n] for n in nodes], [elevations[n] for n in nodes], items


def network(seed):
    _, nodes, elevations, items = parts(seed)
    count = {t: sum(1 for i in items if i[-1] == t) for t in (1, 2, 3, 4)}
    lines = [f"{len(items)},{len(nodes)},{count[4]},{count[1]},{count[3]},{count[2]},1,62.37,1.12,\"Water\""]
    quote = lambda s: '"' + s.replace('"', "'") + '"'
    for i in items:
        lines.append(",".join([quote(i[0]), quote(i[1]), quote(i[2])] + [str(v) for v in i[3:]]))
    for n, elevation in zip(nodes, elevations):
        lines.append(f"{quote(n)},{elevation},0")
    return "\r\n".join(lines) + "\r\n"


def json_network(seed):
    """The network of a seed as a JSON network with what only it holds:
    its inlet/outlets tanks by their level, reservoirs by their head or
    pressures in turn, and nozzles at a fifth of its nodes."""
    rnd, nodes, elevations, items = parts(seed)
    fields = {1: ("pipe", ("diameter_in", "length_ft", "relative_roughness")), 2: ("valve", ("cv",)),
              3: ("pump", ("shutoff_rise_psi", "rise_50_psi", "rise_100_psi", "rise_150_psi", "rated_flow_gpm"))}
    equipment = []
    for k, i in enumerate(items):
        item = {"name": i[0], "type": "inlet/outlet" if i[-1] == 4 else fields[i[-1]][0], "up_node": i[1],
                "down_node": i[2]}
        if i[-1] == 4:
            at = elevations[nodes.index(i[2])]
            item.update(({"level_ft": i[3] * 2.3}, {"head_ft": at + i[3] * 2.3}, {"pressure_psig": i[3]})[k % 3])
        else:
            item.update(zip(fields[i[-1]][1], i[3:8]))
            if i[-1] == 1:
                item["relative_roughness"] = 0.00005
        equipment.append(item)
    doc = {"liquid": {"name": "Water", "density_lb_ft3": 62.37, "viscosity_cp": 1.12},
           "nodes": [dict({"name": n, "elevation_ft": e, "net_flow_gpm": 0},
                          **({"emitter_k": round(rnd.uniform(0.5, 3), 2)} if rnd.random() < 0.2 else {}))
                     for n, e in zip(nodes, elevations)],
           "equipment": equipment}
    return json.dumps(doc, indent=1) + "\n"


def main():
    out = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 12
    os.makedirs(out, exist_ok=True)
    for seed in range(1, count + 1):
        with open(os.path.join(out, f"DRAW{seed}.NET"), "w", encoding="cp437", newline="") as f:
            f.write(network(seed))
    # A quarter as many again with tanks, reservoirs and nozzles.
    for seed in range(count + 1, count + 1 + max(1, count // 4)):
        with open(os.path.join(out, f"DRAW{seed}.json"), "w", encoding="utf-8", newline="") as f:
            f.write(json_network(seed))


if __name__ == "__main__":
    main()
