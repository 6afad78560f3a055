"""Checks a drawing of `kalvo draw`:

    check_svg.py FILE.svg [FILE.json|FILE.NET|-] [OTHER.svg]

- well-formed SVG;
- every node and item of the network named (FILE.json, the output of
  `kalvo solve --format json`, or the data file itself; "-" skips this):
  each has its group with
  data-name, and a label showing the name (or its shortened form);
- no line passes through a node mark other than its ends;
- no two labels overlap, and no label covers a node mark;
- everything lies inside the viewBox;
- with OTHER.svg (the same network solved or not): the node positions and
  lines of both drawings are the same.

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
    for name, pts, width in drawn:
        ends = (pts[0], pts[-1])
        for kind, vname, x, y, r in marks:
            if any(abs(x - e[0]) < 0.02 and abs(y - e[1]) < 0.02 for e in ends):
                continue
            for a, b in zip(pts, pts[1:]):
                if seg_distance((x, y), a, b) < r + width / 2:
                    faults.append(f"line of {name!r} passes through {kind} {vname!r}")
                    break

    # Labels: apart from each other and from the marks.
    boxes = sorted(labels, key=lambda l: l[1][0])
    for i, (na, a) in enumerate(boxes):
        for nb, b in boxes[i + 1:]:
            if b[0] >= a[2]:
                break
            if hits(a, b):
                faults.append(f"labels {na!r} and {nb!r} overlap")
    for kind, vname, x, y, r in marks:
        for n, b in labels:
            if hits((x - r, y - r, x + r, y + r), b):
                faults.append(f"label {n!r} covers {kind} {vname!r}")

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
    print(f"{path}: well-formed, all named, no false connections, no overlapping labels, all inside the view box")
    return 0


if __name__ == "__main__":
    sys.exit(main())
