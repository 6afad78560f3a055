// The layout of a scene: the points from Graphviz, then lines bent around
// the nodes they would pass through, then the labels beside their marks;
// where a label finds no free place the map is spread and laid again.
#include <graphviz/cgraph.h>
#include <graphviz/gvc.h>
#include <graphviz/gvplugin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "draw/drawing.h"
#include "draw/scene.h"

// Graphviz's layouts, linked in. The context is made from this plugin alone
// (no plugin configuration read), so no text layout plugin is loaded; the
// drawing sizes its own labels.
extern "C" {
extern gvplugin_library_t gvplugin_neato_layout_LTX_library;
}

namespace kalvo {

using namespace drawing;

namespace {

lt_symlist_t kBuiltinPlugins[] = {
    {"gvplugin_neato_layout_LTX_library", &gvplugin_neato_layout_LTX_library},
    {nullptr, nullptr},
};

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

namespace drawing {

namespace {

// The length each item asks of the layout: its label sits beside its line,
// the ends' labels beside their marks, with room for a good part of each.
std::vector<double> EdgeLengths(const Scene& s, std::vector<std::pair<int, int>>& edges) {
  std::vector<double> lengths;
  for (const Link& l : s.links) {
    edges.emplace_back(l.a, l.b);
    const Box item = LabelSize(l.name, kItemFont);
    const Box a = LabelSize(s.v[l.a].name, kNodeFont), b = LabelSize(s.v[l.b].name, kNodeFont);
    lengths.push_back(std::max(48.0, 0.5 * item.x1 + 0.25 * (a.x1 + b.x1)));
  }
  return lengths;
}

// Where a regular grid's vertices go, when the items join the nodes as a
// grid of rows and columns (with inlet/outlets and other single items
// hanging off it): a row and a column each, spacing apart, the hanging
// ends one step outwards. Empty when the network is not such a grid.
std::vector<MapPoint> GridPlaces(const Scene& s, double spacing) {
  const int n = static_cast<int>(s.v.size());
  std::vector<std::vector<int>> next(static_cast<std::size_t>(n));
  for (const Link& l : s.links) {
    if (l.a == l.b) return {};
    if (std::find(next[l.a].begin(), next[l.a].end(), l.b) == next[l.a].end()) {
      next[l.a].push_back(l.b);
      next[l.b].push_back(l.a);
    }
  }
  // The core: what is left when the hanging ends (one neighbour) are taken off.
  std::vector<char> core(static_cast<std::size_t>(n), 0);
  int coreCount = 0;
  for (int i = 0; i < n; ++i) {
    if (next[i].empty()) return {};
    if (next[i].size() >= 2) core[i] = 1, ++coreCount;
  }
  std::vector<int> corners;
  std::size_t coreEdges2 = 0;
  std::vector<int> coreDegree(static_cast<std::size_t>(n), 0);
  for (int i = 0; i < n; ++i) {
    if (!core[i]) {
      if (!core[next[i][0]]) return {};  // a pair of ends on their own
      continue;
    }
    for (int j : next[i]) coreDegree[i] += core[j];
    coreEdges2 += static_cast<std::size_t>(coreDegree[i]);
    if (coreDegree[i] < 2 || coreDegree[i] > 4) return {};
    if (coreDegree[i] == 2) corners.push_back(i);
  }
  if (corners.size() != 4 || coreCount < 4) return {};
  auto distances = [&](int from) {
    std::vector<int> d(static_cast<std::size_t>(n), -1);
    std::vector<int> queue{from};
    d[from] = 0;
    for (std::size_t q = 0; q < queue.size(); ++q) {
      for (int j : next[queue[q]]) {
        if (core[j] && d[j] < 0) d[j] = d[queue[q]] + 1, queue.push_back(j);
      }
    }
    return d;
  };
  const std::vector<int> d0 = distances(corners[0]);
  // The other corners at the ends of the short side, the long side and
  // across: the long side runs along the rows, so that a grid lies wide.
  std::vector<int> others(corners.begin() + 1, corners.end());
  for (int c : others) {
    if (d0[c] < 0) return {};
  }
  std::sort(others.begin(), others.end(), [&](int x, int y) { return d0[x] != d0[y] ? d0[x] < d0[y] : x < y; });
  const int c1 = others[1];
  const int cols = d0[c1] + 1;
  if (coreCount % cols != 0) return {};
  const int rows = coreCount / cols;
  if (coreEdges2 != static_cast<std::size_t>(2 * (rows * (cols - 1) + cols * (rows - 1)))) return {};
  const std::vector<int> d1 = distances(c1);
  std::vector<int> col(static_cast<std::size_t>(n), 0), row(static_cast<std::size_t>(n), 0);
  std::vector<char> seen(static_cast<std::size_t>(rows * cols), 0);
  for (int i = 0; i < n; ++i) {
    if (!core[i]) continue;
    const int twiceX = d0[i] - d1[i] + cols - 1, twiceY = d0[i] + d1[i] - (cols - 1);
    if (d1[i] < 0 || twiceX % 2 != 0 || twiceY % 2 != 0) return {};
    col[i] = twiceX / 2, row[i] = twiceY / 2;
    if (col[i] < 0 || col[i] >= cols || row[i] < 0 || row[i] >= rows || seen[row[i] * cols + col[i]]) return {};
    seen[row[i] * cols + col[i]] = 1;
  }
  for (int i = 0; i < n; ++i) {
    for (int j : next[i]) {
      if (core[i] && core[j] && std::abs(col[i] - col[j]) + std::abs(row[i] - row[j]) != 1) return {};
    }
  }
  std::vector<MapPoint> at(static_cast<std::size_t>(n));
  std::vector<int> hanging(static_cast<std::size_t>(n), 0);
  for (int i = 0; i < n; ++i) {
    if (core[i]) at[i] = {col[i] * spacing, -row[i] * spacing};
  }
  for (int i = 0; i < n; ++i) {
    if (core[i]) continue;
    const int c = next[i][0];
    // Outwards from the edge the node is on, else off the diagonal, a
    // further one at the same node turned a quarter.
    double dx = col[c] == 0 ? -1 : col[c] == cols - 1 ? 1 : 0;
    double dy = row[c] == 0 ? 1 : row[c] == rows - 1 ? -1 : 0;
    if (dx == 0 && dy == 0) dx = 0.5, dy = 0.5;
    for (int turn = hanging[c]++; turn > 0; --turn) std::swap(dx, dy), dx = -dx;
    at[i] = {at[c].x + dx * spacing * 0.6, at[c].y + dy * spacing * 0.6};
  }
  return at;
}

// The places of the network's own positions, in points: scaled so that a
// typical item has about the length it asks for, the vertices without a
// position placed around those with one (beside the neighbours they have,
// or, for a part with none, laid out on its own to the right). Sets the
// scene's mapScale.
std::vector<MapPoint> GivenPlaces(Scene& s, const std::vector<std::pair<int, int>>& edges,
                                  const std::vector<double>& lengths) {
  const int n = static_cast<int>(s.v.size());
  std::vector<double> ratios;
  for (std::size_t k = 0; k < edges.size(); ++k) {
    const Vertex &a = s.v[edges[k].first], &b = s.v[edges[k].second];
    const double d = std::hypot(a.given.x - b.given.x, a.given.y - b.given.y);
    if (a.placed && b.placed && d > 0) ratios.push_back(lengths[k] / d);
  }
  double wanted = 48;
  if (!lengths.empty()) {
    std::vector<double> sorted = lengths;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(sorted.size() / 2), sorted.end());
    wanted = sorted[sorted.size() / 2];
  }
  if (ratios.empty()) {
    // No item with both ends placed: the nearest placed pair sets the scale.
    double nearest = 0;
    for (int i = 0; i < n; ++i) {
      for (int j = i + 1; j < n && j < i + 200; ++j) {
        if (!s.v[i].placed || !s.v[j].placed) continue;
        const double d = std::hypot(s.v[i].given.x - s.v[j].given.x, s.v[i].given.y - s.v[j].given.y);
        if (d > 0 && (nearest == 0 || d < nearest)) nearest = d;
      }
    }
    ratios.push_back(nearest > 0 ? wanted / nearest : 1);
  }
  std::nth_element(ratios.begin(), ratios.begin() + static_cast<long>(ratios.size() / 2), ratios.end());
  s.mapScale = ratios[ratios.size() / 2];
  std::vector<MapPoint> at(static_cast<std::size_t>(n));
  std::vector<char> done(static_cast<std::size_t>(n), 0);
  std::vector<std::vector<int>> next(static_cast<std::size_t>(n));
  for (const auto& [a, b] : edges) next[a].push_back(b), next[b].push_back(a);
  std::vector<int> wave;
  for (int i = 0; i < n; ++i) {
    if (s.v[i].placed) at[i] = {s.v[i].given.x * s.mapScale, s.v[i].given.y * s.mapScale}, done[i] = 1, wave.push_back(i);
  }
  // Wave by wave out from the placed vertices: a vertex between placed
  // neighbours at their mean, one beside a single neighbour a length away
  // from it, turned away from that neighbour's others.
  std::vector<int> children(static_cast<std::size_t>(n), 0);
  while (!wave.empty()) {
    std::vector<int> fresh;
    for (int w : wave) {
      for (int i : next[w]) {
        if (!done[i] && std::find(fresh.begin(), fresh.end(), i) == fresh.end()) fresh.push_back(i);
      }
    }
    std::sort(fresh.begin(), fresh.end());
    for (int i : fresh) {
      MapPoint sum{0, 0};
      int count = 0, one = -1;
      for (int j : next[i]) {
        if (done[j] == 1) sum.x += at[j].x, sum.y += at[j].y, ++count, one = j;
      }
      if (count >= 2) {
        at[i] = {sum.x / count + wanted * 0.2, sum.y / count + wanted * 0.2};
      } else {
        MapPoint away{0, 0};
        for (int j : next[one]) {
          if (done[j] == 1) away.x += at[one].x - at[j].x, away.y += at[one].y - at[j].y;
        }
        double angle = std::atan2(away.y, away.x);
        if (away.x == 0 && away.y == 0) angle = 0;
        angle += 0.9 * children[one]++;
        at[i] = {at[one].x + wanted * std::cos(angle), at[one].y + wanted * std::sin(angle)};
      }
      done[i] = 2;
    }
    for (int i : fresh) done[i] = 1;
    wave = std::move(fresh);
  }
  // Parts with no position at all: laid out alone, to the right.
  std::vector<int> rest;
  double right = -1e300, top = -1e300;
  for (int i = 0; i < n; ++i) {
    if (!done[i]) rest.push_back(i);
    else right = std::max(right, at[i].x), top = std::max(top, at[i].y);
  }
  if (!rest.empty()) {
    std::vector<int> index(static_cast<std::size_t>(n), -1);
    for (std::size_t k = 0; k < rest.size(); ++k) index[rest[k]] = static_cast<int>(k);
    std::vector<std::pair<int, int>> restEdges;
    std::vector<double> restLengths;
    for (std::size_t k = 0; k < edges.size(); ++k) {
      if (index[edges[k].first] >= 0) restEdges.emplace_back(index[edges[k].first], index[edges[k].second]), restLengths.push_back(lengths[k]);
    }
    std::string method;
    const std::vector<MapPoint> alone = PlaceGraph(static_cast<int>(rest.size()), restEdges, restLengths, method);
    double x0 = 1e300, y1 = -1e300;
    for (const MapPoint& p : alone) x0 = std::min(x0, p.x), y1 = std::max(y1, p.y);
    for (std::size_t k = 0; k < rest.size(); ++k) {
      at[rest[k]] = {alone[k].x - x0 + right + 3 * wanted, alone[k].y - y1 + top};
    }
  }
  return at;
}

// Points that stand too near each other to tell apart (the same position
// given twice, say) moved apart: each in turn, in name order, out along a
// spiral from where it was until it stands a mark's room from all before it.
void KeepApart(std::vector<MapPoint>& at, double room) {
  std::unordered_map<long long, std::vector<int>> kept;
  auto clear = [&](MapPoint p) {
    bool free = true;
    VisitCells({p.x - room, p.y - room, p.x + room, p.y + room}, room, [&](long long key) {
      const auto it = kept.find(key);
      if (it == kept.end()) return;
      for (int j : it->second) {
        if (Dist2(at[j], p) < room * room) free = false;
      }
    });
    return free;
  };
  for (std::size_t i = 0; i < at.size(); ++i) {
    const MapPoint from = at[i];
    for (int k = 1; !clear(at[i]) && k < 10000; ++k) {
      const double turn = 2.39996 * k, reach = room * std::sqrt(static_cast<double>(k));
      at[i] = {from.x + reach * std::cos(turn), from.y + reach * std::sin(turn)};
    }
    VisitCells({at[i].x, at[i].y, at[i].x, at[i].y}, room, [&](long long key) { kept[key].push_back(static_cast<int>(i)); });
  }
}

// Straight lines between the ends, those between the same two nodes bowed
// apart side by side (pairs: the links of each pair of ends).
void LayLines(Scene& s, const std::map<std::pair<int, int>, std::vector<int>>& pairs, double spread) {
  for (const auto& [ends, members] : pairs) {
    const int k = static_cast<int>(members.size());
    for (int i = 0; i < k; ++i) {
      Link& l = s.links[members[i]];
      const MapPoint a = s.v[l.a].at, b = s.v[l.b].at;
      l.line = {a, b};
      if (!l.given.empty()) {
        // The network's own bends, scaled as its positions are.
        const double scale = (s.mapScale > 0 ? s.mapScale : 1) * spread;
        l.line.pop_back();
        for (const MapPoint& p : l.given) l.line.push_back({p.x * scale, -p.y * scale});
        l.line.push_back(b);
      } else if (k > 1) {
        const double dx = b.x - a.x, dy = b.y - a.y, len = std::max(1e-9, std::hypot(dx, dy));
        double off = (i - (k - 1) / 2.0) * 3 * kSymbolRadius;
        if (l.a > l.b) off = -off;  // the same side whichever way the item runs
        l.line = {a, {(a.x + b.x) / 2 - dy / len * off, (a.y + b.y) / 2 + dx / len * off}, b};
      }
    }
  }
}

// Node centres by cell of a uniform grid, for the nodes near a segment.
class CentreGrid {
 public:
  CentreGrid(const Scene& s, double cell) : s_(s), cell_(cell) {
    for (std::size_t i = 0; i < s.v.size(); ++i) {
      VisitCells({s.v[i].at.x, s.v[i].at.y, s.v[i].at.x, s.v[i].at.y}, cell_,
                 [&](long long key) { centres_[key].push_back(static_cast<int>(i)); });
    }
  }
  // The vertices within margin of the box of a-b (and perhaps others).
  const std::vector<int>& Near(MapPoint a, MapPoint b, double margin) {
    near_.clear();
    const Box q{std::min(a.x, b.x) - margin, std::min(a.y, b.y) - margin, std::max(a.x, b.x) + margin,
                std::max(a.y, b.y) + margin};
    const double cols = std::floor(q.x1 / cell_) - std::floor(q.x0 / cell_) + 1;
    const double rows = std::floor(q.y1 / cell_) - std::floor(q.y0 / cell_) + 1;
    if (cols * rows > static_cast<double>(s_.v.size())) {
      for (std::size_t i = 0; i < s_.v.size(); ++i) near_.push_back(static_cast<int>(i));
      return near_;
    }
    VisitCells(q, cell_, [&](long long key) {
      auto it = centres_.find(key);
      if (it != centres_.end()) near_.insert(near_.end(), it->second.begin(), it->second.end());
    });
    return near_;
  }

