#!/usr/bin/env python3
"""Writes a generated network as a KALVO data file (.NET) to stdout.

Usage: generate_network.py grid|tree|mix NODES [SEED]

grid  a meshed distribution grid of 6-inch pipes, 1 gpm taken at every other
      node, fed at 60 psig from supplies spread over it (one per 400 nodes).
tree  a plant-like tree: pumped supplies (one per 5,000 nodes) into branching
      pipes sized by the flow they carry, control valves at some branch
      points, 0.5 gpm taken at every node, and a few outlets through valves.
mix   a grid and a tree of half the nodes each, tied by pipes.
flow  a rectangular grid (4 to 5 rows per 5 columns) of 4-inch pipes, 100 psig
      at one corner, 45 to 55 gpm given to each row and column along two
      sides and taken out along the opposite two: the flow crosses the whole
      mesh, and every pipe runs above its low-flow range.
"""
import math
import random
import sys


class Net:
    def __init__(self):
        self.equip = []  # (name, up, dn, d1..d5, type)
        self.nodes = {}  # name -> (elev, flow)

    def node(self, name, elev=0.0, flow=0.0):
        if name not in self.nodes:
            self.nodes[name] = [elev, flow]
        return name

    def pipe(self, name, up, dn, d, length, rough=0.00015):
        self.equip.append((name, up, dn, d, length, rough, 0, 0, 1))

    def valve(self, name, up, dn, cv):
        self.equip.append((name, up, dn, cv, 0, 0, 0, 0, 2))

    def pump(self, name, up, dn, rated):
        self.equip.append((name, up, dn, 100, 95, 80, 55, rated, 3))

    def inout(self, name, node, psig):
        self.equip.append((name, "", node, psig, 0, 0, 0, 0, 4))

    def write(self, out):
        counts = [sum(1 for e in self.equip if e[8] == t) for t in (1, 2, 3, 4)]
        out.write('%d,%d,%d,%d,%d,%d,1,62.37,1.12,"Water"\r\n' %
                  (len(self.equip), len(self.nodes), counts[3], counts[0], counts[2], counts[1]))
        for e in self.equip:
            out.write('"%s","%s","%s",%s,%s,%s,%s,%s,%d\r\n' % (e[0], e[1], e[2], *[num(x) for x in e[3:8]], e[8]))
        for name, (elev, flow) in self.nodes.items():
            out.write('"%s",%s,%s\r\n' % (name, num(elev), num(flow)))


def num(x):
    if x == int(x):
        return str(int(x))
    s = repr(float(x))
    return s[1:] if s.startswith('0.') else s


