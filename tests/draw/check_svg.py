"""Checks a drawing: well-formed SVG that names every node and item.

    check_svg.py FILE.svg FILE.json

The JSON is the test tool's solution file, which lists the network's nodes
and items by name. Exit status 1 on a parse error or a missing name.
"""
import json
import sys
import xml.etree.ElementTree as ET

SVG = "{http://www.w3.org/2000/svg}"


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
    missing += [("item", l["name"]) for l in network["links"] if l["name"] not in texts]
    for kind, name in missing:
        print(f"{svg_path}: {kind} {name!r} is not named in the drawing")
    if missing:
        return 1
    print(f"{svg_path}: well-formed, names all {len(network['nodes'])} nodes and {len(network['links'])} items")
    return 0


if __name__ == "__main__":
    sys.exit(main())
