// The drawing as one interactive page: the SVG inline, pan and zoom, a
// search that centres a node or an item, a tooltip and a detail panel,
// the tables of the records (and the results) sortable by any column, and
// the messages and warnings listed, each a link to what it names. Nothing
// is fetched: the styles and the script are in the page.
#include <cmath>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/equipment_types.h"
#include "core/open_parts.h"
#include "core/records.h"
#include "draw/drawing.h"
#include "draw/scene.h"

namespace kalvo {

using namespace drawing;

namespace {

// The 40px taken from the height of #main leaves room for the bar above it. #map is positioned so
// that it becomes the containing block of #tip, which the script places by offsets from the map's
// top left corner; pointer-events: none keeps the tooltip from taking the mouse from the shape
// beneath it. The !important marks let the picked colour win over strokes set on the shapes
// themselves.
constexpr const char* kStyle = R"css(
html, body { margin: 0; height: 100%; font: 13px Helvetica, Arial, sans-serif; color: #111; }
#bar { display: flex; gap: 8px; align-items: center; padding: 6px 10px; background: #eef1f4; border-bottom: 1px solid #ccd; }
#bar h1 { font-size: 15px; margin: 0 12px 0 0; }
#bar input { width: 16em; }
#found { color: #a33; }
#main { display: flex; height: calc(100% - 40px); }
#map { flex: 1; position: relative; overflow: hidden; cursor: grab; background: white; }
#map svg { width: 100%; height: 100%; display: block; }
#side { width: 34em; overflow: auto; border-left: 1px solid #ccd; padding: 0 10px; }
#panel { white-space: pre-wrap; background: #fff8e6; border: 1px solid #e0c080; padding: 6px; min-height: 3em; }
#tip { position: absolute; pointer-events: none; background: #ffffe8; border: 1px solid #999; padding: 3px 5px;
       white-space: pre; display: none; font-size: 12px; }
table { border-collapse: collapse; margin-bottom: 12px; }
th, td { border: 1px solid #ccd; padding: 2px 5px; text-align: left; }
th { background: #eef1f4; cursor: pointer; user-select: none; }
td.n { text-align: right; font-variant-numeric: tabular-nums; }
.picked polyline.line { stroke: #d55e00 !important; }
.picked circle, .picked rect { stroke: #d55e00 !important; stroke-width: 3 !important; }
)css";

// Works on the ids and classes HtmlPage writes, and expects of the SVG a viewBox and groups of
// class node or item with data-name, plus data-x and data-y or a polyline of class line. Pan and
// zoom only rewrite the viewBox. Zoom holds the point under the cursor still: at x 100 in a view
// from 0, 400 wide, factor 1.25 gives a view from 20, 320 wide, so the point stays a quarter of
// the way across. Dragging uses the larger of the two scales because 'meet' leaves margins on the
// other axis.
constexpr const char* kScript = R"js(
(function () {
  const map = document.getElementById('map'), svg = map.querySelector('svg');
  const tip = document.getElementById('tip'), panel = document.getElementById('panel');
  svg.removeAttribute('width'); svg.removeAttribute('height');
  svg.setAttribute('preserveAspectRatio', 'xMidYMid meet');
  const home = svg.getAttribute('viewBox').split(' ').map(Number);
  let view = home.slice();
  function setView(v) { view = v; svg.setAttribute('viewBox', v.join(' ')); }
  // The map point under a client point, through the SVG's own transform.
  function toMap(cx, cy) {
    const p = svg.createSVGPoint(); p.x = cx; p.y = cy;
    return p.matrixTransform(svg.getScreenCTM().inverse());
  }
  function zoom(factor, cx, cy) {
    const r = map.getBoundingClientRect();
    if (cx === undefined) { cx = r.left + r.width / 2; cy = r.top + r.height / 2; }
    const at = toMap(cx, cy);
    setView([at.x - (at.x - view[0]) / factor, at.y - (at.y - view[1]) / factor, view[2] / factor, view[3] / factor]);
  }
  map.addEventListener('wheel', e => { e.preventDefault(); zoom(e.deltaY < 0 ? 1.25 : 0.8, e.clientX, e.clientY); },
                       { passive: false });
  let drag = null;
  map.addEventListener('mousedown', e => { drag = { x: e.clientX, y: e.clientY, v: view.slice() }; });
  window.addEventListener('mouseup', () => { drag = null; });
  window.addEventListener('mousemove', e => {
    if (!drag) return;
    const s = view[2] / map.getBoundingClientRect().width;
    const k = Math.max(s, view[3] / map.getBoundingClientRect().height);
    setView([drag.v[0] - (e.clientX - drag.x) * k, drag.v[1] - (e.clientY - drag.y) * k, view[2], view[3]]);
  });
  const shapes = Array.from(svg.querySelectorAll('g.node, g.item'));
  function words(g) { const t = g.querySelector('title'); return t ? t.textContent : g.dataset.name; }
  function centreOf(g) {
    if (g.dataset.x) return { x: +g.dataset.x, y: +g.dataset.y };
    const b = g.querySelector('polyline.line').getBBox();
    return { x: b.x + b.width / 2, y: b.y + b.height / 2 };
  }
  function find(name) {
    const exact = shapes.filter(g => g.dataset.name === name);
    if (exact.length) return exact[0];
    const low = name.toLowerCase();
    return shapes.find(g => g.dataset.name.toLowerCase() === low) ||
           shapes.find(g => g.dataset.name.toLowerCase().startsWith(low)) || null;
  }
  function pick(g) {
    shapes.forEach(s => s.classList.remove('picked'));
    g.classList.add('picked');
    panel.textContent = words(g);
  }
  // Centres g in the map at a scale where its labels read, and picks it.
  function show(g) {
    const c = centreOf(g), r = map.getBoundingClientRect();
    const w = Math.min(home[2], 480), h = w * r.height / r.width;
    setView([c.x - w / 2, c.y - h / 2, w, h]);
    pick(g);
  }
  document.getElementById('search').addEventListener('submit', e => {
    e.preventDefault();
    const name = document.getElementById('name').value.trim(), g = find(name);
    document.getElementById('found').textContent = g ? '' : 'no node or item ' + name;
    if (g) show(g);
  });
  document.getElementById('zin').onclick = () => zoom(1.5);
  document.getElementById('zout').onclick = () => zoom(1 / 1.5);
  document.getElementById('zhome').onclick = () => setView(home.slice());
  shapes.forEach(g => {
    g.addEventListener('mousemove', e => {
      const r = map.getBoundingClientRect();
      tip.textContent = words(g); tip.style.display = 'block';
      tip.style.left = (e.clientX - r.left + 14) + 'px'; tip.style.top = (e.clientY - r.top + 14) + 'px';
    });
    g.addEventListener('mouseleave', () => { tip.style.display = 'none'; });
    g.addEventListener('click', e => { e.stopPropagation(); pick(g); });
  });
  document.querySelectorAll('a.goto').forEach(a => a.addEventListener('click', e => {
    e.preventDefault();
    const g = shapes.find(s => s.dataset.name === a.dataset.name && s.classList.contains(a.dataset.kind));
    if (g) show(g);
  }));
  // Tables sorted by the column clicked, numbers as numbers; again reverses.
  document.querySelectorAll('table.sortable').forEach(table => {
    table.querySelectorAll('th').forEach((th, col) => th.addEventListener('click', () => {
      const body = table.tBodies[0], rows = Array.from(body.rows);
      const down = th.dataset.order !== 'up';
      table.querySelectorAll('th').forEach(h => delete h.dataset.order);
      th.dataset.order = down ? 'up' : 'down';
      const key = r => { const c = r.cells[col]; return c.dataset.v !== undefined ? +c.dataset.v : c.textContent; };
      rows.sort((a, b) => { const x = key(a), y = key(b); return (x < y ? -1 : x > y ? 1 : 0) * (down ? 1 : -1); });
      rows.forEach(r => body.appendChild(r));
    }));
  });
  window.kalvoMap = { find, show, centreOf, view: () => view.slice() };
})();
)js";

// Puts text in as it stands, so the caller must pass it already escaped.
std::string Cell(const std::string& text) { return "<td>" + text + "</td>"; }

// A number's cell: shown in its unit's decimals, sorted by its value.
std::string NumberCell(double value, int decimals) {
  // The sort key is the converted value at finer precision than the text shown, so rows that read
  // alike still sort by their difference. A value that is not finite gets the key 0, since a NaN
  // key would compare as equal to everything and spoil the sort. Adding 0.0 turns a negative zero
  // into a plain one, so no minus sign is shown for it.
  return "<td class=\"n\" data-v=\"" + (std::isfinite(value) ? Fixed(value, 6) : std::string("0")) + "\">" +
         Fixed(value + 0.0, decimals) + "</td>";
}

// Unlike Cell, this escapes its texts itself, so callers pass them plain. The script sorts by
// column index, so the headings must stand in the same order as the cells of each row.
std::string Head(std::initializer_list<std::string> columns) {
  std::string s = "<thead><tr>";
  for (const std::string& c : columns) s += "<th>" + Xml(c) + "</th>";
  return s + "</tr></thead>";
}

// Takes solved from HtmlPage instead of reading options.solved, because flows may be read only
// when the network is compiled as well.
std::string ItemTable(const Network& net, const DrawOptions& options, bool solved) {
  const DrawUnits& u = options.units;
  std::string s = "<h3>Items</h3><table class=\"sortable\" id=\"items\">";
  // The flow heading and the flow cell below hang on the same flag and must stay together.
  s += solved ? Head({"name", "type", "from", "to", "flow, " + std::string(u.FlowUnit())}) : Head({"name", "type", "from", "to"});
  s += "<tbody>";
  // Records count from 1, and the same j indexes both the equipment record and its solved flow.
  for (int j = 1; j <= EquipCount(net); ++j) {
    const EquipRecord& e = net.Equip[j];
    s += "<tr>" + Cell(NameXml(e.EName)) + Cell(ItemTypeWord(e.EType)) + Cell(NameXml(e.UpNode)) + Cell(NameXml(e.DnNode));
    // The decimals are asked for as in the US unit: 2 for gpm becomes 3 for m3/h, whose unit is
    // larger.
    if (solved) s += NumberCell(u.Flow(net.Item[j].Flow), u.Decimals(2, units::Quantity::kFlow));
    s += "</tr>";
  }
  return s + "</tbody></table>";
}

std::string NodeTable(const Network& net, const DrawOptions& options, bool solved) {
  const DrawUnits& u = options.units;
  std::string s = "<h3>Nodes</h3><table class=\"sortable\" id=\"nodes\">";
  // Head takes an initializer list, which cannot be made from a vector, so both forms below spell
  // out their columns.
  std::vector<std::string> columns = {"name", "elevation, " + std::string(u.ElevationUnit()),
                                      "withdrawn, " + std::string(u.FlowUnit())};
  s += solved ? Head({columns[0], columns[1], columns[2], "gauge pressure, " + std::string(u.PressureUnit())})
              : Head({columns[0], columns[1], columns[2]});
  s += "<tbody>";
  // From a node's name to its compiled number. The keys are views, so the names in net must stay
  // unchanged while the map is in use.
  std::map<std::string_view, int> comp;
  // The nodes the closed check valves cut off have no pressure to list.
  std::vector<bool> cutOff;
  if (solved) {
    // Results go by compiled number and the rows by record number, so the two are joined by name.
    // Should a name come twice, emplace keeps the first.
    for (int n = 1; n <= CompNodeCount(net); ++n) comp.emplace(net.Comp.NodeTab[n], n);
    cutOff = NodesCutOffByCheckValves(net);
  }
  for (int m = 1; m <= NodeCount(net); ++m) {
    const NodeRecord& r = net.Node[m];
    s += "<tr>" + Cell(NameXml(r.NodeName)) + NumberCell(u.Elevation(r.NodeElev), u.Decimals(2, units::Quantity::kLength)) +
         NumberCell(u.Flow(r.NetFlow), u.Decimals(2, units::Quantity::kFlow));
    if (solved) {
      const auto it = comp.find(r.NodeName);
      // No pressure is shown for a node without a compiled number or one that is cut off. The end
      // test must come first, since the rest reads it->second. cutOff is indexed by compiled
      // number, not by m, and a number past its end counts as not cut off.
      const bool none = it == comp.end() || (static_cast<std::size_t>(it->second) < cutOff.size() &&
                                             cutOff[static_cast<std::size_t>(it->second)]);
      // Only the chosen branch is evaluated, so the iterator is not read when the name was not
      // found. The cell stays in place, empty, to keep the columns aligned.
      s += none ? Cell("")
                            : NumberCell(u.Pressure(NodeGaugePressure(net, it->second)),
                                         u.Decimals(2, units::Quantity::kGaugePressure));
    }
    s += "</tr>";
  }
  return s + "</tbody></table>";
}

// The messages and warnings, each naming something a link to it.
std::string MessageList(const Network& net, const DrawOptions& options) {
  // Pointers into options, not copies; messages come before warnings in the numbered list.
  std::vector<const DrawMessage*> all;
  for (const DrawMessage& m : options.messages) all.push_back(&m);
  for (const DrawMessage& m : options.warnings) all.push_back(&m);
  if (all.empty()) return "<h3>Warnings</h3><p id=\"warnings\">none</p>";
  std::string s = "<h3>Warnings</h3><ol id=\"warnings\">";
  for (const DrawMessage* m : all) {
    // The prefix follows the refusal flag, not the list the entry came from. The text is made
    // UTF-8 first and escaped after.
    std::string words = (m->refusal ? "" : "warning: ") + Xml(Utf8(Chars(m->text)));
    if (!m->name.empty()) {
      bool item = false;
      // Items are tried first, so a name borne by both an item and a node links to the item. A
      // name that matches no item is taken for a node without a look at the node records; if the
      // map has no such shape, the click does nothing.
      for (int j = 1; j <= EquipCount(net) && !item; ++j) item = net.Equip[j].EName == m->name;
      // data-kind must be the class of the shape's group, as the script matches both class and
      // name.
      words += " <a href=\"#\" class=\"goto\" data-kind=\"" + std::string(item ? "item" : "node") + "\" data-name=\"" +
               NameXml(m->name) + "\">show " + NameXml(m->name) + "</a>";
    }
    s += "<li>" + words + "</li>";
  }
  return s + "</ol>";
}

}  // namespace

namespace drawing {

// Builds the page around a finished SVG: head, bar, map, then the side panel with messages and
// tables, and the script last.
std::string HtmlPage(const Network& net, const DrawOptions& options, const std::string& svg) {
  // A solution counts only for a compiled network; both tables take this flag, so they agree on
  // which columns they show.
  const bool solved = options.solved && net.NotCompiled == 0;
  const std::string title = options.title.empty() ? std::string("KALVO network") : Utf8(Chars(options.title));
  std::string body = svg;
  // An XML declaration has no place inside an HTML body, so its line is dropped. Without a
  // newline, npos + 1 wraps to 0 and nothing is erased.
  if (body.starts_with("<?xml")) body.erase(0, body.find('\n') + 1);
  std::string o = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n";
  // Nothing may be fetched: no source but the page itself.
  o += "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'; "
       "script-src 'unsafe-inline'; img-src data:\">\n";
  // The title is escaped but the styles go in raw, because HTML does not decode entities inside a
  // style element.
  o += "<title>" + Xml(title) + "</title>\n<style>" + kStyle + "</style></head><body>\n";
  // The ids here are the ones the script looks up; a renamed one breaks its handler.
  o += "<div id=\"bar\"><h1>" + Xml(title) + "</h1><form id=\"search\"><input id=\"name\" placeholder=\"node or item name\" "
       "autocomplete=\"off\"> <button>Find</button></form><button id=\"zin\">+</button><button id=\"zout\">&#8722;</button>"
       "<button id=\"zhome\">whole map</button><span id=\"found\"></span></div>\n";
  // The tooltip sits inside the map element, whose corner its position is measured from.
  o += "<div id=\"main\"><div id=\"map\">" + body + "<div id=\"tip\"></div></div>\n<div id=\"side\"><h3>Details</h3>"
       "<div id=\"panel\">Point at a node or an item; click it to keep it here.</div>\n";
  o += MessageList(net, options) + "\n" + ItemTable(net, options, solved) + "\n" + NodeTable(net, options, solved) + "\n";
  // The script runs as soon as it is parsed and looks up its elements at once, so it must follow
  // all of them.
  o += "</div></div>\n<script>" + std::string(kScript) + "</script>\n</body></html>\n";
  return o;
}

}  // namespace drawing

}  // namespace kalvo
