// A picture of a network as SVG (or PDF for printing).
//
// The layout is computed once per network from its topology and names
// only: Graphviz places the points (stress majorization, or its multilevel
// force layout for large networks), then the lines that pass through a node
// not their own are bent around it and the labels are placed beside their
// marks where they overlap nothing, the whole map spread further when a
// label finds no room. The marks have fixed small sizes and the label boxes
// are sized for a solution whether or not one is shown, so the solved
// drawing is the unsolved one with values added.
//
// The SVG is written here from those positions: a solved node is a small
// circle, a fixed-pressure node (of an inlet/outlet) a square, a pipe an
// unbroken line, a pump a circle with a triangle pointing downstream and a
// valve a bowtie, both on their line, an inlet/outlet a dotted line from a
// terminal outside the network. Solved, lines are coloured and widened by
// |flow| and nodes coloured by pressure, both over the network's own robust
// range (5th to 95th percentile), on the colour-blind-safe viridis and
// cividis scales. A network that does not compile is drawn from its records
// with the compiler's messages marked on the items and nodes they name.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/network.h"
#include "core/units.h"

namespace kalvo {

struct DrawError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The units of the drawing's values, all from core/units: values are held
// in the program's US units (gpm, psi, ft) and shown in the system's.
struct DrawUnits {
  explicit DrawUnits(units::System s = units::System::kUs) : system(s) {}
  units::System system;
  // The value in the system's unit, and that unit's text.
  double Flow(double gpm) const { return units::Convert(gpm, units::Quantity::kFlow, system); }
  double Pressure(double psig) const { return units::Convert(psig, units::Quantity::kGaugePressure, system); }
  double Elevation(double ft) const { return units::Convert(ft, units::Quantity::kLength, system); }
  std::string_view FlowUnit() const { return units::Label(units::Quantity::kFlow, system); }
  std::string_view PressureUnit() const { return units::Label(units::Quantity::kGaugePressure, system); }
  std::string_view ElevationUnit() const { return units::Label(units::Quantity::kLength, system); }
  // The decimals that show a value of q as finely as usDecimals show it in
  // the US unit, to the nearest power of ten (psi 2 -> kPa 1, gpm 1 -> m3/h 2).
  int Decimals(int usDecimals, units::Quantity q) const;
};

// A message of the compiler on a network that did not compile; name is
// the item or node it names (may be empty).
struct DrawMessage {
  std::string text;
  std::string name;
  bool refusal = true;
};

enum class DrawPage { kFit, kLetter, kA4, kA3 };
enum class DrawFormat { kSvg, kPdf, kHtml };

struct DrawOptions {
  std::string title{};     // first line of the title, e.g. the file name
  bool solved = false;     // Flow and NodePress hold a solution (node records in compiled order)
  bool converged = true;   // with solved: whether the run reached its tolerance
  double tolerance = 0;    // with solved: the tolerance of the run, gpm
  DrawPage page = DrawPage::kFit;
  DrawFormat format = DrawFormat::kSvg;
  DrawUnits units{};
  std::vector<DrawMessage> messages{};  // of a network that did not compile
  std::vector<DrawMessage> warnings{};  // with solved: the run's warnings, listed by the HTML page
};

// The layout of a network: every node (by name) and the bends of every
// item (by equipment record), as used by the drawing and the INP export.
struct NetworkMap {
  std::vector<std::string> nodeNames;
  std::vector<MapPoint> nodeAt;          // y upwards: in points (1/72 in), or where the network gives
                                         // positions in its own units, those given as they stand
  Table<std::vector<MapPoint>> bends = NewTable<std::vector<MapPoint>>();  // interior points of each item's line
  std::string method;                    // how the points were placed, for messages
};

// The drawing's bytes: SVG text, or a PDF, or with kHtml one interactive
// page that holds the SVG, with options.format. A network
// that is not compiled is drawn from its records (with options.messages
// marked). Graphviz's messages are captured, not printed; a failure throws
// DrawError with its text.
std::string DrawNetwork(const Network& net, const DrawOptions& options);

// The pages of the drawing as SVG: one, or for a PDF on a chosen page where
// the drawing's text would print smaller than 6 pt, an overview page and a
// page for each tile that holds anything (at 0.8 of the drawing's size), each
// tile placed on the overview and naming the items that cross its edges.
std::vector<std::string> DrawPages(const Network& net, const DrawOptions& options);

// On a chosen page the SVG's root says the size its smallest labels print at
// (data-label-pt, points); one SVG is one page, whatever that size.

// The layout alone.
NetworkMap MapNetwork(const Network& net);

// Places the points of a graph of vertices 0..count-1 (edges by index
// pairs, each wanting about edgeLength points); returns positions in points
// and says in method which Graphviz layout was used: stress majorization up
// to kStressLimit vertices, whose cost grows with the square of the count
// (1.6 s at 900 points, 6.7 s at 1,444), the multilevel force layout above
// (2 s at 2,025 points, 3.6 s at 10,000). For networks, and for measuring the
// layout at any size.
constexpr int kStressLimit = 1000;
std::vector<MapPoint> PlaceGraph(int count, const std::vector<std::pair<int, int>>& edges,
                                 const std::vector<double>& edgeLength, std::string& method);

// Colour of t in 0..1 on the viridis and cividis scales, as "#rrggbb".
std::string Viridis(double t);
std::string Cividis(double t);

// The PDF of an SVG drawing, or of SVG pages one after another, each its
// own size (librsvg and cairo). Throws DrawError.
std::string SvgToPdf(const std::string& svg);
std::string SvgPagesToPdf(const std::vector<std::string>& pages);

}  // namespace kalvo