 private:
  const Scene& s_;
  double cell_;
  std::unordered_map<long long, std::vector<int>> centres_;
  std::vector<int> near_;
};

// Each line that passes too near a node not its own is bent away from it,
// a few times at most.
void BendAroundNodes(Scene& s, double cell) {
  CentreGrid centres(s, cell);
  for (Link& l : s.links) {
    for (int pass = 0; pass < 8; ++pass) {
      bool bent = false;
      for (std::size_t k = 0; k + 1 < l.line.size() && !bent; ++k) {
        const MapPoint a = l.line[k], b = l.line[k + 1];
        const double margin = kFixedHalf + kClear + kMaxLine;
        for (int i : centres.Near(a, b, margin)) {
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
}

// The segments of every line by cell of a uniform grid: no label may come
// within reach of one (the widest line, its flow arrow).
class SegmentGrid {
 public:
  SegmentGrid(const Scene& s, double cell) : cell_(cell) {
    for (const Link& l : s.links) {
      for (std::size_t k = 0; k + 1 < l.line.size(); ++k) {
        const MapPoint a = l.line[k], b = l.line[k + 1];
        const int i = static_cast<int>(segments_.size());
        segments_.push_back({a, b});
        VisitCells({std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)}, cell_,
                   [&](long long key) { cells_[key].push_back(i); });
      }
    }
  }
  bool Clear(const Box& b, double reach) const {
    const Box q{b.x0 - reach, b.y0 - reach, b.x1 + reach, b.y1 + reach};
    bool clear = true;
    VisitCells(q, cell_, [&](long long key) {
      if (!clear) return;
      auto it = cells_.find(key);
      if (it == cells_.end()) return;
      for (int i : it->second) {
        if (Crosses(segments_[i].first, segments_[i].second, q)) {
          clear = false;
          return;
        }
      }
    });
    return clear;
  }

 private:
  // Whether the segment a-b meets the box (Liang and Barsky's clipping).
  static bool Crosses(MapPoint a, MapPoint b, const Box& q) {
    double t0 = 0, t1 = 1;
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double p[4] = {-dx, dx, -dy, dy};
    const double r[4] = {a.x - q.x0, q.x1 - a.x, a.y - q.y0, q.y1 - a.y};
    for (int k = 0; k < 4; ++k) {
      if (p[k] == 0) {
        if (r[k] < 0) return false;
        continue;
      }
      const double t = r[k] / p[k];
      if (p[k] < 0) t0 = std::max(t0, t);
      else t1 = std::min(t1, t);
      if (t0 > t1) return false;
    }
    return true;
  }
  double cell_;
  std::vector<std::pair<MapPoint, MapPoint>> segments_;
  std::unordered_map<long long, std::vector<int>> cells_;
};

// What a label must stay clear of: the marks and symbols, the labels
// placed so far, and the lines.
struct LabelRoom {
  BoxGrid taken;
  SegmentGrid lines;
  bool Free(const Box& b) const { return taken.Free(b) && lines.Clear(b, kArrowHalf + 0.5); }
};

// The marks and symbols, which no label may cover.
void ReserveMarks(const Scene& s, BoxGrid& taken) {
  for (const Vertex& x : s.v) {
    const double h = MarkHalf(x) + 1;
    taken.Add({x.at.x - h, x.at.y - h, x.at.x + h, x.at.y + h});
  }
  for (const Link& l : s.links) {
    if (SymbolOf(l.type) == DrawSymbol::kNone) continue;
    MapPoint d;
    const MapPoint m = Along(l.line, 0.5, &d);  // the middle of the line by length, as the symbol is drawn
    taken.Add({m.x - kSymbolRadius - 1, m.y - kSymbolRadius - 1, m.x + kSymbolRadius + 1, m.y + kSymbolRadius + 1});
  }
}

// An item's label beside its line at the first free place: the middle,
// then out towards the ends, on either side; then further out, on a leader.
bool PlaceItemLabel(Link& l, LabelRoom& room) {
  const Box size = LabelSize(l.name, kItemFont);
  const double w = size.x1, h = size.y1;
  for (double side : {1.0, -1.0, 1.6, -1.6, 3.0, -3.0, 5.0, -5.0, 8.0, -8.0, 12.0, -12.0, 17.0, -17.0}) {
    for (double f : {0.5, 0.38, 0.62, 0.26, 0.74, 0.15, 0.85}) {
      MapPoint d;
      const MapPoint p = Along(l.line, f, &d);
      const double clearance =
          std::max(SymbolOf(l.type) != DrawSymbol::kNone && f == 0.5 ? kSymbolRadius : 0.0, kArrowHalf) + 1.5;
      const double nx = -d.y * (side > 0 ? 1 : -1), ny = d.x * (side > 0 ? 1 : -1);
      const double reach = clearance * std::fabs(side) + std::fabs(nx) * w / 2 + std::fabs(ny) * h / 2;
      const MapPoint c{p.x + nx * reach, p.y + ny * reach};
      const Box b{c.x - w / 2, c.y - h / 2, c.x + w / 2, c.y + h / 2};
      if (room.Free(b)) {
        l.label = b;
        l.labelAt = f;
        l.leader = std::fabs(side) > 2;
        room.taken.Add(b);
        return true;
      }
    }
  }
  return false;
}

// A node's label at the first free place around its mark, in sixteen
// directions at growing distances, the far ones on a leader.
bool PlaceNodeLabel(Vertex& x, LabelRoom& room) {
  const Box size = LabelSize(x.name, kNodeFont);
  const double w = size.x1, h = size.y1, r = MarkHalf(x) + 2;
  constexpr double kTurn = 3.14159265358979323846 / 8;
  // Right, left, above and below first, as a reader looks for a name.
  constexpr std::array<int, 16> kOrder = {0, 8, 12, 4, 14, 2, 10, 6, 15, 1, 13, 3, 9, 7, 11, 5};
  for (double gap : {0.0, 6.0, 16.0, 30.0, 50.0, 80.0, 120.0, 170.0}) {
    const double g = r + gap;
    for (int k : kOrder) {
      const double ux = std::cos(k * kTurn), uy = std::sin(k * kTurn);
      const MapPoint c{x.at.x + ux * g + ux * w / 2, x.at.y + uy * g + uy * h / 2};
      const Box b{c.x - w / 2, c.y - h / 2, c.x + w / 2, c.y + h / 2};
      if (room.Free(b)) {
        x.label = b;
        x.leader = gap >= 30;
        room.taken.Add(b);
        return true;
      }
    }
  }
  return false;
}

// Labels: item labels first (they have fewer places), then node labels;
// false when one finds no place.
bool PlaceLabels(Scene& s, double cell) {
  LabelRoom room{BoxGrid(cell), SegmentGrid(s, cell)};
  ReserveMarks(s, room.taken);
  for (Link& l : s.links) {
    if (!PlaceItemLabel(l, room)) return false;
  }
  for (Vertex& x : s.v) {
    if (x.kind == Vertex::kLoose) continue;
    if (!PlaceNodeLabel(x, room)) return false;
  }
  return true;
}

}  // namespace

void LayScene(Scene& s) {
  std::vector<std::pair<int, int>> edges;
  const std::vector<double> lengths = EdgeLengths(s, edges);
  int given = 0;
  for (const Vertex& x : s.v) given += x.placed;
  std::vector<MapPoint> base;
  if (given > 0) {
    base = GivenPlaces(s, edges, lengths);
    KeepApart(base, 3 * kSymbolRadius);
    s.method = "the network's own positions";
    int nodes = 0;
    for (const Vertex& x : s.v) nodes += x.kind == Vertex::kNode || x.kind == Vertex::kFixed;
    if (given < nodes)
      s.method += ", " + std::to_string(nodes - given) + (nodes - given == 1 ? " node" : " nodes") + " placed around them";
  } else {
    base = GridPlaces(s, lengths.empty() ? 48 : *std::max_element(lengths.begin(), lengths.end()));
    if (!base.empty()) s.method = "a regular grid, as its rows and columns";
  }
  if (base.empty()) base = PlaceGraph(static_cast<int>(s.v.size()), edges, lengths, s.method);
  double maxLabel = 40;
  for (const Vertex& x : s.v) maxLabel = std::max(maxLabel, LabelSize(x.name, kNodeFont).x1);

  std::map<std::pair<int, int>, std::vector<int>> pairs;
  for (std::size_t k = 0; k < s.links.size(); ++k) {
    const Link& l = s.links[k];
    pairs[{std::min(l.a, l.b), std::max(l.a, l.b)}].push_back(static_cast<int>(k));
  }
  double spread = 1;
  for (int attempt = 0;; ++attempt) {
    for (std::size_t i = 0; i < s.v.size(); ++i) s.v[i].at = {base[i].x * spread, -base[i].y * spread};
    LayLines(s, pairs, spread);
    BendAroundNodes(s, maxLabel * 2);
    s.mapUnit = s.mapScale * spread;
    if (PlaceLabels(s, maxLabel * 2) || attempt >= 20) break;
    spread *= 1.15;
  }
}

}  // namespace drawing

NetworkMap MapNetwork(const Network& net) {
  Scene s = BuildScene(net, {});
  LayScene(s);
  NetworkMap map;
  map.method = s.method;
  map.bends.resize(SlotsFor(EquipCount(net)));
  // Where the network gives positions the map is in its own units: those
  // given as they stand, the rest as drawn, scaled alike.
  const double unit = s.mapUnit > 0 ? s.mapUnit : 1;
  for (const Vertex& x : s.v) {
    if (x.kind != Vertex::kNode && x.kind != Vertex::kFixed) continue;
    map.nodeNames.push_back(x.name);
    map.nodeAt.push_back(x.placed ? x.given : MapPoint{x.at.x / unit, -x.at.y / unit});
  }
  for (const Link& l : s.links) {
    if (l.line.size() <= 2 || !IsEquipSlot(net, l.record)) continue;
    if (l.given.size() + 2 == l.line.size()) {
      map.bends[l.record] = l.given;
      continue;
    }
    for (std::size_t k = 1; k + 1 < l.line.size(); ++k) map.bends[l.record].push_back({l.line[k].x / unit, -l.line[k].y / unit});
  }
  return map;
}

}  // namespace kalvo
