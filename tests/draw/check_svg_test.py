"""The drawing check finds the faults it is for: check_svg_test.py DRAWING.svg.

A good drawing is spoiled in nine ways (a node moved onto another item's
line, a node moved onto another node, a label moved onto another, onto a line, onto a flow arrow and onto a
pump's or valve's symbol, a label's or the legend's text made to spill, a
mark moved outside the view box), and each must be reported, with the
positions found to differ from the original's where a mark was moved. The
drawing must be a solved one with a pump or a valve.
"""
import os
import sys
import tempfile
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_svg  # noqa: E402

SVG = check_svg.SVG
ET.register_namespace("", "http://www.w3.org/2000/svg")


def spoiled(path, change):
    tree = ET.parse(path)
    change(tree.getroot())
    fd, out = tempfile.mkstemp(suffix=".svg")
    os.close(fd)
    tree.write(out)
    return out


def groups(root, cls):
    return [g for g in root.iter(SVG + "g") if g.get("class") == cls]


def node_on_line(root):
    # A node not at either end of the first item's line, moved to its middle.
    item = groups(root, "item")[0]
    pts = check_svg.points([p for p in item.iter(SVG + "polyline") if p.get("class") == "line"][0].get("points"))
    (ax, ay), (bx, by) = pts[0], pts[1]
    for g in groups(root, "node"):
        x, y = float(g.get("data-x")), float(g.get("data-y"))
        if (abs(x - ax) > 1 or abs(y - ay) > 1) and (abs(x - bx) > 1 or abs(y - by) > 1):
            g.set("data-x", str((ax + bx) / 2))
            g.set("data-y", str((ay + by) / 2))
            return


def node_on_node(root):
    a, b = groups(root, "node")[:2]
    a.set("data-x", b.get("data-x"))
    a.set("data-y", b.get("data-y"))


def labels_on_each_other(root):
    a, b = groups(root, "label")[:2]
    a.set("data-box", b.get("data-box"))


def label_onto(root, x, y):
    """The last label's box (and its texts) moved to be centred on (x, y)."""
    g = groups(root, "label")[-1]
    x0, y0, x1, y1 = (float(v) for v in g.get("data-box").split())
    dx, dy = x - (x0 + x1) / 2, y - (y0 + y1) / 2
    g.set("data-box", f"{x0 + dx} {y0 + dy} {x1 + dx} {y1 + dy}")
    for t in g.iter(SVG + "text"):
        t.set("x", str(float(t.get("x")) + dx))
        t.set("y", str(float(t.get("y")) + dy))


def label_on_line(root):
    # A quarter along the first item's line: clear of its symbol and arrow.
    line = [p for p in groups(root, "item")[0].iter(SVG + "polyline") if p.get("class") == "line"][0]
    (ax, ay), (bx, by) = check_svg.points(line.get("points"))[:2]
    label_onto(root, ax + (bx - ax) / 4, ay + (by - ay) / 4)


def label_on_arrow(root):
    arrow = [p for p in root.iter(SVG + "polygon") if p.get("class") == "arrow"][0]
    pts = check_svg.points(arrow.get("points"))
    label_onto(root, sum(p[0] for p in pts) / 3, sum(p[1] for p in pts) / 3)


def label_on_symbol(root):
    item = [g for g in groups(root, "item") if g.get("data-type") in ("pump", "valve")][0]
    shape = [e for e in item if e.tag in (SVG + "circle", SVG + "polygon") and e.get("class") != "arrow"][0]
    if shape.tag == SVG + "circle":
        label_onto(root, float(shape.get("cx")), float(shape.get("cy")))
    else:
        pts = check_svg.points(shape.get("points"))
        label_onto(root, sum(p[0] for p in pts) / len(pts), sum(p[1] for p in pts) / len(pts))


def text_spills(root):
    t = groups(root, "label")[0].find(SVG + "text")
    t.text = t.text + "-AND-A-GOOD-DEAL-MORE"


def legend_spills(root):
    g = groups(root, "legend")[0]
    t = g.find(".//" + SVG + "text")
    t.text = t.text + " and a long deal more that no legend frame was made to hold" * 4


def outside(root):
    g = groups(root, "node")[0]
    g.set("data-x", "1e6")


def main():
    good = sys.argv[1]
    failures = 0
    if check_svg.check(good, "-", None):
        print("the original drawing already has faults")
        return 1
    for change, words, moved in ((node_on_line, "passes through", True), (node_on_node, "lie on each other", True),
                                 (labels_on_each_other, "overlap", False),
                                 (label_on_line, "is crossed by the line", False), (label_on_arrow, "covers the arrow", False),
                                 (label_on_symbol, "covers the symbol", False),
                                 (text_spills, "spills", False), (legend_spills, "spills out of the legend", False),
                                 (outside, "outside the view box", True)):
        bad = spoiled(good, change)
        faults = check_svg.check(bad, "-", good)
        os.unlink(bad)
        if not any(words in f for f in faults) or moved != any("positions differ" in f for f in faults):
            print(f"{change.__name__}: not reported ({faults})")
            failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
