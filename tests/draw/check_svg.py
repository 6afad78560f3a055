"""Checks a drawing of `kalvo draw`:

    check_svg.py FILE.svg [FILE.json|FILE.NET|-] [OTHER.svg]

- well-formed SVG;
- every node and item of the network named (FILE.json, the output of
  `kalvo solve --format json`, or the data file itself; "-" skips this):
  each has its group with
  data-name, and a label showing the name (or its shortened form);
- no line passes through a node mark other than its ends, and no mark
  covers another;
- no label overlaps another, a node mark, a line (within half its width),
  a flow arrow or a pump's or valve's symbol;
- everything lies inside the viewBox;
- with OTHER.svg (the same network solved or not, or in other units): the
  node positions, lines and label boxes of both drawings are the same.

Label boxes are measured at 0.6 em a character (wider than the usual
sans-serif). Exit status 1 on a fault.
"""
import csv
import json
import math
import re
import sys
import xml.etree.ElementTree as ET

SVG = "{http://www.w3.org/2000/svg}"
EM = 0.6


def points(text):
    return [(float(x), float(y)) for x, y in re.findall(r"(-?[\d.]+),(-?[\d.]+)", text)]


def seg_distance(p, a, b):
    dx, dy = b[0] - a[0], b[1] - a[1]
    l2 = dx * dx + dy * dy
    t = 0 if l2 == 0 else max(0, min(1, ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / l2))
    return math.hypot(p[0] - a[0] - t * dx, p[1] - a[1] - t * dy)


def text_box(e):
    size = float(e.get("font-size"))
    width = EM * size * len("".join(e.itertext()))
    x, y = float(e.get("x")), float(e.get("y"))
    anchor = e.get("text-anchor", "start")
    left = x - width / 2 if anchor == "middle" else (x - width if anchor == "end" else x)
    return (left, y - size * 0.95, left + width, y + size * 0.25)


def hits(a, b, slack=0.5):
    return a[0] < b[2] - slack and b[0] < a[2] - slack and a[1] < b[3] - slack and b[1] < a[3] - slack


def parse(path):
    root = ET.parse(path).getroot()
    if root.tag != SVG + "svg":
        raise ValueError(f"root element is {root.tag}, not svg")
    return root


def vertices(root):
    """Node marks (and terminals, loose ends): (kind, name, x, y, r)."""
    out = []
    for g in root.iter(SVG + "g"):
        if g.get("class") in ("node", "terminal", "loose"):
            out.append((g.get("class"), g.get("data-name"), float(g.get("data-x")), float(g.get("data-y")),
                        float(g.get("data-r"))))
    return out


def lines(root):
    out = []
    for g in root.iter(SVG + "g"):
        if g.get("class") == "item":
            for p in g.iter(SVG + "polyline"):
                if p.get("class") == "line":
                    out.append((g.get("data-name"), points(p.get("points")), float(p.get("stroke-width"))))
    return out


def symbols(root):
    """The flow arrows and the pump and valve symbols: (what, item, box,
    outline), the outline a polygon's points or None for a circle."""
    out = []
    for g in root.iter(SVG + "g"):
        if g.get("class") != "item":
            continue
        for e in g:
            if e.tag == SVG + "polygon":
                pts = points(e.get("points"))
                what = "arrow" if e.get("class") == "arrow" else "symbol"
                out.append((what, g.get("data-name"), (min(p[0] for p in pts), min(p[1] for p in pts),
                                                       max(p[0] for p in pts), max(p[1] for p in pts)), pts))
            elif e.tag == SVG + "circle":
                x, y, r = float(e.get("cx")), float(e.get("cy")), float(e.get("r"))
                out.append(("symbol", g.get("data-name"), (x - r, y - r, x + r, y + r), None))
    return out


def segment_hits_box(a, b, box, reach):
    """Whether the segment a-b comes within reach of the box."""
    x0, y0, x1, y1 = box
    # The nearest points: clip the segment to the box grown by reach,
    # then measure from the clipped part to the box itself.
    qx0, qy0, qx1, qy1 = x0 - reach, y0 - reach, x1 + reach, y1 + reach
    t0, t1 = 0.0, 1.0
    dx, dy = b[0] - a[0], b[1] - a[1]
    for p, r in ((-dx, a[0] - qx0), (dx, qx1 - a[0]), (-dy, a[1] - qy0), (dy, qy1 - a[1])):
        if p == 0:
            if r < 0:
                return False
            continue
        t = r / p
        if p < 0:
            t0 = max(t0, t)
        else:
            t1 = min(t1, t)
        if t0 > t1:
            return False
    # Some part lies in the grown box: measure it to the box exactly.
    for k in range(9):
        t = t0 + (t1 - t0) * k / 8
        px, py = a[0] + t * dx, a[1] + t * dy
        ddx = max(x0 - px, 0, px - x1)
        ddy = max(y0 - py, 0, py - y1)
        if math.hypot(ddx, ddy) < reach:
            return True
    return False


