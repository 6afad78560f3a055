// The SVG of a laid scene: lines and symbols, node marks, labels, and the
// legend and title beside the map, on a page of its own size or a chosen one.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/equipment_types.h"
#include "core/fittings.h"
#include "core/flow_formulas.h"
#include "core/numtext.h"
#include "core/open_parts.h"
#include "draw/drawing.h"
#include "draw/scene.h"

namespace kalvo {

using namespace drawing;

namespace {

// Stops of the two scales at 0, .1, ..., 1 (matplotlib's tables, sampled).
constexpr std::array<unsigned, 11> kViridis = {0x440154, 0x482475, 0x414487, 0x355f8d, 0x2a788e, 0x21918c,
                                               0x22a884, 0x44bf70, 0x7ad151, 0xbddf26, 0xfde725};
constexpr std::array<unsigned, 11> kCividis = {0x00224e, 0x123570, 0x3b496c, 0x575d6d, 0x707173, 0x8a8779,
                                               0xa69d75, 0xc4b56c, 0xe4cf5b, 0xf6e14b, 0xfee838};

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

std::string Polygon(const std::vector<MapPoint>& p) {
  std::string s;
  for (const MapPoint& q : p) s += (s.empty() ? "" : " ") + C(q.x) + "," + C(q.y);
  return s;
}

// The liquid of a tank's or a reservoir's mark.
constexpr const char* kLiquidColour = "#9ecae1";

// An inlet/outlet's terminal at c, half its size h: a tank (given by its
// level) a closed vessel with its liquid and its surface; a reservoir
// (given by its head) an open basin with its surface; one given by a
// pressure a triangle pointing to its node.
std::string TerminalMark(MapPoint c, double h, FixedBy by) {
  auto at = [&](double x, double y) { return MapPoint{c.x + x * h, c.y + y * h}; };
  const std::string stroke = "\" stroke=\"#222\" stroke-width=\"1.1\" stroke-linejoin=\"round\"/>";
  switch (by) {
    case FixedBy::kLevel: {
      // The vessel white, its liquid below the surface, then its outline.
      auto rect = [&](double top, double height, const std::string& paint) {
        return "<rect x=\"" + C(c.x - 0.75 * h) + "\" y=\"" + C(c.y + top * h) + "\" width=\"" + C(1.5 * h) +
               "\" height=\"" + C(height * h) + "\" fill=\"" + paint;
      };
      return rect(-1, 2, "white\"/>") + rect(-0.2, 1.2, std::string(kLiquidColour) + "\"/>") + rect(-1, 2, "none" + stroke) +
             "<line x1=\"" + C(at(-0.75, -0.2).x) + "\" y1=\"" + C(at(-0.75, -0.2).y) + "\" x2=\"" + C(at(0.75, -0.2).x) +
             "\" y2=\"" + C(at(0.75, -0.2).y) + "\" stroke=\"#222\" stroke-width=\"0.8\"/>";
    }
    case FixedBy::kHead:
      return "<polygon points=\"" + Polygon({at(-0.86, -0.2), at(-0.6, 0.75), at(0.6, 0.75), at(0.86, -0.2)}) +
             "\" fill=\"" + kLiquidColour + "\"/>" + "<polyline points=\"" +
             Polygon({at(-1, -0.75), at(-0.6, 0.75), at(0.6, 0.75), at(1, -0.75)}) + "\" fill=\"none" + stroke +
             "<line x1=\"" + C(at(-0.86, -0.2).x) + "\" y1=\"" + C(at(-0.86, -0.2).y) + "\" x2=\"" + C(at(0.86, -0.2).x) +
             "\" y2=\"" + C(at(0.86, -0.2).y) + "\" stroke=\"#222\" stroke-width=\"0.8\"/>";
    case FixedBy::kPressure: break;
  }
  return "<polygon points=\"" + Polygon({at(-1, -0.8), at(1, -0.8), at(0, 1)}) +
         "\" fill=\"white\" stroke=\"#333\" stroke-width=\"1\"/>";
}

// A nozzle's spray: eight short ticks around a node's mark of half size r
// at c, turned off the axes and diagonals along which lines mostly run.
std::string NozzleTicks(MapPoint c, double r) {
  std::string o;
  for (int k = 0; k < 8; ++k) {
    const double a = (k + 0.5) * 3.14159265358979323846 / 4;
    const double dx = std::cos(a), dy = std::sin(a), r0 = r + 0.8, r1 = r + kNozzleReach;
    o += "<line class=\"nozzle\" x1=\"" + C(c.x + r0 * dx) + "\" y1=\"" + C(c.y + r0 * dy) + "\" x2=\"" +
         C(c.x + r1 * dx) + "\" y2=\"" + C(c.y + r1 * dy) + "\" stroke=\"#222\" stroke-width=\"1.1\" stroke-linecap=\"round\"/>";
  }
  return o;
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


// What a drawing shows of a laid scene: its network and options, and the
// scales of its values. Colours, widths and scales are worked out in the
// program's units, so that the drawing is the same in every system but for
// its texts.
struct Picture {
  const Network& net;
  const DrawOptions& options;
  const Scene& s;
  bool compiled = false, solved = false;
  Range pr{}, qr{};
  // By compiled node, solved: cut off from every fixed pressure by the check
  // valves the run closed, so that no pressure is shown for it.
  std::vector<bool> cutOff{};

  double PressureOf(const Vertex& x) const { return NodeGaugePressure(net, x.comp); }
  bool CutOff(const Vertex& x) const {
    return x.comp >= 1 && static_cast<std::size_t>(x.comp) < cutOff.size() && cutOff[static_cast<std::size_t>(x.comp)];
  }
  bool HasPressure(const Vertex& x) const {
    return solved && x.comp >= 1 && (x.kind == Vertex::kNode || x.kind == Vertex::kFixed) && !CutOff(x);
  }
  // The light end of viridis is hard to see on white: lines use 0 to .9 of it.
  std::string LineColour(double q) const { return Viridis(0.9 * qr.T(q)); }
  double LineWidth(double q) const { return kMinLine + (kMaxLine - kMinLine) * qr.T(q); }
};

// The value scales: the fixed pressures of the inlet/outlets are known, so
// the pressure scale spreads over the pressures solved for (all of them
// when there are too few).
void SetScales(Picture& p) {
  std::vector<double> pressures, flows;
  for (const Vertex& x : p.s.v) {
    if (p.HasPressure(x) && x.kind == Vertex::kNode) pressures.push_back(p.PressureOf(x));
  }
  if (pressures.size() < 2) {
    for (const Vertex& x : p.s.v) {
      if (p.HasPressure(x) && x.kind == Vertex::kFixed) pressures.push_back(p.PressureOf(x));
    }
  }
  for (const Link& l : p.s.links) flows.push_back(std::fabs(p.net.Item[l.record].Flow));
  p.pr = RobustRange(pressures);
  p.qr = RobustRange(flows);
}

// The box of everything drawn on the map.
Box MapExtent(const Scene& s) {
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
  return bb;
}

// The second line of the title: the counts and the state of the solution.
std::string Subtitle(const Picture& p, const DrawUnits& du) {
  int nodeCount = 0;
  for (const Vertex& x : p.s.v) nodeCount += x.kind == Vertex::kNode || x.kind == Vertex::kFixed;
  std::string sub = std::to_string(p.net.NumEquip) + " items, " + std::to_string(nodeCount) + " nodes";
  const int d = du.Decimals(4, units::Quantity::kFlow);
  if (!p.compiled) {
    sub += ", NOT COMPILED: the compiler's messages are listed in the legend, what they name marked";
  } else if (p.solved) {
    sub += p.options.converged ? ", solved to " + ValueText(du.Flow(p.options.tolerance), d, du.FlowUnit())
                               : ", NOT CONVERGED (largest flow error " + ValueText(du.Flow(p.net.Sol.MaxErr), d, du.FlowUnit()) + ")";
  }
  return sub;
}

// The legend, laid top-down from (0, 0): its SVG and its extent.
struct Legend {
  std::string svg;
  double w = 0, h = 0;
};

// Writes the legend's lines one under another, keeping its width.
struct LegendWriter {
  std::string svg;
  double y = 0, w = 0;
  static constexpr double f = kLegendFont, row = f * 1.9, textX = 40;

  void Text(double x, double ty, const std::string& t, bool bold = false) {
    svg += "<text x=\"" + C(x) + "\" y=\"" + C(ty) + "\" font-size=\"" + C(f) + "\"" + (bold ? " font-weight=\"bold\"" : "") +
           ">" + t + "</text>";
  }
  void Width(const std::string& utf8, double x) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
      if (utf8[i] == '&') i = std::min(utf8.find(';', i), utf8.size() - 1);
      else if ((static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) continue;
      ++chars;
    }
    w = std::max(w, x + TextWidth(chars, f));
  }
  void Line(const std::string& words) {
    Text(0, y + f, words);
    Width(words, 0);
    y += f * 1.4;
  }
  void Entry(const std::string& mark, const std::string& words) {
    const double cy = y + row / 2;
    svg += "<g transform=\"translate(0," + C(cy) + ")\">" + mark + "</g>";
    Text(textX, cy + f * 0.35, words);
    Width(words, textX);
    y += row;
  }
  void Heading(const std::string& words) {
    y += f * 0.6;
    Text(0, y + f, words, true);
    Width(words, 0);
    y += f * 1.6;
  }
};

// A scale of five steps over the robust range r (program units), numbered
// in the drawing's units.
void ScaleLegend(LegendWriter& w, const DrawUnits& du, const std::string& head, const Range& r, bool flow) {
  w.Heading(head);
  const units::Quantity q = flow ? units::Quantity::kFlow : units::Quantity::kGaugePressure;
  const std::string_view unit = units::Label(q, du.system);
  const double lo = units::Convert(r.lo, q, du.system), hi = units::Convert(r.hi, q, du.system);
  const double sw = 34;
  for (int k = 0; k <= 4; ++k) {
    const double t = k / 4.0;
    const double x = k * (sw + 4);
    if (flow) {
      w.svg += "<line x1=\"" + C(x) + "\" y1=\"" + C(w.y + 6) + "\" x2=\"" + C(x + sw) + "\" y2=\"" + C(w.y + 6) +
               "\" stroke=\"" + Viridis(0.9 * t) + "\" stroke-width=\"" + C(kMinLine + (kMaxLine - kMinLine) * t) + "\"/>";
    } else {
      w.svg += "<circle cx=\"" + C(x + sw / 2) + "\" cy=\"" + C(w.y + 6) + "\" r=\"5\" fill=\"" + Cividis(t) +
               "\" stroke=\"#333\" stroke-width=\"0.8\"/>";
    }
    const std::string v = Fixed(units::Convert(r.lo + (r.hi - r.lo) * t, q, du.system), std::fabs(hi - lo) < 10 ? 2 : 1);
    w.Text(x, w.y + 22, v);
    w.Width(v, x);
    w.Width("", x + sw);
  }
  w.y += 28;
  w.Line(Xml(std::string("colours span the 5th to 95th percentile of this network's ") +
             (flow ? "flows, " : "solved pressures, ") + Fixed(lo, 2) + " to " + ValueText(hi, 2, unit) + ";"));
  w.Line("values beyond take the end colours");
}

Legend LegendOf(const Picture& p, const DrawUnits& du) {
  LegendWriter w;
  const double f = LegendWriter::f;
    w.Heading("Legend");
    w.Entry("<circle cx=\"12\" cy=\"0\" r=\"" + C(kNodeRadius) + "\" fill=\"white\" stroke=\"#333\" stroke-width=\"1.2\"/>",
          "node (pressure solved for)");
    w.Entry("<rect x=\"" + C(12 - kFixedHalf) + "\" y=\"" + C(-kFixedHalf) + "\" width=\"" + C(2 * kFixedHalf) + "\" height=\"" +
              C(2 * kFixedHalf) + "\" fill=\"white\" stroke=\"#333\" stroke-width=\"1.2\"/>",
          "fixed-pressure node of an " + ItemTypeWord(kInOut));
    w.Entry("<line x1=\"0\" y1=\"0\" x2=\"26\" y2=\"0\" stroke=\"#555\" stroke-width=\"2\"/>", ItemTypeWord(kPipe));
    w.Entry("<line x1=\"0\" y1=\"0\" x2=\"26\" y2=\"0\" stroke=\"#555\" stroke-width=\"2\"/>"
          "<circle cx=\"13\" cy=\"0\" r=\"7\" fill=\"white\" stroke=\"#333\" stroke-width=\"1.2\"/>"
          "<polygon points=\"9.15,-2.94 9.15,2.94 18.6,0\" fill=\"#333\"/>",
          ItemTypeWord(kPump) + ", the triangle pointing downstream");
    w.Entry("<line x1=\"0\" y1=\"0\" x2=\"26\" y2=\"0\" stroke=\"#555\" stroke-width=\"2\"/>"
          "<polygon points=\"6,-5 6,5 20,-5 20,5\" fill=\"white\" stroke=\"#333\" stroke-width=\"1.2\"/>",
          ItemTypeWord(kValve));
    bool checkValves = false, minorLosses = false;
    for (int j = 1; j <= EquipCount(p.net); ++j) {
      checkValves = checkValves || p.net.Equip[j].CheckValve;
      minorLosses = minorLosses || HasMinorLoss(p.net.Equip[j]);
    }
    // The JSON network's own kinds that have a valve's or a pump's symbol,
    // where the network has them.
    for (const EquipType& kind : JsonOnlyKinds()) {
      bool has = false;
      for (int j = 1; j <= EquipCount(p.net) && !has; ++j) has = p.net.Equip[j].EType == kind.code;
      if (!has || kind.symbol == DrawSymbol::kNone) continue;
      // The kind's letter after the symbol, on its own row: above it, as on
      // the map, it would stand in the gap between two rows.
      const std::string letter = kind.letter != 0 ? "<text x=\"31\" y=\"3.2\" font-size=\"9\" font-weight=\"bold\" "
                                                    "text-anchor=\"middle\" fill=\"#222\">" + std::string(1, kind.letter) + "</text>"
                                                  : "";
      const std::string symbol =
          kind.symbol == DrawSymbol::kPump
              ? "<circle cx=\"13\" cy=\"0\" r=\"7\" fill=\"white\" stroke=\"#333\" stroke-width=\"1.2\"/>"
                "<polygon points=\"9.15,-2.94 9.15,2.94 18.6,0\" fill=\"#333\"/>"
              : "<polygon points=\"6,-5 6,5 20,-5 20,5\" fill=\"white\" stroke=\"#333\" stroke-width=\"1.2\"/>" + letter;
      w.Entry("<line x1=\"0\" y1=\"0\" x2=\"26\" y2=\"0\" stroke=\"#555\" stroke-width=\"2\"/>" + symbol,
              std::string(kind.word) + ": " + Xml(std::string(kind.title)) +
                  (kind.symbol == DrawSymbol::kPump ? ", by its curve" : ""));
    }
    if (checkValves) {
      w.Entry("<line x1=\"0\" y1=\"0\" x2=\"26\" y2=\"0\" stroke=\"#555\" stroke-width=\"2\"/>"
              "<polygon points=\"7,-4 7,4 16,0\" fill=\"white\" stroke=\"#333\" stroke-width=\"1.2\"/>"
              "<line x1=\"16\" y1=\"-5\" x2=\"16\" y2=\"5\" stroke=\"#333\" stroke-width=\"1.6\"/>",
              "check valve: flow only toward the bar; closed when it holds back");
    }
    if (minorLosses) {
      w.Entry("<line x1=\"0\" y1=\"0\" x2=\"26\" y2=\"0\" stroke=\"#555\" stroke-width=\"2\"/>"
              "<line x1=\"11\" y1=\"-4\" x2=\"11\" y2=\"4\" stroke=\"#333\" stroke-width=\"1.2\"/>"
              "<line x1=\"15\" y1=\"-4\" x2=\"15\" y2=\"4\" stroke=\"#333\" stroke-width=\"1.2\"/>",
              "fittings or minor losses (minor_loss_k)");
    }
    w.Entry("<line x1=\"0\" y1=\"0\" x2=\"26\" y2=\"0\" stroke=\"#555\" stroke-width=\"1.5\" stroke-dasharray=\"2 2\"/>" +
                TerminalMark({4, 0}, 4.5, FixedBy::kPressure),
            ItemTypeWord(kInOut) + ": from a terminal outside the network");
    // Tanks, reservoirs and nozzles, where the network has them.
    bool tanks = false, reservoirs = false, nozzles = false;
    for (const Vertex& x : p.s.v) {
      tanks = tanks || (x.kind == Vertex::kTerminal && x.terminal == FixedBy::kLevel);
      reservoirs = reservoirs || (x.kind == Vertex::kTerminal && x.terminal == FixedBy::kHead);
      nozzles = nozzles || x.nozzle;
    }
    const std::string dotted = "<line x1=\"13\" y1=\"0\" x2=\"26\" y2=\"0\" stroke=\"#555\" stroke-width=\"1.5\" stroke-dasharray=\"2 2\"/>";
    if (tanks) {
      w.Entry(dotted + TerminalMark({6, 0}, kTankHalf, FixedBy::kLevel),
              "tank: an " + ItemTypeWord(kInOut) + " by its level above its node (level_ft)");
    }
    if (reservoirs) {
      w.Entry(dotted + TerminalMark({6, 0}, kTankHalf, FixedBy::kHead),
              "reservoir: an " + ItemTypeWord(kInOut) + " by its surface head (head_ft)");
    }
    if (nozzles) {
      w.Entry(NozzleTicks({12, 0}, kNodeRadius) + "<circle cx=\"12\" cy=\"0\" r=\"" + C(kNodeRadius) +
                  "\" fill=\"white\" stroke=\"#333\" stroke-width=\"1.2\"/>",
              "node with a nozzle or sprinkler (emitter_k): K p^n out at its pressure");
    }
    const auto closed = [&p](const Link& l) { return p.net.Equip[l.record].Status == ItemStatus::kClosed; };
    if (std::any_of(p.s.links.begin(), p.s.links.end(), closed)) {
      w.Entry("<line x1=\"0\" y1=\"0\" x2=\"26\" y2=\"0\" stroke=\"" + std::string(kClosedColour) +
                  "\" stroke-width=\"2\" stroke-dasharray=\"" + kClosedDash + "\"/>",
              "closed item: no flow, out of the node equations");
    }
    if (std::find(p.cutOff.begin(), p.cutOff.end(), true) != p.cutOff.end()) {
      w.Entry("<circle cx=\"12\" cy=\"0\" r=\"" + C(kNodeRadius) + "\" fill=\"white\" stroke=\"#333\" stroke-width=\"1.2\" "
              "stroke-dasharray=\"" + kCutOffDash + "\"/>",
              "node the closed check valves cut off: no flow, no pressure");
    }
    if (p.solved) {
      w.Entry("<line x1=\"0\" y1=\"0\" x2=\"26\" y2=\"0\" stroke=\"#555\" stroke-width=\"2\"/>"
            "<polygon points=\"9,-4 17,0 9,4\" fill=\"#333\"/>",
            "direction of flow");
      // A scale of five steps over the robust range r (program units),
      // numbered in the drawing's units.
      ScaleLegend(w, du, "Line: |flow|, " + std::string(du.FlowUnit()) + " (colour and width)", p.qr, true);
      ScaleLegend(w, du, "Node: gauge pressure, " + std::string(du.PressureUnit()), p.pr, false);
    }
    if (!p.options.messages.empty()) {
      w.Heading("Compiler messages (what they name marked in the drawing)");
      int k = 0;
      for (const DrawMessage& m : p.options.messages) {
        ++k;
        const std::string words = std::to_string(k) + ". " + (m.refusal ? "" : "warning: ") + Xml(Utf8(Chars(m.text))) +
                                  (m.name.empty() ? " (names no item or node)" : "");
        w.Text(0, w.y + f, words);
        w.Width(words, 0);
        w.y += f * 1.5;
      }
    }
    w.Heading("Units: " + std::string(units::SystemName(du.system)));
    w.Line(Xml("flow " + std::string(du.FlowUnit()) + ", gauge pressure " + std::string(du.PressureUnit()) + ", elevation " +
             std::string(du.ElevationUnit())));
    w.Line(Xml("layout: " + p.s.method));
  w.y += f * 0.2;
  return Legend{w.svg, w.w + 16, w.y + 12};
}

// Whether an item, a node or a leader line shows in window (everywhere
// when there is none): its line or mark, with room for its widest stroke,
// symbol and arrow, or its label. A tile's page holds only what shows in
// it, so that a printer's pages cost what they show.
constexpr double kShowReach = 12;
bool Shows(const Box& b, const Box* window) {
  return window == nullptr || Box{b.x0 - kShowReach, b.y0 - kShowReach, b.x1 + kShowReach, b.y1 + kShowReach}.Hits(*window);
}
bool Shows(const Link& l, const Box* window) {
  if (window == nullptr || l.label.Hits(*window)) return true;
  Box b{l.line.front().x, l.line.front().y, l.line.front().x, l.line.front().y};
  for (const MapPoint& q : l.line) b = {std::min(b.x0, q.x), std::min(b.y0, q.y), std::max(b.x1, q.x), std::max(b.y1, q.y)};
  return Shows(b, window);
}
bool Shows(const Vertex& x, const Box* window) {
  return window == nullptr || x.label.Hits(*window) || Shows(Box{x.at.x, x.at.y, x.at.x, x.at.y}, window);
}

// Lines and their symbols, and the flow arrows.
std::string ItemsSvg(const Picture& p, const Box* window = nullptr) {
  const Network& net = p.net;
  const Scene& s = p.s;
  const DrawUnits& u = p.options.units;
  const bool solved = p.solved;
  std::string o = "<g class=\"items\">\n";
  for (const Link& l : s.links) {
    if (!Shows(l, window)) continue;
    const EquipRecord& e = net.Equip[l.record];
    const double q = net.Item[l.record].Flow;
    // A closed item is drawn dashed, in grey, whatever the flows.
    const bool closed = ClosedInSolution(net, l.record);
    const std::string colour =
        closed ? std::string(kClosedColour) : solved ? p.LineColour(std::fabs(q)) : std::string("#555555");
    const double lwd = solved && !closed ? p.LineWidth(std::fabs(q)) : 2;
    std::string tip = ItemTypeWord(e.EType) + " " + Utf8(Chars(e.EName));
    if (e.EType == kInOut) {
      tip += "\nat node " + Utf8(Chars(e.DnNode));
      if (e.Fixed == FixedBy::kLevel) {
        tip += "\ntank: level " + ValueText(u.Elevation(e.FixedFt), u.Decimals(2, units::Quantity::kLength), u.ElevationUnit());
      } else if (e.Fixed == FixedBy::kHead) {
        tip += "\nreservoir: head " + ValueText(u.Elevation(e.FixedFt), u.Decimals(2, units::Quantity::kLength), u.ElevationUnit());
      }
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
         (closed ? " stroke-dasharray=\"" + std::string(kClosedDash) + "\"" : e.EType == kInOut ? " stroke-dasharray=\"3 2\"" : "") + "/>";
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
      // A control valve: its kind's letter beside the symbol, upright.
      if (const EquipType* t = FindEquipType(e.EType); t != nullptr && t->letter != 0) {
        const MapPoint at = pt(0, -1.9 * r);
        o += "<text class=\"valve-kind\" x=\"" + C(at.x) + "\" y=\"" + C(at.y + 3) +
             "\" font-size=\"9\" font-weight=\"bold\" text-anchor=\"middle\" fill=\"#222\">" + std::string(1, t->letter) + "</text>";
      }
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
    if (solved && q != 0 && !closed && symbol != DrawSymbol::kPump) {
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
  return o + "</g>\n";
}

// Node marks, those the compiler named ringed.
std::string NodesSvg(const Picture& p, const Box* window = nullptr) {
  const Network& net = p.net;
  const Scene& s = p.s;
  const DrawUnits& u = p.options.units;
  std::string o = "<g class=\"nodes\">\n";
  for (const Vertex& x : s.v) {
    if (!Shows(x, window)) continue;
    const double h = MarkHalf(x);
    std::string fill = "white";
    std::string tip;
    if (x.kind == Vertex::kTerminal) {
      o += "<g class=\"terminal\" data-x=\"" + C(x.at.x) + "\" data-y=\"" + C(x.at.y) + "\" data-r=\"" + C(h) + "\">" +
           TerminalMark(x.at, h, x.terminal) + "</g>\n";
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
    if (p.HasPressure(x)) {
      const double pg = p.PressureOf(x);
      fill = Cividis(p.pr.T(pg));
      tip += "\ngauge pressure " + ValueText(u.Pressure(pg), u.Decimals(2, units::Quantity::kGaugePressure), u.PressureUnit());
    } else if (p.CutOff(x)) {
      tip += "\nno pressure: cut off from every fixed pressure by the check valves the run closed";
    }
    if (x.nozzle) {
      const NodeRecord& node = net.Node[x.record];
      tip += "\nnozzle: emitter_k " + ShortestNumber(node.EmitterK) + ", exponent " + ShortestNumber(node.EmitterExp);
      if (p.HasPressure(x)) {
        tip += "\nnozzle outflow " +
               ValueText(u.Flow(law::EmitterFlow(node.EmitterK, node.EmitterExp, p.PressureOf(x))),
                         u.Decimals(2, units::Quantity::kFlow), u.FlowUnit());
      }
    }
    if (x.marked) tip += "\nnamed by the compiler's messages";
    o += "<g class=\"node\" data-name=\"" + NameXml(x.name) + "\" data-x=\"" + C(x.at.x) + "\" data-y=\"" + C(x.at.y) +
         "\" data-r=\"" + C(h) + "\"><title>" + Xml(tip) + "</title>";
    if (x.marked) {
      o += "<circle cx=\"" + C(x.at.x) + "\" cy=\"" + C(x.at.y) + "\" r=\"" + C(h + 4) + "\" fill=\"none\" stroke=\"" +
           kRefusedColour + "\" stroke-width=\"2.5\"/>";
    }
    // The node's own mark, within the nozzle's ticks where it has them.
    const double m = x.nozzle ? h - kNozzleReach : h;
    if (x.nozzle) o += NozzleTicks(x.at, m);
    if (x.kind == Vertex::kFixed) {
      o += "<rect x=\"" + C(x.at.x - m) + "\" y=\"" + C(x.at.y - m) + "\" width=\"" + C(2 * m) + "\" height=\"" + C(2 * m) +
           "\" fill=\"" + fill + "\" stroke=\"#222\" stroke-width=\"1.2\"/>";
    } else {
      // A node without a pressure, cut off: its outline dashed.
      o += "<circle cx=\"" + C(x.at.x) + "\" cy=\"" + C(x.at.y) + "\" r=\"" + C(m) + "\" fill=\"" + fill +
           "\" stroke=\"#222\" stroke-width=\"1.2\"" + (p.CutOff(x) ? std::string(" stroke-dasharray=\"") + kCutOffDash + "\"" : "") +
           "/>";
    }
    o += "</g>\n";
  }
  return o + "</g>\n";
}

// The leader lines of the labels that stand off their marks: from the mark
// (or the point of the line) to the nearest point of the label's box.
std::string LeadersSvg(const Scene& s, const Box* window = nullptr) {
  std::string o = "<g class=\"leaders\" stroke=\"#888\" stroke-width=\"0.6\">\n";
  auto leader = [&](MapPoint from, const Box& b) {
    const MapPoint to{std::clamp(from.x, b.x0, b.x1), std::clamp(from.y, b.y0, b.y1)};
    if (!Shows(Box{std::min(from.x, to.x), std::min(from.y, to.y), std::max(from.x, to.x), std::max(from.y, to.y)}, window)) return;
    o += "<line x1=\"" + C(from.x) + "\" y1=\"" + C(from.y) + "\" x2=\"" + C(to.x) + "\" y2=\"" + C(to.y) + "\"/>\n";
  };
  for (const Vertex& x : s.v) {
    if (x.leader && (x.kind == Vertex::kNode || x.kind == Vertex::kFixed)) leader(x.at, x.label);
  }
  for (const Link& l : s.links) {
    if (l.leader) leader(Along(l.line, l.labelAt, nullptr), l.label);
  }
  return o + "</g>\n";
}

// Labels, last, with a light halo over what lies under them.
std::string LabelsSvg(const Picture& p, const Box* window = nullptr) {
  const Network& net = p.net;
  const Scene& s = p.s;
  const DrawUnits& u = p.options.units;
  const bool solved = p.solved;
  std::string o = "<g class=\"labels\" paint-order=\"stroke\" stroke=\"white\" stroke-width=\"2.6\" stroke-opacity=\"0.85\" "
       "stroke-linejoin=\"round\">\n";
  for (const Vertex& x : s.v) {
    if ((x.kind != Vertex::kNode && x.kind != Vertex::kFixed) || (window != nullptr && !x.label.Hits(*window))) continue;
    const std::string value =
        p.HasPressure(x) ? ValueText(u.Pressure(p.PressureOf(x)), u.Decimals(2, units::Quantity::kGaugePressure), u.PressureUnit(), true)
                       : "";
    o += LabelSvg(x.label, x.at, ShortName(x.name), value, kNodeFont, x.marked ? kRefusedColour : "#111") + "\n";
  }
  for (const Link& l : s.links) {
    if (window != nullptr && !l.label.Hits(*window)) continue;
    const std::string value =
        solved ? ValueText(u.Flow(std::fabs(net.Item[l.record].Flow)), u.Decimals(1, units::Quantity::kFlow), u.FlowUnit(), true)
               : "";
    MapPoint dir;
    const MapPoint anchorAt = Along(l.line, l.labelAt, &dir);
    o += LabelSvg(l.label, anchorAt, ShortName(net.Equip[l.record].EName), value, kItemFont, l.marked ? kRefusedColour : "#333") + "\n";
  }
  return o + "</g>\n";
}


// A printed page's frame: the drawing's titles and legend, and the page.
struct Sheet {
  std::string title, sub, legend;
  double legendW = 0, legendH = 0;
  double pageW = 0, pageH = 0;
};

std::string TileName(int row, int col) {
  std::string name;
  for (int c = col;; c = c / 26 - 1) {
    name.insert(name.begin(), static_cast<char>('A' + c % 26));
    if (c < 26) break;
  }
  return name + std::to_string(row + 1);
}

std::string PageText(double x, double y, double size, const std::string& words, bool bold = false) {
  return "<text x=\"" + C(x) + "\" y=\"" + C(y) + "\" font-size=\"" + C(size) + "\"" + (bold ? " font-weight=\"bold\"" : "") +
         ">" + words + "</text>\n";
}

std::string PageStart(const Sheet& sh, const std::string& kind) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" +
         C(sh.pageW) + "pt\" height=\"" + C(sh.pageH) + "pt\" viewBox=\"0 0 " + C(sh.pageW) + " " + C(sh.pageH) +
         "\" font-family=\"" + kFont + "\" data-sheet=\"" + kind + "\">\n<rect width=\"" + C(sh.pageW) + "\" height=\"" +
         C(sh.pageH) + "\" fill=\"white\"/>\n";
}

// The map's box b shown in the page's box at (x, y, w, h), clipped to it.
std::string MapWindow(const Box& b, double x, double y, double w, double h, const std::string& content) {
  return "<svg x=\"" + C(x) + "\" y=\"" + C(y) + "\" width=\"" + C(w) + "\" height=\"" + C(h) + "\" viewBox=\"" + C(b.x0) +
         " " + C(b.y0) + " " + C(b.x1 - b.x0) + " " + C(b.y1 - b.y0) + "\" preserveAspectRatio=\"xMinYMin meet\">\n" +
         content + "</svg>\n";
}

// The page's frame around the map: margins, the heading and the footing.
constexpr double kSheetMargin = 24, kSheetHead = 40, kSheetFoot = 30;

// The tiles of a map too large for its page: rows by columns of tiles at
// kTileScale, neighbours overlapping by a label's width (so that a label
// cut at one tile's edge stands whole on the next), and which of them hold
// anything (a mark, or a piece of a line).
struct TileGrid {
  Box bb{};
  double areaW = 0, areaH = 0, tileW = 0, tileH = 0, stepW = 0, stepH = 0;
  int rows = 1, cols = 1;
  std::vector<char> holds;
  Box Tile(int r, int c) const { return {bb.x0 + c * stepW, bb.y0 + r * stepH, bb.x0 + c * stepW + tileW, bb.y0 + r * stepH + tileH}; }
  bool Holds(int r, int c) const { return holds[static_cast<std::size_t>(r * cols + c)] != 0; }
};

TileGrid TilesOf(const Scene& s, const Sheet& sh, const Box& bb) {
  TileGrid g;
  g.bb = bb;
  g.areaW = sh.pageW - 2 * kSheetMargin, g.areaH = sh.pageH - kSheetHead - kSheetFoot - kSheetMargin;
  g.tileW = g.areaW / kTileScale, g.tileH = g.areaH / kTileScale;
  const double overlap = std::min(kTileOverlap, std::min(g.tileW, g.tileH) / 4);
  g.stepW = g.tileW - overlap, g.stepH = g.tileH - overlap;
  g.cols = std::max(1, static_cast<int>(std::ceil((bb.x1 - bb.x0 - overlap) / g.stepW - 1e-9)));
  g.rows = std::max(1, static_cast<int>(std::ceil((bb.y1 - bb.y0 - overlap) / g.stepH - 1e-9)));
  g.holds.assign(static_cast<std::size_t>(g.rows * g.cols), 0);
  auto mark = [&](MapPoint q) {
    // Every tile whose box holds q: one, or two or four where they overlap.
    const int c1 = static_cast<int>(std::floor((q.x - bb.x0) / g.stepW)), r1 = static_cast<int>(std::floor((q.y - bb.y0) / g.stepH));
    for (int r = std::max(0, r1 - 1); r <= std::min(g.rows - 1, r1); ++r) {
      for (int c = std::max(0, c1 - 1); c <= std::min(g.cols - 1, c1); ++c) {
        const Box t = g.Tile(r, c);
        if (q.x >= t.x0 && q.x <= t.x1 && q.y >= t.y0 && q.y <= t.y1) g.holds[static_cast<std::size_t>(r * g.cols + c)] = 1;
      }
    }
  };
  for (const Vertex& x : s.v) mark(x.at);
  for (const Link& l : s.links) {
    for (std::size_t k = 0; k + 1 < l.line.size(); ++k) {
      // Points along each segment closer than half a tile: every tile it crosses.
      const MapPoint a = l.line[k], b = l.line[k + 1];
      const int steps = 1 + static_cast<int>(std::hypot(b.x - a.x, b.y - a.y) / (0.5 * std::min(g.tileW, g.tileH)));
      for (int i = 0; i <= steps; ++i) mark({a.x + (b.x - a.x) * i / steps, a.y + (b.y - a.y) * i / steps});
    }
  }
  return g;
}

// The overview labels at most this many of what the warnings name.
constexpr std::size_t kOverviewWarned = 40;

// The overview page: the map (lines and marks) to the left of the legend,
// scaled to fit; the largest flows and what the messages and warnings name
// labelled at the page's size where there is room, what the warnings name
// ringed and counted at the foot; the tiles outlined and named.
std::string OverviewPage(const Picture& p, const Sheet& sh, const TileGrid& g, const std::string& linesSvg) {
  const Box& bb = g.bb;
  const double margin = kSheetMargin, head = kSheetHead, areaW = g.areaW, areaH = g.areaH;
  const double legendScale = 0.75;  // 9 pt legend text at 6.75 pt
  const double ovW = areaW - sh.legendW * legendScale - 12, ovH = areaH;
  const double scale = std::min(ovW / (bb.x1 - bb.x0), ovH / (bb.y1 - bb.y0));
  auto onPage = [&](MapPoint m) { return MapPoint{margin + (m.x - bb.x0) * scale, head + (m.y - bb.y0) * scale}; };
  std::string ov = PageStart(sh, "overview");
  ov += PageText(margin, 20, 12, Xml(sh.title), true) + PageText(margin, 32, 8, Xml(sh.sub) + "; overview of " +
        std::to_string(g.rows * g.cols) + " tiles, each on a page of its own");
  ov += MapWindow(bb, margin, head, (bb.x1 - bb.x0) * scale, (bb.y1 - bb.y0) * scale, linesSvg);
  // The tiles outlined and named, their names kept clear of the labels.
  std::vector<Box> labelled;
  std::string tiles;
  for (int r = 0; r < g.rows; ++r) {
    for (int c = 0; c < g.cols; ++c) {
      if (!g.Holds(r, c)) continue;
      const Box t = g.Tile(r, c);
      const MapPoint a = onPage({t.x0, t.y0}), b = onPage({std::min(t.x0 + g.stepW, bb.x1), std::min(t.y0 + g.stepH, bb.y1)});
      tiles += "<rect class=\"tile\" x=\"" + C(a.x) + "\" y=\"" + C(a.y) + "\" width=\"" + C(b.x - a.x) + "\" height=\"" +
               C(b.y - a.y) + "\" fill=\"none\" stroke=\"#0072b2\" stroke-width=\"0.8\" stroke-dasharray=\"4 2\"/>";
      tiles += "<g fill=\"#0072b2\">" + PageText(a.x + 3, a.y + 11, 10, TileName(r, c), true) + "</g>";
      labelled.push_back({a.x + 2, a.y + 1, a.x + 4 + TextWidth(TileName(r, c).size(), 10), a.y + 13});
    }
  }
  // The largest flows, then what the run's warnings and the compiler's
  // messages name, labelled at the page's size where they cover nothing
  // and stay on the map; what the warnings name is also ringed in
  // vermilion, labelled or not.
  std::vector<const Link*> byFlow;
  for (const Link& l : p.s.links) byFlow.push_back(&l);
  std::stable_sort(byFlow.begin(), byFlow.end(), [&](const Link* a, const Link* b) {
    return std::fabs(p.net.Item[a->record].Flow) > std::fabs(p.net.Item[b->record].Flow);
  });
  std::set<std::string_view> warned;
  for (const DrawMessage& m : p.options.warnings) {
    if (!m.name.empty()) warned.insert(m.name);
  }
  const DrawUnits& u = p.options.units;
  const Box map{margin, head, margin + (bb.x1 - bb.x0) * scale, head + (bb.y1 - bb.y0) * scale};
  // A label at the page's size to the right of a point or else to its left,
  // unless it would cover another or leave the map.
  std::string labels;
  auto overviewLabel = [&](MapPoint at, const std::string& words, std::size_t chars, const char* ink) {
    const double w = TextWidth(chars, 7) + 2;
    for (const double x0 : {at.x + 3, at.x - 3 - w}) {
      const Box b{x0, at.y - 10, x0 + w, at.y};
      if (b.x0 < map.x0 || b.x1 > map.x1 || b.y0 < map.y0 - 8 || b.y1 > map.y1) continue;
      if (std::any_of(labelled.begin(), labelled.end(), [&](const Box& o) { return o.Hits(b); })) continue;
      labelled.push_back(b);
      // On a light ground, so that the lines under it do not strike it through.
      labels += "<g class=\"overview-label\" fill=\"" + std::string(ink) + "\"><rect x=\"" + C(x0) + "\" y=\"" +
                C(at.y - 9.5) + "\" width=\"" + C(w) + "\" height=\"8.5\" fill=\"white\" fill-opacity=\"0.85\"/>" +
                PageText(x0 + 1, at.y - 3, 7, words) + "</g>";
      return true;
    }
    return false;
  };
  std::string rings;
  auto ring = [&](MapPoint at) {
    rings += "<circle cx=\"" + C(at.x) + "\" cy=\"" + C(at.y) + "\" r=\"2.2\" fill=\"none\" stroke=\"" + kRefusedColour +
             "\" stroke-width=\"0.8\"/>";
  };
  auto flowText = [&](const Link& l) {
    std::string text = Utf8(ShortName(l.name));
    if (p.solved) text += " " + ValueText(u.Flow(std::fabs(p.net.Item[l.record].Flow)), u.Decimals(1, units::Quantity::kFlow), u.FlowUnit());
    return text;
  };
  int shown = 0;
  for (const Link* l : byFlow) {
    if (!p.solved || shown >= 8) break;
    const std::string text = flowText(*l);
    if (overviewLabel(onPage(Along(l->line, 0.5, nullptr)), Xml(text), Chars(text).size(), "#111")) ++shown;
  }
  // Of many warnings every stride-th is offered a label, so that the
  // labels spread over the map and leave it readable.
  const std::size_t stride = std::max<std::size_t>(1, (warned.size() + kOverviewWarned - 1) / kOverviewWarned);
  std::size_t warnedLabelled = 0, warnedShown = 0;
  auto warnedLabel = [&](MapPoint at, bool warns, bool marked, const std::string& text) {
    if (warns) ring(at);
    const bool offered = marked || (warns && warnedShown % stride == 0 && warnedLabelled < kOverviewWarned);
    if (warns) ++warnedShown;
    if (offered && overviewLabel(at, Xml(text), Chars(text).size(), kRefusedColour) && warns) ++warnedLabelled;
  };
  for (const Link& l : p.s.links) {
    const bool warns = warned.count(l.name) != 0;
    if (warns || l.marked) warnedLabel(onPage(Along(l.line, 0.5, nullptr)), warns, l.marked, flowText(l));
  }
  for (const Vertex& x : p.s.v) {
    if (x.kind != Vertex::kNode && x.kind != Vertex::kFixed) continue;
    const bool warns = warned.count(x.name) != 0;
    if (!warns && !x.marked) continue;
    std::string text = Utf8(ShortName(x.name));
    if (p.HasPressure(x))
      text += " " + ValueText(u.Pressure(p.PressureOf(x)), u.Decimals(2, units::Quantity::kGaugePressure), u.PressureUnit());
    warnedLabel(onPage(x.at), warns, x.marked, text);
  }
  ov += "<g class=\"overview-warned\">" + rings + "</g>\n" + labels + tiles;
  if (!p.options.warnings.empty()) {
    ov += PageText(margin, head + areaH + 12, kMinPrintedFont,
                   Xml(std::to_string(p.options.warnings.size()) + (p.options.warnings.size() == 1 ? " warning" : " warnings") +
                       " of the run: the " + std::to_string(warnedShown) + " items and nodes named ringed in vermilion, " +
                       std::to_string(warnedLabelled) + " labelled where there is room; a tile labels everything on it"));
  }
  ov += "<g transform=\"translate(" + C(sh.pageW - margin - sh.legendW * legendScale + 8) + "," + C(head + 4) + ") scale(" +
        C(legendScale) + ")\">" + sh.legend + "</g>\n</svg>\n";
  return ov;

}

// The page of tile (r, c): the map at kTileScale, a locator of the tile
// grid, and the items whose lines cross the tile's edges named.
std::string TilePage(const Picture& p, const Sheet& sh, const TileGrid& g, int r, int c) {
  const double margin = kSheetMargin, head = kSheetHead, areaW = g.areaW, areaH = g.areaH;
  const Box t = g.Tile(r, c);
  std::vector<std::string> crossing;
  for (const Link& l : p.s.links) {
    bool inside = false, outside = false;
    for (const MapPoint& q : l.line) {
      const bool in = q.x >= t.x0 && q.x < t.x1 && q.y >= t.y0 && q.y < t.y1;
      inside |= in, outside |= !in;
    }
    if (inside && outside) crossing.push_back(Utf8(ShortName(l.name)));
  }
  std::string pg = PageStart(sh, "tile " + TileName(r, c));
  pg += PageText(margin, 20, 12, Xml(sh.title) + ", tile " + TileName(r, c), true) +
        PageText(margin, 32, 8, "row " + std::to_string(r + 1) + " of " + std::to_string(g.rows) + ", column " +
                                    std::to_string(c + 1) + " of " + std::to_string(g.cols) + "; the overview is page 1");
  // The locator: the grid of tiles, this one filled.
  const double cell = std::min(60.0 / g.cols, 28.0 / g.rows), lx = sh.pageW - margin - cell * g.cols, ly = 6;
  for (int rr = 0; rr < g.rows; ++rr) {
    for (int cc = 0; cc < g.cols; ++cc) {
      pg += "<rect x=\"" + C(lx + cc * cell) + "\" y=\"" + C(ly + rr * cell) + "\" width=\"" + C(cell) + "\" height=\"" +
            C(cell) + "\" fill=\"" + (rr == r && cc == c ? "#0072b2" : "white") + "\" stroke=\"#0072b2\" stroke-width=\"0.5\"/>";
    }
  }
  pg += MapWindow(t, margin, head, areaW, areaH,
                  ItemsSvg(p, &t) + LeadersSvg(p.s, &t) + NodesSvg(p, &t) + LabelsSvg(p, &t));
  pg += "<rect x=\"" + C(margin) + "\" y=\"" + C(head) + "\" width=\"" + C(areaW) + "\" height=\"" + C(areaH) +
        "\" fill=\"none\" stroke=\"#0072b2\" stroke-width=\"0.6\"/>\n";
  std::string across = crossing.empty() ? std::string("none") : std::string();
  std::size_t listed = 0;
  const std::size_t room = static_cast<std::size_t>(2 * areaW / (kEm * kMinPrintedFont)) - 40;
  for (const std::string& n : crossing) {
    if (across.size() + n.size() + 2 > room) break;
    across += (listed++ ? ", " : "") + n;
  }
  if (listed < crossing.size()) across += " and " + std::to_string(crossing.size() - listed) + " more";
  const std::size_t cut = across.size() > room / 2 ? across.rfind(", ", room / 2) : std::string::npos;
  const std::string first = cut == std::string::npos ? across : across.substr(0, cut + 1);
  pg += PageText(margin, head + areaH + 12, kMinPrintedFont, Xml("Crossing the edges: " + first));
  if (cut != std::string::npos) pg += PageText(margin, head + areaH + 21, kMinPrintedFont, Xml(across.substr(cut + 2)));
  return pg + "</svg>\n";
}

// A drawing too large for its page at a readable size: the overview (of
// linesSvg, the lines and marks alone), then a page for each tile that
// holds anything (what shows in it, with the labels and their leaders).
std::vector<std::string> TiledPages(const Picture& p, const Sheet& sh, const Box& bb, const std::string& linesSvg) {
  const TileGrid g = TilesOf(p.s, sh, bb);
  std::vector<std::string> pages{OverviewPage(p, sh, g, linesSvg)};
  for (int r = 0; r < g.rows; ++r) {
    for (int c = 0; c < g.cols; ++c) {
      if (g.Holds(r, c)) pages.push_back(TilePage(p, sh, g, r, c));
    }
  }
  return pages;
}

}  // namespace

std::string Viridis(double t) { return Scale(kViridis, t); }
std::string Cividis(double t) { return Scale(kCividis, t); }

int DrawUnits::Decimals(int usDecimals, units::Quantity q) const {
  const double factor = units::Factor(q, system);
  return std::max(0, usDecimals + static_cast<int>(std::lround(-std::log10(factor))));
}

std::vector<std::string> DrawPages(const Network& net, const DrawOptions& options) {
  if (net.NumEquip < 0 || net.NumEquip != EquipCount(net) || net.NumNodes < 0 || net.NumNodes != NodeCount(net)) {
    throw DrawError("the tables are out of range");
  }
  const bool compiled = net.NotCompiled == 0;
  if (compiled && (net.Comp.NumCompNodes < 1 || !IsNodeSlot(net, net.Comp.NumCompNodes))) {
    throw DrawError("the compiled tables are out of range");
  }
  const DrawUnits& u = options.units;
  Scene s = BuildScene(net, options.messages);
  LayScene(s);
  Picture p{net, options, s};
  p.compiled = compiled;
  p.solved = options.solved && compiled;
  if (p.solved) p.cutOff = NodesCutOffByCheckValves(net);
  SetScales(p);
  const Box bb = MapExtent(s);

  // Title and legend, above and to the right of the map.
  const std::string title = options.title.empty() ? std::string("KALVO network") : Utf8(Chars(options.title));
  const std::string sub = Subtitle(p, u);
  // The extent of the legend and the title is the larger of the two
  // systems', so that the page is the same in both.
  const DrawUnits other(u.system == units::System::kUs ? units::System::kSi : units::System::kUs);
  const Legend legend = LegendOf(p, u), otherLegend = LegendOf(p, other);
  const double legendW = std::max(legend.w, otherLegend.w), legendH = std::max(legend.h, otherLegend.h);
  const std::string& lg = legend.svg;

  // Page: the map, the legend to its right, the title above.
  const double margin = 18, titleH = 44;
  const double mapW = bb.x1 - bb.x0, mapH = bb.y1 - bb.y0;
  const double titleW =
      std::max({TextWidth(Chars(title).size(), 14), TextWidth(sub.size(), 10), TextWidth(Subtitle(p, other).size(), 10)});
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
       " " + C(vbW) + " " + C(vbH) + "\" font-family=\"" + kFont + "\" data-page=\"" + page.name + "\"" +
       (page.w > 0 ? " data-label-pt=\"" + C(kItemFont * pageW / vbW) + "\"" : std::string()) + ">\n";
  o += "<title>" + Xml(title) + "</title>\n";
  o += "<rect class=\"page\" x=\"" + C(vbX) + "\" y=\"" + C(vbY) + "\" width=\"" + C(vbW) + "\" height=\"" + C(vbH) +
       "\" fill=\"white\"/>\n";
  o += "<text class=\"title\" x=\"" + C(bb.x0) + "\" y=\"" + C(bb.y0 - titleH + 14) + "\" font-size=\"14\" font-weight=\"bold\">" +
       Xml(title) + "</text>\n";
  o += "<text class=\"title\" x=\"" + C(bb.x0) + "\" y=\"" + C(bb.y0 - titleH + 30) + "\" font-size=\"10\">" + Xml(sub) +
       "</text>\n";

  const std::string items = ItemsSvg(p), nodes = NodesSvg(p);
  o += items + LeadersSvg(s) + nodes + LabelsSvg(p);

  const double legendX = bb.x0 + std::max(mapW + 24, 0.0), legendY = bb.y0;
  const std::string legendSvg = "<rect x=\"-8\" y=\"-4\" width=\"" + C(legendW) + "\" height=\"" + C(legendH) +
                                "\" fill=\"white\" stroke=\"#888\" stroke-width=\"0.8\"/>" + lg;
  o += "<g class=\"legend\" transform=\"translate(" + C(legendX) + "," + C(legendY) + ")\" data-box=\"" + C(legendX) + " " +
       C(legendY) + " " + C(legendX + legendW) + " " + C(legendY + legendH) + "\">";
  o += legendSvg + "</g>\n</svg>\n";

  // Printed text smaller than the smallest that reads: an overview and tiles.
  if (options.format == DrawFormat::kPdf && page.w > 0 && kItemFont * pageW / vbW < kMinPrintedFont) {
    const Sheet sheet{title, sub, legendSvg, legendW, legendH, pageW, pageH};
    return TiledPages(p, sheet, bb, items + nodes);
  }
  return {o};
}

std::string DrawNetwork(const Network& net, const DrawOptions& options) {
  const std::vector<std::string> pages = DrawPages(net, options);
  if (options.format == DrawFormat::kPdf) return SvgPagesToPdf(pages);
  if (options.format == DrawFormat::kHtml) return HtmlPage(net, options, pages.front());
  return pages.front();
}

}  // namespace kalvo
