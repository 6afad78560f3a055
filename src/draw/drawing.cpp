#include "draw/drawing.h"

#include <graphviz/cgraph.h>
#include <graphviz/gvc.h>
#include <graphviz/gvplugin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>
#include <unordered_map>

#include "core/cp437.h"
#include "core/equipment_types.h"
#include "core/fittings.h"

// Graphviz's layouts, linked in. The context is made from this plugin alone
// (no plugin configuration read), so no text layout plugin is loaded; the
// drawing sizes its own labels.
extern "C" {
extern gvplugin_library_t gvplugin_neato_layout_LTX_library;
}

namespace kalvo {

namespace {

lt_symlist_t kBuiltinPlugins[] = {
    {"gvplugin_neato_layout_LTX_library", &gvplugin_neato_layout_LTX_library},
    {nullptr, nullptr},
};

// Stops of the two scales at 0, .1, ..., 1 (matplotlib's tables, sampled).
constexpr std::array<unsigned, 11> kViridis = {0x440154, 0x482475, 0x414487, 0x355f8d, 0x2a788e, 0x21918c,
                                               0x22a884, 0x44bf70, 0x7ad151, 0xbddf26, 0xfde725};
constexpr std::array<unsigned, 11> kCividis = {0x00224e, 0x123570, 0x3b496c, 0x575d6d, 0x707173, 0x8a8779,
                                               0xa69d75, 0xc4b56c, 0xe4cf5b, 0xf6e14b, 0xfee838};

// Sizes of the marks and texts (points). Text is measured at kEm of its
// size a character, wider than the usual sans-serif, so no viewer's font
// runs out of its box.
constexpr double kEm = 0.6;
constexpr double kNodeRadius = 4;      // solved node: circle
constexpr double kFixedHalf = 4.5;     // fixed-pressure node: square
constexpr double kSymbolRadius = 7;    // pump circle, valve bowtie
constexpr double kNodeFont = 9;
constexpr double kItemFont = 8;
constexpr double kLineGap = 1.25;      // line height over font size
constexpr int kNameChars = 16;         // longer names are shortened, whole in the tooltip
constexpr int kValueChars = 11;        // room kept for a value and its unit, shown or not
constexpr double kMinLine = 1.2, kMaxLine = 6;  // line widths for the flow range
constexpr double kClear = 5;           // room between a node and a line not its own
constexpr double kLegendFont = 9;
constexpr const char* kFont = "Helvetica, Arial, sans-serif";
constexpr const char* kRefusedColour = "#d55e00";  // vermilion: apart from both scales for every reader
constexpr const char* kClosedColour = "#9a9a9a";  // grey, dashed: a closed item carries nothing

std::string Scale(const std::array<unsigned, 11>& stops, double t) {
  if (!(t >= 0)) t = 0;
  if (t > 1) t = 1;
  const double x = t * 10;
  const int i = std::min(9, static_cast<int>(x));
  const double f = x - i;
  char buf[8];
  const unsigned a = stops[i], b = stops[i + 1];
  auto mix = [&](int shift) {
    const double ca = (a >> shift) & 255, cb = (b >> shift) & 255;
    return static_cast<unsigned>(std::lround(ca + (cb - ca) * f));
  };
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", mix(16), mix(8), mix(0));
  return buf;
}

// A name of the network (code page 437 bytes) as Unicode characters, each
// byte as the glyph the screen draws (nothing XML cannot hold).
std::u32string Chars(std::string_view name) {
  std::u32string out;
  for (unsigned char c : name) out += Cp437ToUnicode(c);
  return out;
}

std::string Utf8(std::u32string_view text) { return UnicodeToUtf8(text); }

// Text for SVG: UTF-8 with XML's five escapes.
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

// The name as shown beside its mark: at most kNameChars characters, a longer
// one cut with an ellipsis.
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

// A value and its unit: "12.34 psig". A label's value line has the room of
// kValueChars characters whatever the units; a value that would overrun it
// loses decimals rather than spill out of its box.
std::string ValueText(double value, int decimals, std::string_view unit, bool fit = false) {
  std::string t;
  for (int d = decimals;; --d) {
    t = Fixed(value + 0.0, d) + " " + std::string(unit);
    if (!fit || d == 0 || t.size() <= static_cast<std::size_t>(kValueChars)) return t;
  }
}

// Coordinates in the SVG: two decimals.
std::string C(double x) { return Fixed(std::round(x * 100) / 100 + 0.0, 2); }

double TextWidth(std::size_t chars, double font) { return static_cast<double>(chars) * kEm * font; }

// Graphviz's messages of the current drawing; its error callback is a plain
// function, so they are gathered here and cleared by each layout.
std::string& GraphvizMessages() {
  static std::string messages;
  return messages;
}

int CaptureMessage(char* text) {
  GraphvizMessages() += text;
  return 0;
}

void Set(void* obj, const char* name, const std::string& value) {
  agsafeset(obj, const_cast<char*>(name), const_cast<char*>(value.c_str()), const_cast<char*>(""));
}

struct GraphCloser {
  void operator()(Agraph_t* g) const { agclose(g); }
};
struct ContextCloser {
  void operator()(GVC_t* c) const { gvFreeContext(c); }
};

// The type's word in a tooltip and the SVG's data; "item" for a record
// without a type.
std::string ItemTypeWord(Int16 type) { return std::string(TypeWord(type, "item")); }
// The symbol of a kind, from the kind table; none for a record of no type.
DrawSymbol SymbolOf(Int16 type) {
  const EquipType* t = FindEquipType(type);
  return t ? t->symbol : DrawSymbol::kNone;
}

struct Box {
  double x0, y0, x1, y1;
  bool Hits(const Box& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};

// Boxes in cells of a uniform grid, for the overlap checks of large maps.
class BoxGrid {
 public:
  explicit BoxGrid(double cell) : cell_(cell) {}
  bool Free(const Box& b) const {
    bool free = true;
    Visit(b, [&](long long key) {
      auto it = cells_.find(key);
      if (it == cells_.end()) return;
      for (int i : it->second) {
        if (boxes_[i].Hits(b)) free = false;
      }
    });
    return free;
  }
  void Add(const Box& b) {
    const int i = static_cast<int>(boxes_.size());
    boxes_.push_back(b);
    Visit(b, [&](long long key) { cells_[key].push_back(i); });
  }