def polygon_hits_box(pts, box):
    """Whether a polygon (its points in order) and a box meet."""
    x0, y0, x1, y1 = box
    if any(x0 < p[0] < x1 and y0 < p[1] < y1 for p in pts):
        return True
    if any(segment_hits_box(a, b, box, 1e-9) for a, b in zip(pts, pts[1:] + pts[:1])):
        return True
    # The box wholly inside the polygon: its centre is.
    cx, cy, inside = (x0 + x1) / 2, (y0 + y1) / 2, False
    for (ax, ay), (bx, by) in zip(pts, pts[1:] + pts[:1]):
        if (ay > cy) != (by > cy) and cx < ax + (cy - ay) * (bx - ax) / (by - ay):
            inside = not inside
    return inside


class Cells:
    """Boxes by cell of a uniform grid, so that a check of every label
    against everything stays linear on large drawings."""

    def __init__(self, size=60.0):
        self.size, self.cells = size, {}

    def keys(self, box):
        s = self.size
        for cx in range(int(math.floor(box[0] / s)), int(math.floor(box[2] / s)) + 1):
            for cy in range(int(math.floor(box[1] / s)), int(math.floor(box[3] / s)) + 1):
                yield cx, cy

    def add(self, box, value):
        for k in self.keys(box):
            self.cells.setdefault(k, []).append(value)

    def near(self, box):
        seen = set()
        for k in self.keys(box):
            for v in self.cells.get(k, ()):
                if id(v) not in seen:
                    seen.add(id(v))
                    yield v


def read_names(path):
    """The node and item names of a solve JSON or of a data file."""
    if not path.upper().endswith(".NET"):
        with open(path, encoding="utf-8") as f:
            return json.load(f)
    with open(path, encoding="cp437", newline="") as f:
        rows = list(csv.reader(f.read().replace("\r\n", "\n").split("\n")))
    items, nodes = int(rows[0][0]), int(rows[0][1])
    network = {"equipment": [{"name": r[0]} for r in rows[1:1 + items]]}
    names = {r[0] for r in rows[1 + items:1 + items + nodes]}
    for r in rows[1:1 + items]:
        names |= {n for n in (r[1] if r[-1].strip() != "4" else "", r[2]) if n}
    network["nodes"] = [{"name": n} for n in sorted(names)]
    return network


def legend_texts(group, dx, dy):
    """The texts under a group, with their boxes moved by the translations
    of the groups they are in."""
    m = re.match(r"translate\(([-\d.]+),([-\d.]+)\)", group.get("transform") or "")
    if m:
        dx, dy = dx + float(m.group(1)), dy + float(m.group(2))
    out = []
    for child in group:
        if child.tag == SVG + "g":
            out += legend_texts(child, dx, dy)
        elif child.tag == SVG + "text":
            b = text_box(child)
            out.append(("".join(child.itertext()), (b[0] + dx, b[1] + dy, b[2] + dx, b[3] + dy)))
    return out


