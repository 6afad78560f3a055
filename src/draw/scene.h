// The drawing's own model, shared by its three parts: the scene (what is
// drawn: the vertices and the lines between them, built from a network's
// records), the layout (where each is: draw/layout.cpp) and the writers
// (draw/svg.cpp, draw/html.cpp). Internal to the drawing module.
#pragma once

#include <cmath>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/equipment_types.h"
#include "core/network.h"
#include "draw/drawing.h"

namespace kalvo::drawing {

// Sizes of the marks and texts (points). Text is measured at kEm of its
// size a character, wider than the usual sans-serif, so no viewer's font
// runs out of its box.
constexpr double kEm = 0.6;
constexpr double kNodeRadius = 4;      // solved node: circle
constexpr double kFixedHalf = 4.5;     // fixed-pressure node: square
constexpr double kSymbolRadius = 7;    // pump circle, valve bowtie
constexpr double kTankHalf = 6;        // tank or reservoir at an inlet/outlet's terminal
constexpr double kNozzleReach = 3.5;   // a nozzle's spray ticks beyond its node's circle
constexpr double kNodeFont = 9;
constexpr double kItemFont = 8;
constexpr double kLineGap = 1.25;      // line height over font size
constexpr int kNameChars = 16;         // longer names are shortened, whole in the tooltip
constexpr int kValueChars = 11;        // room kept for a value and its unit, shown or not
constexpr double kMinLine = 1.2, kMaxLine = 6;  // line widths for the flow range
constexpr double kArrowHalf = 6.5;     // half the width of the widest flow arrow
constexpr double kClear = 5;           // room between a node and a line not its own
constexpr double kLegendFont = 9;
constexpr double kMinPrintedFont = 6;  // no text on a chosen page is smaller (points)
constexpr double kTileScale = 0.8;     // a tile's scale: 8 pt labels at 6.4 pt
constexpr double kTileOverlap = 100;   // neighbouring tiles share this much of the map (points)
constexpr const char* kFont = "Helvetica, Arial, sans-serif";
constexpr const char* kRefusedColour = "#d55e00";  // vermilion: apart from both scales for every reader
constexpr const char* kClosedColour = "#9a9a9a";   // grey, dashed: a closed item carries nothing
constexpr const char* kClosedDash = "6 4";         // a closed item's dashes
constexpr const char* kCutOffDash = "2 1.6";       // the outline of a node the closed check valves cut off

// A name of the network (code page 437 bytes) as Unicode characters, each
// byte as the glyph the screen draws (nothing XML cannot hold).
std::u32string Chars(std::string_view name);
std::string Utf8(std::u32string_view text);
// Text for SVG and HTML: UTF-8 with XML's five escapes.
std::string Xml(std::string_view utf8);
std::string NameXml(std::string_view name);
// The name as shown beside its mark: at most kNameChars characters, a longer
// one cut with an ellipsis.
std::u32string ShortName(std::string_view name);
std::string Fixed(double x, int decimals);
// A value and its unit: "12.34 psig". A label's value line has the room of
// kValueChars characters whatever the units; a value that would overrun it
// loses decimals rather than spill out of its box.
std::string ValueText(double value, int decimals, std::string_view unit, bool fit = false);
// Coordinates in the SVG: two decimals.
std::string C(double x);
double TextWidth(std::size_t chars, double font);
// The type's word in a tooltip and the SVG's data; "item" for a record
// without a type.
std::string ItemTypeWord(Int16 type);
// The symbol of a kind, from the kind table; none for a record of no type.
DrawSymbol SymbolOf(Int16 type);

struct Box {
  double x0, y0, x1, y1;
  bool Hits(const Box& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};

// The cells of a uniform grid that a box covers, each by one key.
template <typename F>
void VisitCells(const Box& b, double cell, F f) {
  const long long cx0 = static_cast<long long>(std::floor(b.x0 / cell)), cx1 = static_cast<long long>(std::floor(b.x1 / cell));
  const long long cy0 = static_cast<long long>(std::floor(b.y0 / cell)), cy1 = static_cast<long long>(std::floor(b.y1 / cell));
  for (long long x = cx0; x <= cx1; ++x) {
    for (long long y = cy0; y <= cy1; ++y) f(x * 4000037LL + y);
  }
}

// Boxes in cells of a uniform grid, for the overlap checks of large maps.
class BoxGrid {
 public:
  explicit BoxGrid(double cell) : cell_(cell) {}
  bool Free(const Box& b) const {
    bool free = true;
    VisitCells(b, cell_, [&](long long key) {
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
    VisitCells(b, cell_, [&](long long key) { cells_[key].push_back(i); });
  }

 private:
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
  bool placed = false;  // given holds the network's own position
  MapPoint given;       // in the network's units, y upwards
  MapPoint at;       // SVG coordinates (y down)
  Box label{};
  bool leader = false;  // the label stands off its mark, joined to it by a leader line
  // A terminal: how its inlet/outlet gives its pressure (a tank by its
  // level, a reservoir by its head, or a pressure).
  FixedBy terminal = FixedBy::kPressure;
  bool nozzle = false;  // a node whose record has a nozzle (emitter_k)
};

struct Link {
  int record = 0;  // equipment record
  std::string name;
  Int16 type = kNoType;
  int a = 0, b = 0;
  bool marked = false;
  std::vector<MapPoint> given;  // the network's own interior points, in its units, y upwards
  std::vector<MapPoint> line;   // a, bends..., b
  Box label{};
  double labelAt = 0.5;        // where along the line the label is
  bool leader = false;         // the label stands off its line, joined to it by a leader line
};

struct Scene {
  std::vector<Vertex> v;
  std::vector<Link> links;
  std::string method;
  double mapScale = 0;  // points a unit of the network's own positions, when it gives any
  double mapUnit = 0;   // with mapScale: points a unit as drawn, the map's spread included
};

// The scene of a network's records, with the items and nodes that
// messages name marked.
Scene BuildScene(const Network& net, const std::vector<DrawMessage>& messages);

// The interactive page of a drawing's SVG (draw/html.cpp).
std::string HtmlPage(const Network& net, const DrawOptions& options, const std::string& svg);

// Lays the scene out (draw/layout.cpp).
void LayScene(Scene& s);

// Room of a label: its name line and the value line kept for a solution.
Box LabelSize(std::string_view name, double font);
// Half the size of a vertex's mark.
double MarkHalf(const Vertex& x);
double Dist2(MapPoint a, MapPoint b);
// Distance from p to the segment a-b, and where along it (0..1) p is nearest.
double SegmentDistance(MapPoint p, MapPoint a, MapPoint b, double* along = nullptr);
// The point at f (0..1) of a line's length, and in dir its direction there.
MapPoint Along(const std::vector<MapPoint>& line, double f, MapPoint* dir);
// The flow in an item towards its drawn end b: the drawn line of an
// inlet/outlet runs from its terminal to its node, and its positive flow
// leaves the network.
double TowardB(const Network& net, const Link& l);

}  // namespace kalvo::drawing
