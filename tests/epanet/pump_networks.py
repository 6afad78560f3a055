"""Writes networks with pumps for the EPANET comparison: pump_networks.py DIR [COUNT].

Each network (seeded, the same every run) has a supply and a few outlets
at fixed pressures, one to three pumps of various curves in series or in
parallel, and pipes and a valve to the outlets, so that the pumps run over
a good part of their curves. No loop: a pipe of a loop can carry so little
that the two programs' low-flow friction laws (documented in the INP
writer) would be what is compared.
"""
import os
import random
import sys


def network(seed):
    rnd = random.Random(seed)
    items, nodes = [], {}

    def node(name, elev=0.0, flow=0.0):
        nodes.setdefault(name, (elev, flow))

    def pipe(name, up, dn):
        d = rnd.choice([2, 3, 4, 6, 8])
        items.append((name, up, dn, d, rnd.randint(50, 1500), rnd.choice([0.000025, 0.00005, 0.00015]), 0, 0, 1))

    node("SUCT")
    items.append(("SUPPLY", "", "SUCT", rnd.randint(5, 40), 0, 0, 0, 0, 4))
    pumps = rnd.randint(1, 3)
    parallel = pumps > 1 and rnd.random() < 0.5
    up = "SUCT"
    # Falling curves (near a parabola, a little cubic), alike in parallel
    # so that no pump is pushed backwards.
    rated = rnd.choice([100, 200, 400, 800])
    shape = (rnd.uniform(0.2, 0.45), rnd.uniform(-0.03, 0.03))
    for k in range(1, pumps + 1):
        p0 = rnd.uniform(60, 160) if k == 1 or not parallel else p0
        a, c = shape
        curve = [p0 * (1 - a * x * x + c * x * x * (x - 1)) for x in (0, 0.5, 1, 1.5)]
        dn = "DISCH" if parallel else f"D{k}"
        node(dn, rnd.uniform(0, 20))
        items.append((f"PUMP{k}", "SUCT" if parallel else up, dn, *[round(c, 2) for c in curve], rated, 3))
        up = dn
    for name in ("J1", "J2", "J3"):
        node(name, rnd.uniform(0, 40), rnd.choice([0, 0, 10, 25]))
    pipe("P1", up, "J1")
    pipe("P2", "J1", "J2")
    pipe("P3", "J1", "J3")
    node("J4", rnd.uniform(0, 30))
    items.append(("V1", "J3", "J4", rnd.choice([10, 25, 60]), 0, 0, 0, 0, 2))
    items.append(("OUT1", "", "J4", rnd.randint(10, 50), 0, 0, 0, 0, 4))
    items.append(("OUT2", "", "J2", rnd.randint(10, 50), 0, 0, 0, 0, 4))
    count = {t: sum(1 for i in items if i[-1] == t) for t in (1, 2, 3, 4)}
    lines = [f"{len(items)},{len(nodes)},{count[4]},{count[1]},{count[3]},{count[2]},1,62.37,1.12,\"Water\""]
    for i in items:
        lines.append(f"\"{i[0]}\",\"{i[1]}\",\"{i[2]}\"," + ",".join(str(v) for v in i[3:]))
    for name, (elev, flow) in nodes.items():
        lines.append(f"\"{name}\",{round(elev, 1)},{flow}")
    return "\r\n".join(lines) + "\r\n"


def main():
    out = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 12
    os.makedirs(out, exist_ok=True)
    for seed in range(1, count + 1):
        with open(os.path.join(out, f"PUMPS{seed}.NET"), "w", encoding="ascii", newline="") as f:
            f.write(network(seed))


if __name__ == "__main__":
    main()