 private:
  template <typename F>
  void Visit(const Box& b, F f) const {
    const long long cx0 = static_cast<long long>(std::floor(b.x0 / cell_)), cx1 = static_cast<long long>(std::floor(b.x1 / cell_));
    const long long cy0 = static_cast<long long>(std::floor(b.y0 / cell_)), cy1 = static_cast<long long>(std::floor(b.y1 / cell_));
    for (long long x = cx0; x <= cx1; ++x) {
      for (long long y = cy0; y <= cy1; ++y) f(x * 4000037LL + y);
    }
  }
  double cell_;
  std::vector<Box> boxes_;
  std::unordered_map<long long, std::vector<int>> cells_;
};

// What is drawn: the vertices (network nodes, the terminals outside the
// network of the inlet/outlets, loose ends of items without a node) and
// the items between them, in name order so that the layout does not depend
// on the order of the records.
struct Vertex {
  enum Kind { kNode, kFixed, kTerminal, kLoose } kind = kNode;
  std::string name;  // record bytes
  int comp = 0;      // compiled node number, or 0
  int record = 0;    // node record, or 0
  bool marked = false;
  MapPoint at;       // SVG coordinates (y down)
  Box label{};
};

struct Link {
  int record = 0;  // equipment record
  std::string name;
  Int16 type = kNoType;
  int a = 0, b = 0;
  bool marked = false;
  std::vector<MapPoint> line;  // a, bends..., b
  Box label{};
  double labelAt = 0.5;        // where along the line the label is
};

struct Scene {
  std::vector<Vertex> v;
  std::vector<Link> links;
  std::string method;
};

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
    if (net.Equip[j].EType != kInOut) addName(net.Equip[j].UpNode);
    addName(net.Equip[j].DnNode);
  }
  for (auto& [name, index] : byName) {
    index = static_cast<int>(s.v.size());
    Vertex x;
    x.name = name;
    const auto record = recordOf.find(name);
    x.record = record == recordOf.end() ? 0 : record->second;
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
    l.b = e.DnNode.empty() ? loose() : byName[e.DnNode];
    if (e.EType == kInOut) {
      Vertex t;
      t.kind = Vertex::kTerminal;
      t.name = e.EName;
      s.v.push_back(t);
      l.a = static_cast<int>(s.v.size()) - 1;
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
      if ((x.kind == Vertex::kNode || x.kind == Vertex::kFixed) && x.name == m.name) x.marked = true;
    }
    for (Link& l : s.links) {
      if (net.Equip[l.record].EName == m.name) l.marked = true;
    }
  }
  return s;
}

// Room of a label: its name line and the value line kept for a solution.
Box LabelSize(std::string_view name, double font) {
  const std::size_t chars = std::max<std::size_t>(ShortName(name).size(), kValueChars);
  return {0, 0, TextWidth(chars, font) + 2, 2 * kLineGap * font + 1};
}

double MarkHalf(const Vertex& x) {
  switch (x.kind) {
    case Vertex::kFixed: return kFixedHalf;
    case Vertex::kTerminal: return 4.5;
    case Vertex::kLoose: return 2.5;
    default: return kNodeRadius;
  }
}

double Dist2(MapPoint a, MapPoint b) { return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y); }

// Distance from p to the segment a-b, and where along it (0..1) p is nearest.
double SegmentDistance(MapPoint p, MapPoint a, MapPoint b, double* along = nullptr) {
  const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  if (along) *along = t;
  return std::sqrt(Dist2(p, {a.x + t * dx, a.y + t * dy}));
}

}  // namespace

std::vector<MapPoint> PlaceGraph(int count, const std::vector<std::pair<int, int>>& edges,
                                 const std::vector<double>& edgeLength, std::string& method) {
  std::vector<MapPoint> at(static_cast<std::size_t>(std::max(count, 0)));
  if (count <= 0) {
    method = "none (nothing to place)";
    return at;
  }
  GraphvizMessages().clear();
  agseterrf(CaptureMessage);
  agseterr(AGWARN);
  std::unique_ptr<GVC_t, ContextCloser> gvc(gvContextPlugins(kBuiltinPlugins, 0));
  Agdesc_t desc = Agundirected;
  std::unique_ptr<Agraph_t, GraphCloser> graph(agopen(const_cast<char*>("map"), desc, nullptr));
  Agraph_t* g = graph.get();
  const bool large = count > kStressLimit;
  Set(g, "start", "1");  // the same layout every time
  Set(g, "splines", "false");
  if (large) {
    // Overlaps removed by scaling alone: the labels are placed afterwards,
    // and prism's removal costs more than the layout at 10,000 points.
    Set(g, "K", "1.2");
    Set(g, "overlap", "scale");
    Set(g, "smoothing", "none");
  } else {
    Set(g, "overlap", "prism");
    Set(g, "sep", "+4");
    Set(g, "pack", "24");
  }
  std::vector<Agnode_t*> nodes(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    nodes[i] = agnode(g, const_cast<char*>(std::to_string(i).c_str()), 1);
    Set(nodes[i], "shape", "point");
    Set(nodes[i], "width", "0.3");
    Set(nodes[i], "height", "0.3");
  }
  for (std::size_t k = 0; k < edges.size(); ++k) {
    const auto [a, b] = edges[k];
    if (a < 0 || b < 0 || a >= count || b >= count || a == b) continue;
    if (agedge(g, nodes[a], nodes[b], nullptr, 0) != nullptr) continue;  // one line per pair to the layout
    Agedge_t* e = agedge(g, nodes[a], nodes[b], nullptr, 1);
    if (k < edgeLength.size()) Set(e, "len", Fixed(edgeLength[k] / 72, 3));
  }
  method = large ? "multilevel force layout (sfdp), over " + std::to_string(kStressLimit) + " points"
                 : "stress majorization (neato)";
  if (gvLayout(gvc.get(), g, large ? "sfdp" : "neato") != 0) {
    throw DrawError("the layout failed: " + GraphvizMessages());
  }
  // Graphviz's sums run in an order that follows its memory addresses, so
  // the last bits of a point differ from run to run; the overlap removal
  // leaves marks exactly apart, where such a bit would move a label. The
  // points are snapped to 1/1024 pt, so that every run draws the same.
  auto snap = [](double x) { return std::round(x * 1024) / 1024; };
  for (int i = 0; i < count; ++i) {
    at[i] = {snap(ND_coord(nodes[i]).x), snap(ND_coord(nodes[i]).y)};
  }
  gvFreeLayout(gvc.get(), g);
  return at;
}