def check(path, json_path, other):
    faults = []
    try:
        root = parse(path)
    except (ET.ParseError, ValueError) as e:
        return [f"not a well-formed SVG: {e}"]
    vb = [float(v) for v in root.get("viewBox").split()]
    view = (vb[0], vb[1], vb[0] + vb[2], vb[1] + vb[3])

    marks = vertices(root)
    drawn = lines(root)
    labels = []
    label_texts = set()
    for g in root.iter(SVG + "g"):
        if g.get("class") == "label":
            texts = list(g.iter(SVG + "text"))
            box = tuple(float(v) for v in g.get("data-box").split())
            for t in texts:
                tb = text_box(t)
                if tb[2] > box[2] + 0.5 or tb[0] < box[0] - 0.5 or tb[1] < box[1] - 1 or tb[3] > box[3] + 1:
                    faults.append(f"label text {''.join(t.itertext())!r} spills out of its box")
            labels.append(("".join(texts[0].itertext()), box))
            label_texts.add("".join(texts[0].itertext()))

    if json_path != "-":
        network = read_names(json_path)
        names = {("node", g.get("data-name")) for g in root.iter(SVG + "g") if g.get("class") == "node"}
        names |= {("item", g.get("data-name")) for g in root.iter(SVG + "g") if g.get("class") == "item"}
        for kind, key in (("node", "nodes"), ("item", "equipment")):
            for n in network[key]:
                name = n["name"]
                shown = name if len(name) <= 16 else name[:15] + "\u2026"
                if (kind, name) not in names or shown not in label_texts:
                    faults.append(f"{kind} {name!r} is not named in the drawing")

    # No line through a mark that is not one of its ends.
    at = Cells()
    for m in marks:
        at.add((m[2] - m[4], m[3] - m[4], m[2] + m[4], m[3] + m[4]), m)
    for name, pts, width in drawn:
        ends = (pts[0], pts[-1])
        crossed = set()
        for a, b in zip(pts, pts[1:]):
            seg = (min(a[0], b[0]) - width, min(a[1], b[1]) - width, max(a[0], b[0]) + width, max(a[1], b[1]) + width)
            for m in at.near(seg):
                kind, vname, x, y, r = m
                if id(m) in crossed or any(abs(x - e[0]) < 0.02 and abs(y - e[1]) < 0.02 for e in ends):
                    continue
                if seg_distance((x, y), a, b) < r + width / 2:
                    crossed.add(id(m))
                    faults.append(f"line of {name!r} passes through {kind} {vname!r}")

    # No mark on another.
    order = {id(m): i for i, m in enumerate(marks)}
    for i, m in enumerate(marks):
        kind, vname, x, y, r = m
        for o in at.near((x - r, y - r, x + r, y + r)):
            if order[id(o)] > i and math.hypot(o[2] - x, o[3] - y) < r + o[4]:
                faults.append(f"{kind} {vname!r} and {o[0]} {o[1]!r} lie on each other")

    # Labels: apart from each other, from the marks, the lines, the arrows
    # and the symbols.
    grid = Cells()
    for i, (n, b) in enumerate(labels):
        grid.add(b, ("label", i, n, b))
    for i, (na, a) in enumerate(labels):
        for kind, j, nb, b in grid.near(a):
            if j > i and hits(a, b):
                faults.append(f"labels {na!r} and {nb!r} overlap")
    for kind, vname, x, y, r in marks:
        for _, _, n, b in grid.near((x - r, y - r, x + r, y + r)):
            if hits((x - r, y - r, x + r, y + r), b):
                faults.append(f"label {n!r} covers {kind} {vname!r}")
    for name, pts, width in drawn:
        for a, b in zip(pts, pts[1:]):
            seg = (min(a[0], b[0]) - width, min(a[1], b[1]) - width, max(a[0], b[0]) + width, max(a[1], b[1]) + width)
            for _, _, n, box in grid.near(seg):
                # Half the line's width, less the slack the boxes have.
                if segment_hits_box(a, b, (box[0] + 0.5, box[1] + 0.5, box[2] - 0.5, box[3] - 0.5), width / 2):
                    faults.append(f"label {n!r} is crossed by the line of {name!r}")
    for what, item, sb, outline in symbols(root):
        for _, _, n, box in grid.near(sb):
            inner = (box[0] + 0.5, box[1] + 0.5, box[2] - 0.5, box[3] - 0.5)
            if hits(sb, box) and (outline is None or polygon_hits_box(outline, inner)):
                faults.append(f"label {n!r} covers the {what} of {item!r}")

    # Inside the view box: marks, lines, labels, the legend.
    everything = [(f"{k} {n!r}", (x - r, y - r, x + r, y + r)) for k, n, x, y, r in marks]
    everything += [(f"label {n!r}", b) for n, b in labels]
    everything += [(f"line of {n!r}", (min(p[0] for p in pts), min(p[1] for p in pts), max(p[0] for p in pts),
                                       max(p[1] for p in pts))) for n, pts, _ in drawn]
    for g in root.iter(SVG + "g"):
        if g.get("class") == "legend":
            frame = tuple(float(v) for v in g.get("data-box").split())
            everything.append(("legend", frame))
            # Every text of the legend inside its frame.
            for name, box in legend_texts(g, 0, 0):
                if box[0] < frame[0] - 0.5 or box[2] > frame[2] + 0.5 or box[1] < frame[1] - 4 or box[3] > frame[3]:
                    faults.append(f"legend text {name!r} spills out of the legend")
    for t in root.iter(SVG + "text"):
        if t.get("class") == "title":
            everything.append((f"title {''.join(t.itertext())!r}", text_box(t)))
    for what, b in everything:
        if b[0] < view[0] or b[1] < view[1] or b[2] > view[2] or b[3] > view[3]:
            faults.append(f"{what} lies outside the view box")

    if other:
        o = parse(other)
        if vertices(o) != marks or [(n, p) for n, p, _ in lines(o)] != [(n, p) for n, p, _ in drawn]:
            faults.append(f"the positions differ from those of {other}")
        boxes_of = lambda r: [g.get("data-box") for g in r.iter(SVG + "g") if g.get("class") == "label"]
        if boxes_of(o) != boxes_of(root):
            faults.append(f"the label boxes differ from those of {other}")
    return faults


def main():
    path = sys.argv[1]
    json_path = sys.argv[2] if len(sys.argv) > 2 else "-"
    other = sys.argv[3] if len(sys.argv) > 3 else None
    faults = check(path, json_path, other)
    for f in faults[:30]:
        print(f"{path}: {f}")
    if faults:
        return 1
    print(f"{path}: well-formed, all named, no false connections, no label over a label, mark, line, arrow or "
          "symbol, all inside the view box")
    return 0


if __name__ == "__main__":
    sys.exit(main())
