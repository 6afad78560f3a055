#include "draw/drawing.h"

#include <graphviz/cgraph.h>
#include <graphviz/gvc.h>
#include <graphviz/gvplugin.h>

#include <algorithm>
#include <array>
#include <vector>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "core/cp437.h"

// Graphviz's SVG renderer and neato layout, linked in. The context is made
// from these alone (no plugin configuration read): labels are then sized
// from Graphviz's built-in font metrics, the same on every machine, and the
// text layout plugin, which keeps a pointer to a freed font name from one
// context to the next, is never loaded.
extern "C" {
extern gvplugin_library_t gvplugin_core_LTX_library;
extern gvplugin_library_t gvplugin_neato_layout_LTX_library;
}

#if defined(__SANITIZE_ADDRESS__)
// Graphviz 2.42 leaks a few hundred bytes of every HTML-like label it sizes
// (the legend). Its library has no frame pointers, so the leak is known by
// the library that allocated it; a sanitizer build reports the rest.
extern "C" const char* __lsan_default_suppressions() { return "leak:libgvc.so\n"; }
#endif

namespace kalvo {

namespace {

lt_symlist_t kBuiltinPlugins[] = {
    {"gvplugin_core_LTX_library", &gvplugin_core_LTX_library},
    {"gvplugin_neato_layout_LTX_library", &gvplugin_neato_layout_LTX_library},
    {nullptr, nullptr},
};

// Stops of the two scales at 0, .1, ..., 1 (matplotlib's tables, sampled).
constexpr int kLegendFontSize = 9;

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

// A name of the network (code page 437 bytes) as UTF-8.
std::string Utf8(std::string_view name) {
  std::string out;
  for (unsigned char c : name) {
    const char32_t u = c < 0x80 && c >= 0x20 ? c : Cp437ToUnicode(c);
    if (u < 0x80) {
      out += static_cast<char>(u);
    } else if (u < 0x800) {
      out += static_cast<char>(0xC0 | (u >> 6));
      out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (u >> 12));
      out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  return out;
}

// Text for an ordinary Graphviz label: backslash escapes are Graphviz's own.
std::string PlainLabel(std::string_view name) {
  std::string out;
  for (char c : Utf8(name)) {
    if (c == '\\') out += '\\';
    out += c;
  }
  return out;
}

std::string Fixed(double x, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, x);
  return buf;
}

// Graphviz's messages of the current drawing; its error callback is a plain
// function, so they are gathered here and cleared by each drawing.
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

void SetHtml(Agraph_t* g, void* obj, const char* name, const std::string& html) {
  char* s = agstrdup_html(g, const_cast<char*>(html.c_str()));
  agsafeset(obj, const_cast<char*>(name), s, const_cast<char*>(""));
  agstrfree(g, s);
}

Agnode_t* Node(Agraph_t* g, const std::string& key) { return agnode(g, const_cast<char*>(key.c_str()), 1); }

Agedge_t* Edge(Agraph_t* g, Agnode_t* a, Agnode_t* b) { return agedge(g, a, b, nullptr, 1); }

struct GraphCloser {
  void operator()(Agraph_t* g) const { agclose(g); }
};
struct ContextCloser {
  void operator()(GVC_t* c) const { gvFreeContext(c); }
};

const char* TypeWord(Int16 type) {
  switch (type) {
    case kPipe: return "pipe";
    case kValve: return "valve";
    case kPump: return "pump";
    case kInOut: return "inlet/outlet";
    default: return "item";
  }
}

// WIDTH for a cell of left-aligned legend text. Graphviz sizes a cell by
// its own estimate of Helvetica, and viewers often draw a wider sans-serif
// in its place; the room of 0.6 em a character keeps such text inside its
// cell. Character references count as one character.
std::string Room(std::string_view text) {
  int chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i, ++chars) {
    if (text[i] == '&') i = std::min(text.find(';', i), text.size() - 1);
  }
  return " WIDTH=\"" + std::to_string(static_cast<int>(std::ceil(chars * kLegendFontSize * 0.6))) + "\"";
}

// One row of a colour scale: five colours and the value each stands for.
// The flow scale is on the square root of |flow|, so that the many small
// flows of a network stay apart; the pressure scale is linear.
std::string ScaleRow(const char* caption, double lo, double hi, const char* unit, bool flow, int decimals) {
  std::string row = "<TR><TD ALIGN=\"LEFT\"" + Room(caption) + ">" + std::string(caption) + "</TD>";
  for (int k = 0; k <= 4; ++k) {
    const double t = k / 4.0;
    const std::string colour = flow ? Viridis(t) : Cividis(t);
    const std::string ink = t < 0.55 ? "white" : "black";
    const double value = flow ? hi * t * t : lo + (hi - lo) * t;
    row += "<TD BGCOLOR=\"" + colour + "\"><FONT COLOR=\"" + ink + "\">" + Fixed(value, decimals) +
           "</FONT></TD>";
  }
  return row + "<TD ALIGN=\"LEFT\">" + unit + "</TD></TR>";
}

std::string Legend(bool solved, double qMax, double pMin, double pMax) {
  std::string t = "<TABLE BORDER=\"1\" CELLBORDER=\"0\" CELLSPACING=\"2\" CELLPADDING=\"3\" COLOR=\"gray40\">";
  t += "<TR><TD COLSPAN=\"7\"><B>Legend</B></TD></TR>";
  auto row = [&](const char* mark, const char* text) {
    t += "<TR><TD ALIGN=\"LEFT\"" + Room(mark) + ">" + std::string(mark) + "</TD><TD COLSPAN=\"6\" ALIGN=\"LEFT\"" +
         Room(text) + ">" + text + "</TD></TR>";
  };
  row("( name )", "solved node (circle)");
  row("[[ name ]]", "fixed-pressure node of an inlet/outlet (double square)");
  row("&#9472;&#9472; name", "pipe: plain line, plain label");
  row("- - [name]", "valve: dashed line, label in a box");
  row("&#9473;&#9473; (name)", "pump: heavy line, label in a round box");
  row("&#183;&#183; &#9661;", "inlet/outlet: dotted line from a terminal outside the network");
  if (solved) {
    row("&#8594;", "arrow: direction of flow");
    t += ScaleRow("line: |flow|", 0, qMax, "gpm", true, 1);
    t += ScaleRow("node: pressure", pMin, pMax, "psig", false, 2);
  }
  return t + "</TABLE>";
}

}  // namespace

