"""Checks a drawing: well-formed SVG that names every node and item, and
whose marks (nodes, item labels, legend) do not overlap, with room in the
legend for a font wider than the one Graphviz measured.

    check_svg.py FILE.svg FILE.json

The JSON is the output of `kalvo solve --format json`, which lists the
network's nodes and items by name. Exit status 1 on a parse error or a missing name.
"""
import json
import re
import sys
import xml.etree.ElementTree as ET

SVG = "{http://www.w3.org/2000/svg}"


def points(text):
    return [(float(x), float(y)) for x, y in re.findall(r"(-?[\d.]+),(-?[\d.]+)", text)]


def box_of(group):
    """Bounding box of a node's shape and text (text width estimated from
    its font size: 0.6 of it per character)."""
    xs, ys = [], []
    for e in group.iter():
        if e.tag == SVG + "ellipse":
            cx, cy, rx, ry = (float(e.get(k)) for k in ("cx", "cy", "rx", "ry"))
            xs += [cx - rx, cx + rx]
            ys += [cy - ry, cy + ry]
        elif e.tag == SVG + "polygon":
            for x, y in points(e.get("points")):
                xs.append(x)
                ys.append(y)
        elif e.tag == SVG + "text":
            size = float(e.get("font-size"))
            width = 0.6 * size * len("".join(e.itertext()))
            x, y = float(e.get("x")), float(e.get("y"))
            anchor = e.get("text-anchor")
            left = x - width / 2 if anchor == "middle" else (x - width if anchor == "end" else x)
            xs += [left, left + width]
            ys += [y - size * 0.8, y + size * 0.2]
    if not xs:
        return None
    return min(xs), min(ys), max(xs), max(ys)


def overlaps(root):
    boxes = []
    for g in root.iter(SVG + "g"):
        if g.get("class") == "node":
            box = box_of(g)
            if box:
                boxes.append(("".join(g.find(SVG + "title").itertext()), box))
    clashes = []
    for i, (na, a) in enumerate(boxes):
        for nb, b in boxes[i + 1:]:
            if a[0] < b[2] - 1 and b[0] < a[2] - 1 and a[1] < b[3] - 1 and b[1] < a[3] - 1:
                clashes.append((na, nb))
    return clashes


def legend_crowding(root):
    """Texts of the legend that, at 0.6 em a character, reach past the next
    mark on their row or out of the legend's frame."""
    crowded = []
    for g in root.iter(SVG + "g"):
        if g.get("class") != "node" or "".join(g.find(SVG + "title").itertext()) != "legend":
            continue
        frame_right = max((x for e in g.iter(SVG + "polygon") for x, _ in points(e.get("points"))), default=None)
        rows = {}  # baseline -> [(left, right, text)]
        for e in g.iter(SVG + "text"):
            if e.get("text-anchor") != "start":
                continue
            text = "".join(e.itertext())
            left = float(e.get("x"))
            rows.setdefault(e.get("y"), []).append((left, left + 0.6 * float(e.get("font-size")) * len(text), text))
        for y, row in rows.items():
            # Swatches of the colour scales start marks on the row as well.
            starts = sorted([left for left, _, _ in row] +
                            [min(x for x, _ in points(p.get("points"))) for p in g.iter(SVG + "polygon")
                             if p.get("fill") not in (None, "none", "white") and
                             min(py for _, py in points(p.get("points"))) <= float(y) <=
                             max(py for _, py in points(p.get("points")))])
            for left, right, text in row:
                after = [s for s in starts if s > left + 1]
                limit = min(after) if after else frame_right
                if limit is not None and right > limit + 1:
                    crowded.append(text)
    return crowded


def main():
    svg_path, json_path = sys.argv[1], sys.argv[2]
    try:
        root = ET.parse(svg_path).getroot()
    except ET.ParseError as e:
        print(f"{svg_path}: not well-formed XML: {e}")
        return 1
    if root.tag != SVG + "svg":
        print(f"{svg_path}: root element is {root.tag}, not svg")
        return 1
    texts = set()
    for t in root.iter(SVG + "text"):
        texts.add("".join(t.itertext()).replace("\xa0", " ").strip())
    with open(json_path, encoding="utf-8") as f:
        network = json.load(f)
    missing = [("node", n["name"]) for n in network["nodes"] if n["name"] not in texts]
    missing += [("item", l["name"]) for l in network["equipment"] if l["name"] not in texts]
    for kind, name in missing:
        print(f"{svg_path}: {kind} {name!r} is not named in the drawing")
    if missing:
        return 1
    clashes = overlaps(root)
    for a, b in clashes[:20]:
        print(f"{svg_path}: {a} and {b} overlap")
    if clashes:
        return 1
    crowded = legend_crowding(root)
    for text in crowded:
        print(f"{svg_path}: legend text {text!r} has no room for a wider font")
    if crowded:
        return 1
    print(f"{svg_path}: well-formed, names all {len(network['nodes'])} nodes and {len(network['equipment'])} items,"
          " no marks overlap")
    return 0


if __name__ == "__main__":
    sys.exit(main())