namespace {

// Lays the scene out: the points from Graphviz, then lines bent around the
// nodes they would pass through, then the labels beside their marks; where
// a label finds no free place the map is spread and laid again.
void LayScene(Scene& s) {
  std::vector<std::pair<int, int>> edges;
  std::vector<double> lengths;
  for (const Link& l : s.links) {
    edges.emplace_back(l.a, l.b);
    const Box item = LabelSize(l.name, kItemFont);
    const Box a = LabelSize(s.v[l.a].name, kNodeFont), b = LabelSize(s.v[l.b].name, kNodeFont);
    // The item's label sits beside its line, the ends' labels beside their
    // marks: room for a good part of each along the line.
    lengths.push_back(std::max(48.0, 0.5 * item.x1 + 0.25 * (a.x1 + b.x1)));
  }
  const std::vector<MapPoint> base = PlaceGraph(static_cast<int>(s.v.size()), edges, lengths, s.method);
  double maxLabel = 40;
  for (const Vertex& x : s.v) maxLabel = std::max(maxLabel, LabelSize(x.name, kNodeFont).x1);

  // Items between the same two nodes are drawn side by side.
  std::map<std::pair<int, int>, std::vector<int>> pairs;
  for (std::size_t k = 0; k < s.links.size(); ++k) {
    const Link& l = s.links[k];
    pairs[{std::min(l.a, l.b), std::max(l.a, l.b)}].push_back(static_cast<int>(k));
  }

  double spread = 1;
  for (int attempt = 0;; ++attempt) {
    for (std::size_t i = 0; i < s.v.size(); ++i) s.v[i].at = {base[i].x * spread, -base[i].y * spread};
    // Lines: straight, parallel ones bowed apart, then bent around foreign nodes.
    for (auto& [ends, members] : pairs) {
      const int k = static_cast<int>(members.size());
      for (int i = 0; i < k; ++i) {
        Link& l = s.links[members[i]];
        const MapPoint a = s.v[l.a].at, b = s.v[l.b].at;
        l.line = {a, b};
        if (k > 1) {
          const double dx = b.x - a.x, dy = b.y - a.y, len = std::max(1e-9, std::hypot(dx, dy));
          double off = (i - (k - 1) / 2.0) * 3 * kSymbolRadius;
          if (l.a > l.b) off = -off;  // the same side whichever way the item runs
          l.line = {a, {(a.x + b.x) / 2 - dy / len * off, (a.y + b.y) / 2 + dx / len * off}, b};
        }
      }
    }
    // Node centres by cell, for the nodes near a segment.
    const double cell = maxLabel * 2;
    std::unordered_map<long long, std::vector<int>> centres;
    auto key = [&](double x, double y) {
      return static_cast<long long>(std::floor(x / cell)) * 4000037LL + static_cast<long long>(std::floor(y / cell));
    };
    for (std::size_t i = 0; i < s.v.size(); ++i) centres[key(s.v[i].at.x, s.v[i].at.y)].push_back(static_cast<int>(i));
    std::vector<int> near;
    auto nearby = [&](MapPoint a, MapPoint b, double margin) {
      near.clear();
      const Box q{std::min(a.x, b.x) - margin, std::min(a.y, b.y) - margin, std::max(a.x, b.x) + margin,
                  std::max(a.y, b.y) + margin};
      const long long x0 = static_cast<long long>(std::floor(q.x0 / cell)), x1 = static_cast<long long>(std::floor(q.x1 / cell));
      const long long y0 = static_cast<long long>(std::floor(q.y0 / cell)), y1 = static_cast<long long>(std::floor(q.y1 / cell));
      if ((x1 - x0 + 1) * (y1 - y0 + 1) > static_cast<long long>(s.v.size())) {
        for (std::size_t i = 0; i < s.v.size(); ++i) near.push_back(static_cast<int>(i));
        return;
      }
      for (long long cx = x0; cx <= x1; ++cx) {
        for (long long cy = y0; cy <= y1; ++cy) {
          auto it = centres.find(cx * 4000037LL + cy);
          if (it != centres.end()) near.insert(near.end(), it->second.begin(), it->second.end());
        }
      }
    };
    for (Link& l : s.links) {
      for (int pass = 0; pass < 8; ++pass) {
        bool bent = false;
        for (std::size_t k = 0; k + 1 < l.line.size() && !bent; ++k) {
          const MapPoint a = l.line[k], b = l.line[k + 1];
          const double margin = kFixedHalf + kClear + kMaxLine;
          nearby(a, b, margin);
          for (int i : near) {
            if (i == l.a || i == l.b) continue;
            const MapPoint p = s.v[i].at;
            double t = 0;
            const double clear = MarkHalf(s.v[i]) + kClear + kMaxLine / 2;
            if (SegmentDistance(p, a, b, &t) >= clear) continue;
            const double dx = b.x - a.x, dy = b.y - a.y, len = std::max(1e-9, std::hypot(dx, dy));
            double nx = -dy / len, ny = dx / len;
            const double side = (p.x - a.x) * nx + (p.y - a.y) * ny;
            if (side > 0) nx = -nx, ny = -ny;  // bend away from the node
            const double off = 2.5 * clear;
            l.line.insert(l.line.begin() + static_cast<long>(k) + 1, {p.x + nx * off, p.y + ny * off});
            bent = true;
            break;
          }
        }
        if (!bent) break;
      }
    }

    // Labels: nodes first, then items; each at the first free candidate.
    BoxGrid taken(maxLabel * 2);
    for (const Vertex& x : s.v) {
      const double h = MarkHalf(x) + 1;
      taken.Add({x.at.x - h, x.at.y - h, x.at.x + h, x.at.y + h});
    }
    for (const Link& l : s.links) {
      const bool symbol = SymbolOf(l.type) != DrawSymbol::kNone;
      if (!symbol) continue;
      const MapPoint m = [&] {
        // the middle of the line by length, as the symbol is drawn
        double total = 0;
        for (std::size_t k = 0; k + 1 < l.line.size(); ++k) total += std::sqrt(Dist2(l.line[k], l.line[k + 1]));
        double left = total / 2;
        for (std::size_t k = 0; k + 1 < l.line.size(); ++k) {
          const double seg = std::sqrt(Dist2(l.line[k], l.line[k + 1]));
          if (left <= seg || k + 2 == l.line.size()) {
            const double t = seg > 0 ? std::min(1.0, left / seg) : 0;
            return MapPoint{l.line[k].x + t * (l.line[k + 1].x - l.line[k].x),
                            l.line[k].y + t * (l.line[k + 1].y - l.line[k].y)};
          }
          left -= seg;
        }
        return l.line.front();
      }();
      taken.Add({m.x - kSymbolRadius - 1, m.y - kSymbolRadius - 1, m.x + kSymbolRadius + 1, m.y + kSymbolRadius + 1});
    }
    // Item labels first (they have fewer places), then node labels.
    bool placedAll = true;
    for (Link& l : s.links) {
      if (!placedAll) break;
      const bool symbol = SymbolOf(l.type) != DrawSymbol::kNone;
      const Box size = LabelSize(l.name, kItemFont);
      const double w = size.x1, h = size.y1;
      double total = 0;
      for (std::size_t k = 0; k + 1 < l.line.size(); ++k) total += std::sqrt(Dist2(l.line[k], l.line[k + 1]));
      bool placed = false;
      for (double f : {0.5, 0.38, 0.62, 0.26, 0.74, 0.15, 0.85}) {
        // The point at f of the length, and the line's direction there.
        double left = f * total;
        MapPoint p = l.line.front(), d{1, 0};
        for (std::size_t k = 0; k + 1 < l.line.size(); ++k) {
          const double seg = std::sqrt(Dist2(l.line[k], l.line[k + 1]));
          if (left <= seg || k + 2 == l.line.size()) {
            const double t = seg > 0 ? std::min(1.0, left / seg) : 0;
            p = {l.line[k].x + t * (l.line[k + 1].x - l.line[k].x), l.line[k].y + t * (l.line[k + 1].y - l.line[k].y)};
            if (seg > 0) d = {(l.line[k + 1].x - l.line[k].x) / seg, (l.line[k + 1].y - l.line[k].y) / seg};
            break;
          }
          left -= seg;
        }
        const double clearance = (symbol && f == 0.5 ? kSymbolRadius : kMaxLine / 2) + 2;
        for (double side : {1.0, -1.0, 1.5, -1.5}) {
          // Beside the line, then (|side| 1.5) a little further out.
          const double nx = -d.y * (side > 0 ? 1 : -1), ny = d.x * (side > 0 ? 1 : -1);
          const double reach = clearance * std::fabs(side) * std::fabs(side) + std::fabs(nx) * w / 2 + std::fabs(ny) * h / 2;
          const MapPoint c{p.x + nx * reach, p.y + ny * reach};
          const Box b{c.x - w / 2, c.y - h / 2, c.x + w / 2, c.y + h / 2};
          if (taken.Free(b)) {
            l.label = b;
            l.labelAt = f;
            taken.Add(b);
            placed = true;
            break;
          }
        }
        if (placed) break;
      }
      if (!placed) placedAll = false;
    }
    for (Vertex& x : s.v) {
      if (!placedAll) break;
      if (x.kind == Vertex::kLoose) continue;
      const Box size = LabelSize(x.name, kNodeFont);
      const double w = size.x1, h = size.y1, r = MarkHalf(x) + 2;
      bool placed = false;
      for (double gap : {0.0, 6.0, 16.0}) {
        const double g = r + gap;
        const std::array<MapPoint, 8> corner = {{
            {x.at.x + g, x.at.y - h / 2}, {x.at.x - g - w, x.at.y - h / 2},
            {x.at.x - w / 2, x.at.y - g - h}, {x.at.x - w / 2, x.at.y + g},
            {x.at.x + g * 0.7, x.at.y - g * 0.7 - h}, {x.at.x + g * 0.7, x.at.y + g * 0.7},
            {x.at.x - g * 0.7 - w, x.at.y - g * 0.7 - h}, {x.at.x - g * 0.7 - w, x.at.y + g * 0.7},
        }};
        for (const MapPoint& c : corner) {
          const Box b{c.x, c.y, c.x + w, c.y + h};
          if (taken.Free(b)) {
            x.label = b;
            taken.Add(b);
            placed = true;
            break;
          }
        }
        if (placed) break;
      }
      if (!placed) {
        placedAll = false;
        break;
      }
    }
    if (placedAll || attempt >= 20) break;
    spread *= 1.15;
  }
}

struct Range {
  double lo = 0, hi = 0;
  double T(double x) const { return hi > lo ? std::clamp((x - lo) / (hi - lo), 0.0, 1.0) : 0.5; }
};

// The robust range of values: their 5th to 95th percentile (linear between
// the order statistics), or the whole range when that is empty.
Range RobustRange(std::vector<double> x) {
  std::erase_if(x, [](double v) { return !std::isfinite(v); });
  if (x.empty()) return {};
  std::sort(x.begin(), x.end());
  auto at = [&](double q) {
    const double pos = q * static_cast<double>(x.size() - 1);
    const std::size_t i = static_cast<std::size_t>(pos);
    const double f = pos - static_cast<double>(i);
    return i + 1 < x.size() ? x[i] + (x[i + 1] - x[i]) * f : x[i];
  };
  Range r{at(0.05), at(0.95)};
  if (!(r.hi > r.lo)) r = {x.front(), x.back()};
  return r;
}

// The flow in an item towards its drawn end b: the drawn line of an
// inlet/outlet runs from its terminal to its node, and its positive flow
// leaves the network.
double TowardB(const Network& net, const Link& l) {
  const double q = net.Item[l.record].Flow;
  return net.Equip[l.record].EType == kInOut ? -q : q;
}

MapPoint Along(const std::vector<MapPoint>& line, double f, MapPoint* dir) {
  double total = 0;
  for (std::size_t k = 0; k + 1 < line.size(); ++k) total += std::sqrt(Dist2(line[k], line[k + 1]));
  double left = f * total;
  for (std::size_t k = 0; k + 1 < line.size(); ++k) {
    const double seg = std::sqrt(Dist2(line[k], line[k + 1]));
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

std::string Polygon(const std::vector<MapPoint>& p) {
  std::string s;
  for (const MapPoint& q : p) s += (s.empty() ? "" : " ") + C(q.x) + "," + C(q.y);
  return s;
}

// A label: the name line, and under it the value line when there is one,
// with a light halo; the box is the one the layout reserved, the text
// against the side of the box nearest its mark (at anchorX).
std::string LabelSvg(const Box& b, MapPoint anchorAt, const std::u32string& name, const std::string& value, double font,
                     const char* ink) {
  const double anchorX = anchorAt.x;
  std::string s = "<g class=\"label\" data-box=\"" + C(b.x0) + " " + C(b.y0) + " " + C(b.x1) + " " + C(b.y1) + "\">";
  const double mid = (b.x0 + b.x1) / 2;
  const char* anchor = "start";
  double x = b.x0 + 1;
  if (anchorX > b.x1 - 1) {
    anchor = "end", x = b.x1 - 1;
  } else if (anchorX > b.x0 + 1) {
    anchor = "middle", x = mid;
  }
  auto text = [&](double y, const std::string& t) {
    s += "<text x=\"" + C(x) + "\" y=\"" + C(y) + "\" font-size=\"" + C(font) + "\" text-anchor=\"" + anchor +
         "\" fill=\"" + ink + "\">" + t + "</text>";
  };
  // Without a value, a name above its mark takes the line next to it.
  const bool above = anchorAt.y >= b.y1 - 1;
  text(b.y0 + font * (0.95 + (value.empty() && above ? kLineGap : 0)), Xml(Utf8(name)));
  if (!value.empty()) text(b.y0 + font * (0.95 + kLineGap), Xml(value));
  return s + "</g>";
}

struct Page {
  double w, h;  // points, portrait
  const char* name;
};

Page PageOf(DrawPage p) {
  switch (p) {
    case DrawPage::kLetter: return {612, 792, "letter"};
    case DrawPage::kA4: return {595.28, 841.89, "A4"};
    case DrawPage::kA3: return {841.89, 1190.55, "A3"};
    default: return {0, 0, "fit"};
  }
}

}  // namespace

std::string Viridis(double t) { return Scale(kViridis, t); }
std::string Cividis(double t) { return Scale(kCividis, t); }

int DrawUnits::Decimals(int usDecimals, units::Quantity q) const {
  const double factor = units::Factor(q, system);
  return std::max(0, usDecimals + static_cast<int>(std::lround(-std::log10(factor))));
}

NetworkMap MapNetwork(const Network& net) {
  Scene s = BuildScene(net, {});
  LayScene(s);
  NetworkMap map;
  map.method = s.method;
  map.bends.resize(SlotsFor(EquipCount(net)));
  for (const Vertex& x : s.v) {
    if (x.kind != Vertex::kNode && x.kind != Vertex::kFixed) continue;
    map.nodeNames.push_back(x.name);
    map.nodeAt.push_back({x.at.x, -x.at.y});
  }
  for (const Link& l : s.links) {
    if (l.line.size() <= 2 || !IsEquipSlot(net, l.record)) continue;
    for (std::size_t k = 1; k + 1 < l.line.size(); ++k) map.bends[l.record].push_back({l.line[k].x, -l.line[k].y});
  }
  return map;
}

std::string DrawNetwork(const Network& net, const DrawOptions& options) {
  if (net.NumEquip < 0 || net.NumEquip != EquipCount(net) || net.NumNodes < 0 || net.NumNodes != NodeCount(net)) {
    throw DrawError("the tables are out of range");
  }
  const bool compiled = net.NotCompiled == 0;
  if (compiled && (net.Comp.NumCompNodes < 1 || !IsNodeSlot(net, net.Comp.NumCompNodes))) {
    throw DrawError("the compiled tables are out of range");
  }
  const bool solved = options.solved && compiled;
  const DrawUnits& u = options.units;
  Scene s = BuildScene(net, options.messages);
  LayScene(s);

  // Values and their scales.
  // Colours, widths and scales are worked out in the program's units, so
  // that the drawing is the same in every system but for its texts.
  auto pressureOf = [&](const Vertex& x) { return NodeGaugePressure(net, x.comp); };
  auto hasPressure = [&](const Vertex& x) {
    return solved && x.comp >= 1 && (x.kind == Vertex::kNode || x.kind == Vertex::kFixed);
  };
  std::vector<double> pressures, flows;
  // The fixed pressures of the inlet/outlets are known: the scale spreads
  // over the pressures solved for (all of them when there are too few).
  for (const Vertex& x : s.v) {
    if (hasPressure(x) && x.kind == Vertex::kNode) pressures.push_back(pressureOf(x));
  }
  if (pressures.size() < 2) {
    for (const Vertex& x : s.v) {
      if (hasPressure(x) && x.kind == Vertex::kFixed) pressures.push_back(pressureOf(x));
    }
  }
  for (const Link& l : s.links) {
    flows.push_back(std::fabs(net.Item[l.record].Flow));
  }
  const Range pr = RobustRange(pressures), qr = RobustRange(flows);
  // The light end of viridis is hard to see on white: lines use 0 to .9 of it.
  auto lineColour = [&](double q) { return Viridis(0.9 * qr.T(q)); };
  auto lineWidth = [&](double q) { return kMinLine + (kMaxLine - kMinLine) * qr.T(q); };

  // Everything drawn lies in the bounding box of the map.
  Box bb{1e300, 1e300, -1e300, -1e300};
  auto grow = [&](const Box& b) {
    bb = {std::min(bb.x0, b.x0), std::min(bb.y0, b.y0), std::max(bb.x1, b.x1), std::max(bb.y1, b.y1)};
  };
  for (const Vertex& x : s.v) {
    const double h = MarkHalf(x) + 3;
    grow({x.at.x - h, x.at.y - h, x.at.x + h, x.at.y + h});
    if (x.kind != Vertex::kLoose) grow(x.label);
  }
  for (const Link& l : s.links) {
    for (const MapPoint& p : l.line) grow({p.x - kSymbolRadius, p.y - kSymbolRadius, p.x + kSymbolRadius, p.y + kSymbolRadius});
    grow(l.label);
  }

  if (bb.x0 > bb.x1) bb = {0, 0, 0, 0};  // nothing to draw but the title and legend

  // Title and legend, above and to the right of the map.
  std::string title = options.title.empty() ? std::string("KALVO network") : Utf8(Chars(options.title));
  int nodeCount = 0;
  for (const Vertex& x : s.v) nodeCount += x.kind == Vertex::kNode || x.kind == Vertex::kFixed;
  auto subtitle = [&](const DrawUnits& du) {
    std::string sub = std::to_string(net.NumEquip) + " items, " + std::to_string(nodeCount) + " nodes";
    const int d = du.Decimals(4, units::Quantity::kFlow);
    if (!compiled) {
      sub += ", NOT COMPILED: the compiler's messages are marked and listed in the legend";
    } else if (solved) {
      sub += options.converged ? ", solved to " + ValueText(du.Flow(options.tolerance), d, du.FlowUnit())
                               : ", NOT CONVERGED (largest flow error " + ValueText(du.Flow(net.Sol.MaxErr), d, du.FlowUnit()) + ")";
    }
    return sub;
  };
  const std::string sub = subtitle(u);

  // The legend, laid top-down from (0, 0): its SVG and its extent.
  struct Legend {
    std::string svg;
    double w = 0, h = 0;
  };
  auto legendIn = [&](const DrawUnits& du) {
    std::string lg;
    double ly = 0, lw = 0;
    const double f = kLegendFont, row = f * 1.9, textX = 40;
    auto text = [&](double x, double y, const std::string& t, bool bold = false) {
      lg += "<text x=\"" + C(x) + "\" y=\"" + C(y) + "\" font-size=\"" + C(f) + "\"" + (bold ? " font-weight=\"bold\"" : "") +
            ">" + t + "</text>";
    };
    auto width = [&](const std::string& utf8, double x) {
      std::size_t chars = 0;
      for (std::size_t i = 0; i < utf8.size(); ++i) {
        if (utf8[i] == '&') i = std::min(utf8.find(';', i), utf8.size() - 1);
        else if ((static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) continue;
        ++chars;
      }
      lw = std::max(lw, x + TextWidth(chars, f));
    };
    auto line = [&](const std::string& words) {
      text(0, ly + f, words);
      width(words, 0);
      ly += f * 1.4;
    };
    auto entry = [&](const std::string& mark, const std::string& words) {
      const double cy = ly + row / 2;
      lg += "<g transform=\"translate(0," + C(cy) + ")\">" + mark + "</g>";
      text(textX, cy + f * 0.35, words);
      width(words, textX);
      ly += row;
    };
    auto heading = [&](const std::string& words) {
      ly += f * 0.6;
      text(0, ly + f, words, true);
      width(words, 0);
      ly += f * 1.6;
    };
    heading("Legend");
    entry("<circle cx=\"12\" cy=\"0\" r=\"" + C(kNodeRadius) + "\" fill=\"white\" stroke=\"#333\" stroke-width=\"1.2\"/>",
          "node (pressure solved for)");
    entry("<rect x=\"" + C(12 - kFixedHalf) + "\" y=\"" + C(-kFixedHalf) + "\" width=\"" + C(2 * kFixedHalf) + "\" height=\"" +
              C(2 * kFixedHalf) + "\" fill=\"white\" stroke=\"#333\" stroke-width=\"1.2\"/>",
          "fixed-pressure node of an " + ItemTypeWord(kInOut));
    entry("<line x1=\"0\" y1=\"0\" x2=\"26\" y2=\"0\" stroke=\"#555\" stroke-width=\"2\"/>", ItemTypeWord(kPipe));
    entry("<line x1=\"0\" y1=\"0\" x2=\"26\" y2=\"0\" stroke=\"#555\" stroke-width=\"2\"/>"
          "<circle cx=\"13\" cy=\"0\" r=\"7\" fill=\"white\" stroke=\"#333\" stroke-width=\"1.2\"/>"
          "<polygon points=\"9.15,-2.94 9.15,2.94 18.6,0\" fill=\"#333\"/>",
          ItemTypeWord(kPump) + ", the triangle pointing downstream");
    entry("<line x1=\"0\" y1=\"0\" x2=\"26\" y2=\"0\" stroke=\"#555\" stroke-width=\"2\"/>"
          "<polygon points=\"6,-5 6,5 20,-5 20,5\" fill=\"white\" stroke=\"#333\" stroke-width=\"1.2\"/>",
          ItemTypeWord(kValve));
    bool checkValves = false, minorLosses = false;
    for (int j = 1; j <= EquipCount(net); ++j) {
      checkValves = checkValves || net.Equip[j].CheckValve;
      minorLosses = minorLosses || HasMinorLoss(net.Equip[j]);
    }
    if (checkValves) {
      entry("<line x1=\"0\" y1=\"0\" x2=\"26\" y2=\"0\" stroke=\"#555\" stroke-width=\"2\"/>"
            "<polygon points=\"7,-4 7,4 16,0\" fill=\"white\" stroke=\"#333\" stroke-width=\"1.2\"/>"
            "<line x1=\"16\" y1=\"-5\" x2=\"16\" y2=\"5\" stroke=\"#333\" stroke-width=\"1.6\"/>",
            "check valve: flow only toward the bar; closed when it holds back");
    }
    if (minorLosses) {
      entry("<line x1=\"0\" y1=\"0\" x2=\"26\" y2=\"0\" stroke=\"#555\" stroke-width=\"2\"/>"
            "<line x1=\"11\" y1=\"-4\" x2=\"11\" y2=\"4\" stroke=\"#333\" stroke-width=\"1.2\"/>"
            "<line x1=\"15\" y1=\"-4\" x2=\"15\" y2=\"4\" stroke=\"#333\" stroke-width=\"1.2\"/>",
            "fittings or minor losses (minor_loss_k)");
    }
    entry("<line x1=\"0\" y1=\"0\" x2=\"26\" y2=\"0\" stroke=\"#555\" stroke-width=\"1.5\" stroke-dasharray=\"2 2\"/>"
          "<polygon points=\"0,-4 8,-4 4,3\" fill=\"white\" stroke=\"#333\"/>",
          ItemTypeWord(kInOut) + ": from a terminal outside the network");
    if (solved) {
      entry("<line x1=\"0\" y1=\"0\" x2=\"26\" y2=\"0\" stroke=\"#555\" stroke-width=\"2\"/>"
            "<polygon points=\"9,-4 17,0 9,4\" fill=\"#333\"/>",
            "direction of flow");
      // A scale of five steps over the robust range r (program units),
      // numbered in the drawing's units.
      auto scale = [&](const std::string& head, const Range& r, bool flow) {
        heading(head);
        const units::Quantity q = flow ? units::Quantity::kFlow : units::Quantity::kGaugePressure;
        const std::string_view unit = units::Label(q, du.system);
        const double lo = units::Convert(r.lo, q, du.system), hi = units::Convert(r.hi, q, du.system);
        const double sw = 34;
        for (int k = 0; k <= 4; ++k) {
          const double t = k / 4.0;
          const double x = k * (sw + 4);
          if (flow) {
            lg += "<line x1=\"" + C(x) + "\" y1=\"" + C(ly + 6) + "\" x2=\"" + C(x + sw) + "\" y2=\"" + C(ly + 6) +
                  "\" stroke=\"" + Viridis(0.9 * t) + "\" stroke-width=\"" + C(kMinLine + (kMaxLine - kMinLine) * t) + "\"/>";
          } else {
            lg += "<circle cx=\"" + C(x + sw / 2) + "\" cy=\"" + C(ly + 6) + "\" r=\"5\" fill=\"" + Cividis(t) +
                  "\" stroke=\"#333\" stroke-width=\"0.8\"/>";
          }
          const std::string v = Fixed(units::Convert(r.lo + (r.hi - r.lo) * t, q, du.system), std::fabs(hi - lo) < 10 ? 2 : 1);
          text(x, ly + 22, v);
          width(v, x);
          width("", x + sw);
        }
        ly += 28;
        line(Xml(std::string("colours span the 5th to 95th percentile of this network's ") +
                 (flow ? "flows, " : "solved pressures, ") + Fixed(lo, 2) + " to " + ValueText(hi, 2, unit) + ";"));
        line("values beyond take the end colours");
      };
      scale("Line: |flow|, " + std::string(du.FlowUnit()) + " (colour and width)", qr, true);
      scale("Node: gauge pressure, " + std::string(du.PressureUnit()), pr, false);
    }
    if (!options.messages.empty()) {
      heading("Compiler messages (marked in the drawing)");
      int k = 0;
      for (const DrawMessage& m : options.messages) {
        ++k;
        const std::string words = std::to_string(k) + ". " + (m.refusal ? "" : "warning: ") + Xml(Utf8(Chars(m.text)));
        text(0, ly + f, words);
        width(words, 0);
        ly += f * 1.5;
      }
    }
    heading("Units: " + std::string(units::SystemName(du.system)));
    line(Xml("flow " + std::string(du.FlowUnit()) + ", gauge pressure " + std::string(du.PressureUnit()) + ", elevation " +
             std::string(du.ElevationUnit())));
    line(Xml("layout: " + s.method));
    ly += f * 0.2;
    return Legend{lg, lw + 16, ly + 12};
  };
  // The extent of the legend and the title is the larger of the two
  // systems', so that the page is the same in both.
  const DrawUnits other(u.system == units::System::kUs ? units::System::kSi : units::System::kUs);
  const Legend legend = legendIn(u), otherLegend = legendIn(other);
  const double legendW = std::max(legend.w, otherLegend.w), legendH = std::max(legend.h, otherLegend.h);
  const std::string& lg = legend.svg;

  // Page: the map, the legend to its right, the title above.
  const double margin = 18, titleH = 44;
  const double mapW = bb.x1 - bb.x0, mapH = bb.y1 - bb.y0;
  const double titleW =
      std::max({TextWidth(Chars(title).size(), 14), TextWidth(sub.size(), 10), TextWidth(subtitle(other).size(), 10)});
  const double contentW = std::max(mapW + 24 + legendW, titleW), contentH = titleH + std::max(mapH, legendH);
  double vbX = bb.x0 - margin, vbY = bb.y0 - titleH - margin, vbW = contentW + 2 * margin, vbH = contentH + 2 * margin;
  std::string size;
  const Page page = PageOf(options.page);
  double pageW = vbW, pageH = vbH;
  if (page.w > 0) {
    pageW = page.w, pageH = page.h;
    if (vbW > vbH) std::swap(pageW, pageH);  // landscape for a wide map
    // The view box takes the page's proportions, the drawing centred in it.
    const double aspect = pageW / pageH;
    if (vbW / vbH > aspect) {
      const double h = vbW / aspect;
      vbY -= (h - vbH) / 2;
      vbH = h;
    } else {
      const double w = vbH * aspect;
      vbX -= (w - vbW) / 2;
      vbW = w;
    }
  }
  size = "width=\"" + C(pageW) + "pt\" height=\"" + C(pageH) + "pt\"";

  std::string o;
  o += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  o += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" " + size + " viewBox=\"" + C(vbX) + " " + C(vbY) +
       " " + C(vbW) + " " + C(vbH) + "\" font-family=\"" + kFont + "\" data-page=\"" + page.name + "\">\n";
  o += "<title>" + Xml(title) + "</title>\n";
  o += "<rect class=\"page\" x=\"" + C(vbX) + "\" y=\"" + C(vbY) + "\" width=\"" + C(vbW) + "\" height=\"" + C(vbH) +
       "\" fill=\"white\"/>\n";
  o += "<text class=\"title\" x=\"" + C(bb.x0) + "\" y=\"" + C(bb.y0 - titleH + 14) + "\" font-size=\"14\" font-weight=\"bold\">" +
       Xml(title) + "</text>\n";
  o += "<text class=\"title\" x=\"" + C(bb.x0) + "\" y=\"" + C(bb.y0 - titleH + 30) + "\" font-size=\"10\">" + Xml(sub) +
       "</text>\n";

  // Lines and their symbols.
  o += "<g class=\"items\">\n";
  for (const Link& l : s.links) {
    const EquipRecord& e = net.Equip[l.record];
    const double q = net.Item[l.record].Flow;
    // A closed item is drawn dashed, in grey, whatever the flows.
    const bool closed = ClosedInSolution(net, l.record);
    const std::string colour = closed ? std::string(kClosedColour) : solved ? lineColour(std::fabs(q)) : std::string("#555555");
    const double lwd = solved && !closed ? lineWidth(std::fabs(q)) : 2;
    std::string tip = ItemTypeWord(e.EType) + " " + Utf8(Chars(e.EName));
    if (e.EType == kInOut) {
      tip += "\nat node " + Utf8(Chars(e.DnNode));
    } else {
      tip += "\nfrom " + (e.UpNode.empty() ? std::string("(no node)") : Utf8(Chars(e.UpNode))) + " to " +
             (e.DnNode.empty() ? std::string("(no node)") : Utf8(Chars(e.DnNode)));
    }
    if (solved) {
      tip += "\nflow " + ValueText(u.Flow(q), u.Decimals(2, units::Quantity::kFlow), u.FlowUnit());
      if (e.EType == kInOut) tip += q >= 0 ? " (leaving the network)" : " (entering the network)";
    }
    if (closed) tip += "\nclosed";
    if (l.marked) tip += "\nnamed by the compiler's messages";
    o += "<g class=\"item\" data-name=\"" + NameXml(e.EName) + "\" data-type=\"" + ItemTypeWord(e.EType) + "\"><title>" +
         Xml(tip) + "</title>";
    std::string pts;
    for (const MapPoint& p : l.line) pts += (pts.empty() ? "" : " ") + C(p.x) + "," + C(p.y);
    if (l.marked) {
      o += "<polyline points=\"" + pts + "\" fill=\"none\" stroke=\"" + kRefusedColour + "\" stroke-opacity=\"0.45\" stroke-width=\"" +
           C(lwd + 7) + "\" stroke-linejoin=\"round\" stroke-linecap=\"round\"/>";
    }
    o += "<polyline class=\"line\" points=\"" + pts + "\" fill=\"none\" stroke=\"" + colour + "\" stroke-width=\"" + C(lwd) +
         "\" stroke-linejoin=\"round\"" +
         (closed ? " stroke-dasharray=\"6 4\"" : e.EType == kInOut ? " stroke-dasharray=\"3 2\"" : "") + "/>";
    MapPoint d;
    const MapPoint m = Along(l.line, 0.5, &d);
    const MapPoint nrm{-d.y, d.x};
    auto pt = [&](double along, double across) { return MapPoint{m.x + d.x * along + nrm.x * across, m.y + d.y * along + nrm.y * across}; };
    const DrawSymbol symbol = SymbolOf(e.EType);
    if (symbol == DrawSymbol::kPump) {
      const double r = kSymbolRadius;
      o += "<circle cx=\"" + C(m.x) + "\" cy=\"" + C(m.y) + "\" r=\"" + C(r) + "\" fill=\"white\" stroke=\"#222\" stroke-width=\"1.3\"/>";
      // Long and narrow, so that its point reads at any angle.
      o += "<polygon points=\"" + Polygon({pt(-0.55 * r, -0.42 * r), pt(-0.55 * r, 0.42 * r), pt(0.8 * r, 0)}) +
           "\" fill=\"#222\"/>";
    } else if (symbol == DrawSymbol::kValve) {
      const double r = kSymbolRadius;
      o += "<polygon points=\"" + Polygon({pt(-r, -0.7 * r), pt(-r, 0.7 * r), pt(r, -0.7 * r), pt(r, 0.7 * r)}) +
           "\" fill=\"white\" stroke=\"#222\" stroke-width=\"1.3\" stroke-linejoin=\"round\"/>";
    }
    if (e.CheckValve) {
      // A check valve: a triangle pointing downstream against a bar, a
      // third of the way along.
      const MapPoint c = Along(l.line, 1.0 / 3, &d);
      const MapPoint cn{-d.y, d.x};
      auto at = [&](double along, double across) { return MapPoint{c.x + d.x * along + cn.x * across, c.y + d.y * along + cn.y * across}; };
      const double r = 0.8 * kSymbolRadius;
      o += "<polygon class=\"check\" points=\"" + Polygon({at(-r, -0.7 * r), at(-r, 0.7 * r), at(0.6 * r, 0)}) +
           "\" fill=\"white\" stroke=\"#222\" stroke-width=\"1.2\"/>";
      o += "<line x1=\"" + C(at(0.6 * r, -0.8 * r).x) + "\" y1=\"" + C(at(0.6 * r, -0.8 * r).y) + "\" x2=\"" +
           C(at(0.6 * r, 0.8 * r).x) + "\" y2=\"" + C(at(0.6 * r, 0.8 * r).y) + "\" stroke=\"#222\" stroke-width=\"1.6\"/>";
    }
    if (HasMinorLoss(e)) {
      // Fittings and minor losses: two short bars across the line, two
      // thirds of the way along.
      const MapPoint c = Along(l.line, 2.0 / 3, &d);
      const MapPoint cn{-d.y, d.x};
      for (const double along : {-2.0, 2.0}) {
        const MapPoint a{c.x + d.x * along - cn.x * 4, c.y + d.y * along - cn.y * 4};
        const MapPoint b{c.x + d.x * along + cn.x * 4, c.y + d.y * along + cn.y * 4};
        o += "<line class=\"fitting\" x1=\"" + C(a.x) + "\" y1=\"" + C(a.y) + "\" x2=\"" + C(b.x) + "\" y2=\"" + C(b.y) +
             "\" stroke=\"#222\" stroke-width=\"1.2\"/>";
      }
    }
    if (solved && q != 0 && symbol != DrawSymbol::kPump) {
      // An arrowhead in the direction of flow, clear of the symbol.
      const double toward = TowardB(net, l) > 0 ? 1 : -1;
      MapPoint ad;
      const MapPoint am = Along(l.line, symbol == DrawSymbol::kValve ? (toward > 0 ? 0.78 : 0.22) : 0.5, &ad);
      const double a = 3 + lwd;
      const MapPoint dd{ad.x * toward, ad.y * toward}, nn{-dd.y, dd.x};
      o += "<polygon class=\"arrow\" points=\"" +
           Polygon({{am.x + dd.x * a, am.y + dd.y * a}, {am.x - dd.x * a * 0.6 + nn.x * a * 0.7, am.y - dd.y * a * 0.6 + nn.y * a * 0.7},
                    {am.x - dd.x * a * 0.6 - nn.x * a * 0.7, am.y - dd.y * a * 0.6 - nn.y * a * 0.7}}) +
           "\" fill=\"#222\"/>";
    }
    o += "</g>\n";
  }
  o += "</g>\n";

  // Node marks.
  o += "<g class=\"nodes\">\n";
  for (const Vertex& x : s.v) {
    const double h = MarkHalf(x);
    std::string fill = "white";
    std::string tip;
    if (x.kind == Vertex::kTerminal) {
      o += "<g class=\"terminal\" data-x=\"" + C(x.at.x) + "\" data-y=\"" + C(x.at.y) + "\" data-r=\"" + C(h) + "\">" +
           "<polygon points=\"" + Polygon({{x.at.x - h, x.at.y - h * 0.8}, {x.at.x + h, x.at.y - h * 0.8}, {x.at.x, x.at.y + h}}) +
           "\" fill=\"white\" stroke=\"#333\" stroke-width=\"1\"/></g>\n";
      continue;
    }
    if (x.kind == Vertex::kLoose) {
      o += "<g class=\"loose\" data-x=\"" + C(x.at.x) + "\" data-y=\"" + C(x.at.y) + "\" data-r=\"" + C(h) +
           "\"><title>no node</title><circle cx=\"" + C(x.at.x) + "\" cy=\"" + C(x.at.y) + "\" r=\"" + C(h) + "\" fill=\"" +
           kRefusedColour + "\"/></g>\n";
      continue;
    }
    tip = std::string(x.kind == Vertex::kFixed ? "fixed-pressure node " : "node ") + Utf8(Chars(x.name));
    if (x.record >= 1) {
      tip += "\nelevation " +
             ValueText(u.Elevation(net.Node[x.record].NodeElev), u.Decimals(2, units::Quantity::kLength), u.ElevationUnit());
      tip += "\nwithdrawn " + ValueText(u.Flow(net.Node[x.record].NetFlow), u.Decimals(2, units::Quantity::kFlow), u.FlowUnit());
    }
    if (hasPressure(x)) {
      const double p = pressureOf(x);
      fill = Cividis(pr.T(p));
      tip += "\ngauge pressure " + ValueText(u.Pressure(p), u.Decimals(2, units::Quantity::kGaugePressure), u.PressureUnit());
    }
    if (x.marked) tip += "\nnamed by the compiler's messages";
    o += "<g class=\"node\" data-name=\"" + NameXml(x.name) + "\" data-x=\"" + C(x.at.x) + "\" data-y=\"" + C(x.at.y) +
         "\" data-r=\"" + C(h) + "\"><title>" + Xml(tip) + "</title>";
    if (x.marked) {
      o += "<circle cx=\"" + C(x.at.x) + "\" cy=\"" + C(x.at.y) + "\" r=\"" + C(h + 4) + "\" fill=\"none\" stroke=\"" +
           kRefusedColour + "\" stroke-width=\"2.5\"/>";
    }
    if (x.kind == Vertex::kFixed) {
      o += "<rect x=\"" + C(x.at.x - h) + "\" y=\"" + C(x.at.y - h) + "\" width=\"" + C(2 * h) + "\" height=\"" + C(2 * h) +
           "\" fill=\"" + fill + "\" stroke=\"#222\" stroke-width=\"1.2\"/>";
    } else {
      o += "<circle cx=\"" + C(x.at.x) + "\" cy=\"" + C(x.at.y) + "\" r=\"" + C(h) + "\" fill=\"" + fill +
           "\" stroke=\"#222\" stroke-width=\"1.2\"/>";
    }
    o += "</g>\n";
  }
  o += "</g>\n";

  // Labels, last, with a light halo over what lies under them.
  o += "<g class=\"labels\" paint-order=\"stroke\" stroke=\"white\" stroke-width=\"2.6\" stroke-opacity=\"0.85\" "
       "stroke-linejoin=\"round\">\n";
  for (const Vertex& x : s.v) {
    if (x.kind != Vertex::kNode && x.kind != Vertex::kFixed) continue;
    const std::string value =
        hasPressure(x) ? ValueText(u.Pressure(pressureOf(x)), u.Decimals(2, units::Quantity::kGaugePressure), u.PressureUnit(), true)
                       : "";
    o += LabelSvg(x.label, x.at, ShortName(x.name), value, kNodeFont, x.marked ? kRefusedColour : "#111") + "\n";
  }
  for (const Link& l : s.links) {
    const std::string value =
        solved ? ValueText(u.Flow(net.Item[l.record].Flow), u.Decimals(1, units::Quantity::kFlow), u.FlowUnit(), true) : "";
    MapPoint dir;
    const MapPoint anchorAt = Along(l.line, l.labelAt, &dir);
    o += LabelSvg(l.label, anchorAt, ShortName(net.Equip[l.record].EName), value, kItemFont, l.marked ? kRefusedColour : "#333") + "\n";
  }
  o += "</g>\n";

  const double legendX = bb.x0 + std::max(mapW + 24, 0.0), legendY = bb.y0;
  o += "<g class=\"legend\" transform=\"translate(" + C(legendX) + "," + C(legendY) + ")\" data-box=\"" + C(legendX) + " " +
       C(legendY) + " " + C(legendX + legendW) + " " + C(legendY + legendH) + "\">";
  o += "<rect x=\"-8\" y=\"-4\" width=\"" + C(legendW) + "\" height=\"" + C(legendH) +
       "\" fill=\"white\" stroke=\"#888\" stroke-width=\"0.8\"/>";
  o += lg + "</g>\n</svg>\n";

  if (options.format == DrawFormat::kPdf) return SvgToPdf(o);
  return o;
}

}  // namespace kalvo