std::string Viridis(double t) { return Scale(kViridis, t); }
std::string Cividis(double t) { return Scale(kCividis, t); }

std::string DrawNetwork(const Network& net, const DrawOptions& options) {
  if (net.NotCompiled != 0) throw DrawError("the network is not compiled");
  if (net.Comp.NumCompNodes < 1 || !IsNodeSlot(net, net.Comp.NumCompNodes) || net.NumEquip != EquipCount(net)) {
    throw DrawError("the compiled tables are out of range");
  }
  const bool solved = options.solved;

  double qMax = 0, pMin = 0, pMax = 0;
  if (solved) {
    for (int j = 1; j <= net.NumEquip; ++j) qMax = std::max(qMax, std::fabs(net.Item[j].Flow));
    pMin = pMax = NodeGaugePressure(net, 1);
    for (int n = 1; n <= net.Comp.NumCompNodes; ++n) {
      pMin = std::min(pMin, NodeGaugePressure(net, n));
      pMax = std::max(pMax, NodeGaugePressure(net, n));
    }
  }
  auto flowT = [&](double q) { return qMax > 0 ? std::sqrt(std::fabs(q) / qMax) : 0.0; };
  auto pressT = [&](double p) { return pMax > pMin ? (p - pMin) / (pMax - pMin) : 0.5; };

  GraphvizMessages().clear();
  agseterrf(CaptureMessage);
  agseterr(AGWARN);

  std::unique_ptr<GVC_t, ContextCloser> gvc(gvContextPlugins(kBuiltinPlugins, 0));
  Agdesc_t desc = Agundirected;
  std::unique_ptr<Agraph_t, GraphCloser> graph(agopen(const_cast<char*>("network"), desc, nullptr));
  Agraph_t* g = graph.get();

  std::string title = options.title.empty() ? std::string("KALVO network") : PlainLabel(options.title);
  title += "\\n" + std::to_string(net.NumEquip) + " items, " + std::to_string(net.Comp.NumCompNodes) + " nodes";
  if (solved) {
    title += options.converged ? ", solved to " + Fixed(options.tolerance, 4) + " gpm"
                               : ", NOT CONVERGED (largest flow error " + Fixed(net.Sol.MaxErr, 4) + " gpm)";
  }
  Set(g, "label", title);
  Set(g, "labelloc", "t");
  Set(g, "fontsize", "16");
  Set(g, "fontname", "Helvetica");
  Set(g, "overlap", "prism");
  Set(g, "overlap_scaling", "2");
  Set(g, "sep", "+6");
  Set(g, "splines", "false");  // straight halves; routed splines cost seconds and change little
  Set(g, "outputorder", "edgesfirst");
  Set(g, "pad", "0.3");
  Set(g, "start", "1");  // the same drawing every time

  std::vector<Agnode_t*> nodes(SlotsFor(net.Comp.NumCompNodes), nullptr);
  for (int n = 1; n <= net.Comp.NumCompNodes; ++n) {
    Agnode_t* v = Node(g, "n" + std::to_string(n));
    nodes[n] = v;
    const bool fixed = n > net.Comp.NumUnknown;
    std::string label = PlainLabel(net.Comp.NodeTab[n]);
    Set(v, "fontname", "Helvetica");
    Set(v, "fontsize", "10");
    Set(v, "margin", "0.03");
    Set(v, "shape", fixed ? "square" : "circle");
    if (fixed) Set(v, "peripheries", "2");
    if (solved) {
      const double p = NodeGaugePressure(net, n);
      label += "\\n" + Fixed(p, 2) + " psig";
      const double t = pressT(p);
      Set(v, "style", "filled");
      Set(v, "fillcolor", Cividis(t));
      Set(v, "fontcolor", t < 0.55 ? "white" : "black");
    }
    Set(v, "label", label);
  }

  for (int j = 1; j <= net.NumEquip; ++j) {
    const Int16 type = net.Equip[j].EType;
    if (type < kPipe || type > kInOut) continue;
    const int dnNo = net.Comp.DnNodeNo[j];
    if (dnNo < 1 || dnNo > net.Comp.NumCompNodes) continue;
    Agnode_t* a = nullptr;
    if (type == kInOut) {
      a = Node(g, "t" + std::to_string(j));
      Set(a, "shape", "invtriangle");
      Set(a, "label", "");
      Set(a, "width", "0.25");
      Set(a, "height", "0.2");
      Set(a, "style", "filled");
      Set(a, "fillcolor", "gray70");
    } else {
      const int upNo = net.Comp.UpNodeNo[j];
      if (upNo < 1 || upNo > net.Comp.NumCompNodes) continue;
      a = nodes[upNo];
    }
    Agnode_t* b = nodes[dnNo];
    // The item's label is a node of its own halfway along the line, so the
    // layout keeps it clear of every other label.
    Agnode_t* mid = Node(g, "e" + std::to_string(j));
    std::string label = PlainLabel(net.Equip[j].EName);
    if (solved) label += "\\n" + Fixed(net.Item[j].Flow, 1) + " gpm";
    Set(mid, "label", label);
    Set(mid, "fontname", "Helvetica");
    Set(mid, "fontsize", "9");
    Set(mid, "margin", "0.02");
    Set(mid, "tooltip", std::string(TypeWord(type)) + " " + PlainLabel(net.Equip[j].EName));
    switch (type) {
      case kPipe: Set(mid, "shape", "plaintext"); break;
      case kValve: Set(mid, "shape", "box"); Set(mid, "style", "dashed"); break;
      case kPump: Set(mid, "shape", "box"); Set(mid, "style", "rounded,bold"); break;
      default: Set(mid, "shape", "plaintext"); break;
    }
    Set(mid, "height", "0.1");
    Set(mid, "width", "0.1");

    // Liquid runs from a to b for a positive flow, except through an
    // inlet/outlet, whose positive flow leaves the network (b to a).
    double towardB = net.Item[j].Flow;
    if (type == kInOut) towardB = -towardB;
    Agedge_t* first = Edge(g, a, mid);
    Agedge_t* second = Edge(g, mid, b);
    for (Agedge_t* e : {first, second}) {
      Set(e, "len", "0.45");
      Set(e, "dir", "none");
      switch (type) {
        case kValve: Set(e, "style", "dashed"); Set(e, "penwidth", "2"); break;
        case kPump: Set(e, "penwidth", "4.5"); break;
        case kInOut: Set(e, "style", "dotted"); Set(e, "penwidth", "2"); break;
        default: Set(e, "penwidth", "2"); break;
      }
      // Thin dark edges on both sides keep the light end of the scale
      // visible on the white page.
      if (solved) Set(e, "color", "gray25:" + Viridis(flowT(net.Item[j].Flow)) + ":gray25");
    }
    if (solved && net.Item[j].Flow != 0) {
      if (towardB > 0) {
        Set(second, "dir", "forward");
      } else {
        Set(first, "dir", "back");
      }
      Set(towardB > 0 ? second : first, "arrowsize", "0.8");
    }
  }

  Agnode_t* legend = Node(g, "legend");
  Set(legend, "shape", "plaintext");
  Set(legend, "fontname", "Helvetica");
  Set(legend, "fontsize", std::to_string(kLegendFontSize));
  SetHtml(g, legend, "label", Legend(solved, qMax, pMin, pMax));

  if (gvLayout(gvc.get(), g, "neato") != 0) {
    throw DrawError("the layout failed: " + GraphvizMessages());
  }
  char* data = nullptr;
  unsigned int length = 0;
  const int rendered = gvRenderData(gvc.get(), g, "svg", &data, &length);
  std::string svg;
  if (rendered == 0 && data != nullptr) svg.assign(data, length);
  if (data != nullptr) gvFreeRenderData(data);
  gvFreeLayout(gvc.get(), g);
  if (rendered != 0 || svg.empty()) throw DrawError("the drawing failed: " + GraphvizMessages());
  return svg;
}

}  // namespace kalvo