def grid(net, n, prefix, rng):
    side = max(2, int(math.sqrt(n)))
    name = lambda r, c: '%sG%d_%d' % (prefix, r, c)
    for r in range(side):
        for c in range(side):
            net.node(name(r, c), round(rng.uniform(0, 30), 2), 1.0 if (r + c) % 2 == 0 else 0.0)
    for r in range(side):
        for c in range(side):
            if c + 1 < side:
                net.pipe('%sH%d_%d' % (prefix, r, c), name(r, c), name(r, c + 1), 6, 300)
            if r + 1 < side:
                net.pipe('%sV%d_%d' % (prefix, r, c), name(r, c), name(r + 1, c), 6, 300)
    k = 0
    for r in range(10, side, 20):
        for c in range(10, side, 20):
            k += 1
            net.inout('%sS%d' % (prefix, k), name(r, c), 60)
    if k == 0:
        net.inout('%sS1' % prefix, name(side // 2, side // 2), 60)
    return name(0, 0)


def tree(net, n, prefix, rng):
    pumps = max(1, n // 5000)
    parent = {}
    names = []
    roots = []
    for p in range(pumps):
        sup, suc, dis = prefix + 'SUP%d' % p, prefix + 'SUC%d' % p, prefix + 'T%d_0' % p
        net.node(suc, 0, 0)
        net.node(dis, 0, 0)
        net.inout(prefix + 'IN%d' % p, suc, 20)
        roots.append(dis)
        names.append(dis)
    per = max(1, (n - 2 * pumps) // pumps)
    for p in range(pumps):
        branch = [roots[p]]
        for i in range(1, per):
            # Long runs with side branches: mostly extend a recent node.
            at = branch[-1] if rng.random() < 0.7 else branch[rng.randrange(max(0, len(branch) - 50), len(branch))]
            me = prefix + 'T%d_%d' % (p, i)
            net.node(me, round(rng.uniform(0, 40), 2), 0.5)
            parent[me] = at
            branch.append(me)
            names.append(me)
    demand = {x: net.nodes[x][1] for x in names}
    for x in reversed(names):
        if x in parent:
            demand[parent[x]] += demand[x]
    for p in range(pumps):
        net.pump(prefix + 'PUMP%d' % p, prefix + 'SUC%d' % p, roots[p], max(50.0, round(demand[roots[p]] * 1.2)))
    k = 0
    for x in names:
        if x not in parent:
            continue
        k += 1
        q = demand[x] + 5
        d = max(2, min(24, round(math.sqrt(q / 12.0))))
        if demand[x] > 20 and rng.random() < 0.05:
            mid = x + 'V'
            net.node(mid, net.nodes[x][0], 0)
            net.valve(prefix + 'CV%d' % k, parent[x], mid, 25 * d * d)
            net.pipe(prefix + 'P%d' % k, mid, x, d, rng.choice([100, 200, 400]))
        else:
            net.pipe(prefix + 'P%d' % k, parent[x], x, d, rng.choice([100, 200, 400]))
    # A dead end would be a node of one item: each is looped back to the
    # branch two nodes up by a 2-inch pipe.
    children = set(parent.values())
    for x in names:
        if x in parent and x not in children:
            up = parent.get(parent[x], roots[0])
            k += 1
            net.pipe(prefix + 'P%d' % k, x, up, 2, 300)
    leaves = [x for x in names if x in parent][-max(1, n // 2000):]
    for i, x in enumerate(leaves):
        out = prefix + 'O%d' % i
        net.node(out, net.nodes[x][0], 0)
        net.valve(prefix + 'OV%d' % i, x, out, 10)
        net.inout(prefix + 'OUT%d' % i, out, 10)
    return names[-1]


def main():
    kind, n = sys.argv[1], int(sys.argv[2])
    rng = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 1)
    net = Net()
    if kind == 'grid':
        grid(net, n, '', rng)
    elif kind == 'tree':
        tree(net, n, '', rng)
    elif kind == 'flow':
        rows = max(2, int(math.sqrt(n * 0.8)))
        cols = max(2, n // rows)
        name = lambda r, c: 'G%d_%d' % (r, c)
        # Liquid enters along the top row and the left column and leaves along
        # the bottom row and the right column, each row and column taking out
        # what it was given (45 to 55 gpm): every pipe runs well above its
        # low-flow range (7.1 gpm in a 4-inch pipe), where EPANET's laws are
        # KALVO's.
        across = [rng.uniform(45, 55) for _ in range(rows)]
        down = [rng.uniform(45, 55) for _ in range(cols)]
        flow = {}
        for r in range(rows):
            for c in range(cols):
                flow[r, c] = 0.0
        for r in range(rows):
            flow[r, 0] -= across[r]
            flow[r, cols - 1] += across[r]
        for c in range(cols):
            flow[0, c] -= down[c]
            flow[rows - 1, c] += down[c]
        for r in range(rows):
            for c in range(cols):
                f = 0.0 if (r, c) == (0, 0) else round(flow[r, c], 2)
                net.node(name(r, c), round(rng.uniform(0, 20), 2), f)
        for r in range(rows):
            for c in range(cols):
                if c + 1 < cols:
                    net.pipe('H%d_%d' % (r, c), name(r, c), name(r, c + 1), 4, 300)
                if r + 1 < rows:
                    net.pipe('V%d_%d' % (r, c), name(r, c), name(r + 1, c), 4, 300)
        # The corner's supply, and the pressure level of the whole grid.
        net.inout('IN', name(0, 0), 100)
    elif kind == 'mix':
        a = grid(net, n // 2, 'A', rng)
        tree(net, n - n // 2, 'B', rng)
        for i in range(3):
            net.pipe('TIE%d' % i, 'AG0_%d' % i, 'BT0_%d' % (i + 1), 6, 500)
    else:
        sys.exit('kind must be grid, tree or mix')
    net.write(sys.stdout)


if __name__ == '__main__':
    main()
