"""The interactive page of `kalvo draw --format html` in a real browser:

    browser_check.py PAGE.html NAME WORDS OUTDIR

Loads the page in headless Chromium, types NAME into its search box and
checks that the node or item of that name is centred in the map, that
the detail panel shows WORDS (its flow, say), that pointing at it shows the
same in the tooltip, and that the items table sorts by its last column both
ways at two clicks of its heading; then takes two screenshots,
the whole map and the map zoomed onto NAME, into OUTDIR. Also checks that
the page names nothing to fetch. Exit status 77 (skipped) when no Chromium
is found: on PATH as chromium or chromium-browser, or in KALVO_CHROMIUM.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import urllib.parse

HARNESS = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><style>html,body{margin:0;height:100%}
iframe{border:0;width:100%;height:100%}</style></head><body>
<iframe id="page" src="PAGE"></iframe><pre id="result" style="display:none"></pre>
<script>
const query = new URLSearchParams(location.search);
const frame = document.getElementById('page');
function report(text) { const r = document.getElementById('result'); r.textContent = text; }
frame.addEventListener('load', () => {
  try {
    const doc = frame.contentDocument, win = frame.contentWindow;
    if (query.get('shot') === 'whole') { report('shot'); return; }
    doc.getElementById('name').value = query.get('name');
    doc.getElementById('search').requestSubmit();
    const g = doc.querySelector('g.picked');
    if (!g) { report('FAIL nothing found for ' + query.get('name')); return; }
    const map = doc.getElementById('map').getBoundingClientRect();
    const at = win.kalvoMap.centreOf(g);
    const svg = doc.querySelector('#map svg'), p = svg.createSVGPoint();
    p.x = at.x; p.y = at.y;
    const s = p.matrixTransform(svg.getScreenCTM());
    const dx = s.x - (map.left + map.width / 2), dy = s.y - (map.top + map.height / 2);
    const panel = doc.getElementById('panel').textContent;
    const words = query.get('words');
    // Pointing shows the tooltip; a click on a table's last heading sorts
    // by it, a second click the other way.
    g.dispatchEvent(new MouseEvent('mousemove', { bubbles: true, clientX: s.x, clientY: s.y }));
    const tip = doc.getElementById('tip');
    const tipped = tip.style.display === 'block' && tip.textContent === panel;
    const table = doc.getElementById('items'), heads = table.querySelectorAll('th');
    const column = heads.length - 1;
    const values = () => Array.from(table.tBodies[0].rows).map(r => +r.cells[column].dataset.v);
    const ordered = (v, up) => v.every((x, i) => i === 0 || (up ? v[i - 1] <= x : v[i - 1] >= x));
    heads[column].click();
    const up = ordered(values(), true);
    heads[column].click();
    const down = ordered(values(), false);
    const ok = Math.abs(dx) < 2 && Math.abs(dy) < 2 && panel.includes(words) && tipped && up && down;
    report((ok ? 'OK' : 'FAIL') + ' ' + g.dataset.name + ' off centre by ' + dx.toFixed(2) + ', ' + dy.toFixed(2) +
           ' px; panel: ' + JSON.stringify(panel) + '; tooltip ' + (tipped ? 'shown' : 'missing') +
           '; sorted by ' + heads[column].textContent + ' ' + (up ? 'up' : 'NOT up') + ' and ' + (down ? 'down' : 'NOT down'));
  } catch (e) { report('FAIL ' + e); }
});
</script></body></html>
"""


def chromium():
    for name in (os.environ.get("KALVO_CHROMIUM"), "chromium", "chromium-browser"):
        if name and shutil.which(name):
            return shutil.which(name)
    return None


def run(browser, profile, url, *extra):
    args = [browser, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
            "--disable-component-update", "--disable-sync", "--user-data-dir=" + profile,
            "--allow-file-access-from-files", "--virtual-time-budget=4000", "--window-size=1400,900", *extra, url]
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        args.insert(1, "--no-sandbox")  # Chromium will not start as root without it
    return subprocess.run(args, capture_output=True, text=True, timeout=120)


def main():
    page, name, words, out = sys.argv[1:5]
    with open(page, encoding="utf-8") as f:
        html = f.read()
    # Nothing to fetch: no source, link or import but the page's own anchors.
    fetches = [m for m in re.findall(r'(?:src|href|url)\s*[=(]\s*["\']?([^"\' )>]+)', html) if not m.startswith("#")]
    fetches += re.findall(r"\bfetch\(|XMLHttpRequest|@import|<link\b", html)
    if fetches:
        print(f"{page}: names something to fetch: {fetches[:5]}")
        return 1
    browser = chromium()
    if browser is None:
        print("no Chromium found: skipped")
        return 77
    os.makedirs(out, exist_ok=True)
    work = tempfile.mkdtemp()
    try:
        shutil.copy(page, os.path.join(work, "page.html"))
        harness = os.path.join(work, "harness.html")
        with open(harness, "w", encoding="utf-8") as f:
            f.write(HARNESS.replace("PAGE", "page.html"))
        base = "file://" + urllib.parse.quote(harness)
        query = "?" + urllib.parse.urlencode({"name": name, "words": words})
        done = run(browser, os.path.join(work, "profile"), base + query, "--dump-dom")
        result = re.search(r'<pre id="result"[^>]*>(.*?)</pre>', done.stdout, re.S)
        text = result.group(1) if result else "FAIL no result: " + done.stderr[-400:]
        print(f"{page}: {text}")
        for shot, q in (("whole", "?shot=whole"), ("found", query)):
            png = os.path.join(out, f"{os.path.basename(page)}-{shot}.png")
            run(browser, os.path.join(work, "profile"), base + q, "--screenshot=" + png)
            if not os.path.exists(png) or os.path.getsize(png) == 0:
                print(f"{png}: no screenshot")
                return 1
        return 0 if text.startswith("OK") else 1
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
