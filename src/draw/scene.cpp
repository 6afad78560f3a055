/*
 * Turns a network into the scene that is laid out and drawn: vertices for nodes, terminals and
 * loose ends, and links that refer to them by index. BuildScene fills everything that needs no
 * geometry; LayScene then sets the points, lines and label boxes in the same scene, using the
 * label sizes, mark sizes and line measures below. The text helpers turn the network's CP437 names
 * into Unicode, then UTF-8, then XML, in that order.
 */
#include "draw/scene.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "core/cp437.h"
#include "core/equipment_types.h"

namespace kalvo::drawing {

// One byte gives one character, so the result's size is a character count, which ShortName and
// LabelSize rely on. The unsigned char keeps bytes above 127 from turning negative.
std::u32string Chars(std::string_view name) {
  std::u32string out;
  for (unsigned char c : name) out += Cp437ToUnicode(c);
  return out;
}

std::string Utf8(std::u32string_view text) { return UnicodeToUtf8(text); }

std::string Xml(std::string_view utf8) {
  std::string out;
  for (char c : utf8) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string NameXml(std::string_view name) { return Xml(Utf8(Chars(name))); }

std::u32string ShortName(std::string_view name) {
  std::u32string c = Chars(name);
  if (c.size() > kNameChars) {
    c.resize(kNameChars - 1);
    c += U'\u2026';
  }
  return c;
}

std::string Fixed(double x, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, x);
  return buf;
}

// With fit, decimals are dropped one by one until number and unit together take at most
// kValueChars bytes; at no decimals the text is returned however long it is.
std::string ValueText(double value, int decimals, std::string_view unit, bool fit) {
  std::string t;
  for (int d = decimals;; --d) {
    t = Fixed(value + 0.0, d) + " " + std::string(unit);
    if (!fit || d == 0 || t.size() <= static_cast<std::size_t>(kValueChars)) return t;
  }
}

// Rounding before adding 0.0 avoids a negative zero: -0.001 rounds to -0.0, the sum makes it 0.0,
// and the text is "0.00", not "-0.00".
std::string C(double x) { return Fixed(std::round(x * 100) / 100 + 0.0, 2); }

double TextWidth(std::size_t chars, double font) { return static_cast<double>(chars) * kEm * font; }

std::string ItemTypeWord(Int16 type) { return std::string(TypeWord(type, "item")); }

DrawSymbol SymbolOf(Int16 type) {
  const EquipType* t = FindEquipType(type);
  return t ? t->symbol : DrawSymbol::kNone;
}

Scene BuildScene(const Network& net, const std::vector<DrawMessage>& messages) {
  Scene s;
  const int equip = EquipCount(net);
  std::map<std::string, int> byName;
  auto addName = [&](const std::string& n) {
    if (!n.empty()) byName.emplace(n, 0);
  };
  // Each name's first node record, found once.
  std::map<std::string_view, int> recordOf;
  for (int m = 1; m <= NodeCount(net); ++m) {
    addName(net.Node[m].NodeName);
    recordOf.emplace(net.Node[m].NodeName, m);
  }
  for (int j = 1; j <= equip; ++j) {
    // An inlet/outlet's UpNode makes no vertex; its other end is a terminal added with its link
    // below.
    if (net.Equip[j].EType != kInOut) addName(net.Equip[j].UpNode);
    addName(net.Equip[j].DnNode);
  }
  // The map is sorted and holds each name once, so named vertices come first, in name order,
  // whatever the order of the records.
  for (auto& [name, index] : byName) {
    index = static_cast<int>(s.v.size());
    Vertex x;
    x.name = name;
    const auto record = recordOf.find(name);
    x.record = record == recordOf.end() ? 0 : record->second;
    x.nozzle = x.record >= 1 && net.Node[x.record].EmitterK != 0;
    if (const auto at = net.Positions.node.find(name); at != net.Positions.node.end()) {
      x.placed = true;
      x.given = at->second;
    }
    s.v.push_back(x);
  }
  if (net.NotCompiled == 0) {
    for (int n = 1; n <= CompNodeCount(net); ++n) {
      auto it = byName.find(net.Comp.NodeTab[n]);
      if (it != byName.end()) s.v[it->second].comp = n;
    }
  }
  std::vector<int> order;
  for (int j = 1; j <= equip; ++j) order.push_back(j);
  // Links follow name, type and ends, not record numbers; full ties keep record order. Labels are
  // placed in this order, so it affects the drawing.
  std::stable_sort(order.begin(), order.end(), [&](int x, int y) {
    const EquipRecord &a = net.Equip[x], &b = net.Equip[y];
    if (a.EName != b.EName) return a.EName < b.EName;
    if (a.EType != b.EType) return a.EType < b.EType;
    if (a.UpNode != b.UpNode) return a.UpNode < b.UpNode;
    return a.DnNode < b.DnNode;
  });
  auto loose = [&]() {
    Vertex x;
    x.kind = Vertex::kLoose;
    s.v.push_back(x);
    return static_cast<int>(s.v.size()) - 1;
  };
  for (int j : order) {
    const EquipRecord& e = net.Equip[j];
    Link l;
    l.record = j;
    l.name = e.EName;
    l.type = e.EType;
    if (const auto at = net.Positions.vertices.find(e.EName); at != net.Positions.vertices.end()) l.given = at->second;
    // Every non-empty end used here was added to byName above, so the lookup does not insert a
    // stray index 0.
    l.b = e.DnNode.empty() ? loose() : byName[e.DnNode];
    if (e.EType == kInOut) {
      Vertex t;
      t.kind = Vertex::kTerminal;
      t.name = e.EName;
      t.terminal = e.Fixed;
      s.v.push_back(t);
      l.a = static_cast<int>(s.v.size()) - 1;
      // An empty DnNode leaves b a loose end, which must keep its kind.
      if (!e.DnNode.empty()) s.v[l.b].kind = Vertex::kFixed;
    } else {
      l.a = e.UpNode.empty() ? loose() : byName[e.UpNode];
      if (l.a == l.b) l.b = loose();  // both ends at one node: drawn to a loose end
    }
    s.links.push_back(l);
  }
  for (const DrawMessage& m : messages) {
    if (m.name.empty()) continue;
    for (Vertex& x : s.v) {
      // Terminals carry their item's name, so they are passed over; the link of that name is
      // marked instead.
      if ((x.kind == Vertex::kNode || x.kind == Vertex::kFixed) && x.name == m.name) x.marked = true;
    }
    for (Link& l : s.links) {
      if (net.Equip[l.record].EName == m.name) l.marked = true;
    }
  }
  return s;
}

// The box starts at the origin, so x1 is the width and y1 the height. Even a short name gets
// kValueChars of width, leaving room for a value.
Box LabelSize(std::string_view name, double font) {
  const std::size_t chars = std::max<std::size_t>(ShortName(name).size(), kValueChars);
  return {0, 0, TextWidth(chars, font) + 2, 2 * kLineGap * font + 1};
}

double MarkHalf(const Vertex& x) {
  switch (x.kind) {
    case Vertex::kFixed: return kFixedHalf + (x.nozzle ? kNozzleReach : 0);
    case Vertex::kTerminal: return x.terminal == FixedBy::kPressure ? 4.5 : kTankHalf;
    case Vertex::kLoose: return 2.5;
    default: return kNodeRadius + (x.nozzle ? kNozzleReach : 0);
  }
}

double Dist2(MapPoint a, MapPoint b) { return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y); }

double SegmentDistance(MapPoint p, MapPoint a, MapPoint b, double* along) {
  const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
  // A segment of no length counts as its point a. Clamping measures to the nearer end: p (5,3)
  // against (0,0)-(4,0) gives t = 1.25, cut to 1, and a distance of about 3.16.
  double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  if (along) *along = t;
  return std::sqrt(Dist2(p, {a.x + t * dx, a.y + t * dy}));
}

// The sign is turned for inlet/outlets, whose a end is the terminal and b end the node.
double TowardB(const Network& net, const Link& l) {
  const double q = net.Item[l.record].Flow;
  return net.Equip[l.record].EType == kInOut ? -q : q;
}

// Walks the line by length: on (0,0), (3,0), (3,4) with f = 0.5 the total is 7, so 3.5 is left;
// the first segment takes 3, and 0.5 into the second gives (3,0.5) with direction (0,1). The line
// needs at least one point.
MapPoint Along(const std::vector<MapPoint>& line, double f, MapPoint* dir) {
  double total = 0;
  for (std::size_t k = 0; k + 1 < line.size(); ++k) total += std::sqrt(Dist2(line[k], line[k + 1]));
  double left = f * total;
  for (std::size_t k = 0; k + 1 < line.size(); ++k) {
    const double seg = std::sqrt(Dist2(line[k], line[k + 1]));
    // The last segment takes whatever is left, so rounding cannot run past the end.
    if (left <= seg || k + 2 == line.size()) {
      const double t = seg > 0 ? std::min(1.0, left / seg) : 0;
      if (dir) *dir = seg > 0 ? MapPoint{(line[k + 1].x - line[k].x) / seg, (line[k + 1].y - line[k].y) / seg}
                              : MapPoint{1, 0};
      return {line[k].x + t * (line[k + 1].x - line[k].x), line[k].y + t * (line[k + 1].y - line[k].y)};
    }
    left -= seg;
  }
  if (dir) *dir = {1, 0};
  return line.front();
}

}  // namespace kalvo::drawing
