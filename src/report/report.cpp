#include "report/report.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <span>
#include <string>
#include <string_view>

#include "core/equipment_types.h"
#include "core/flow_formulas.h"
#include "core/numtext.h"
#include "core/text.h"

namespace kalvo {

namespace {

struct TabText {
  int col;
  std::string_view text;
};

// The five-line heading of a section: title, underline, empty line, column
// headings, rule. The underline is a dash under each character of the title
// unless the heading gives its own; the rule starts under the first column.
struct Heading {
  struct {
    int col;
    std::string text;
  } title;
  TabText columns[8];
  int ruleLength;
  TabText underline{};
};

void PrintHeading(ReportWriter& w, const Heading& h) {
  PrintOutput& out = w.out();
  out.Tab(h.title.col);
  out.Text(h.title.text);
  w.EndLine();
  if (h.underline.text.empty()) {
    out.Tab(h.title.col);
    out.Text(std::string(h.title.text.size(), '-'));
  } else {
    out.Tab(h.underline.col);
    out.Text(h.underline.text);
  }
  w.EndLine();
  w.EndLine();
  for (const TabText& c : h.columns) {
    if (c.text.empty()) break;
    out.Tab(c.col);
    out.Text(c.text);
  }
  w.EndLine();
  out.Tab(h.columns[0].col);
  out.Text(std::string(static_cast<std::size_t>(h.ruleLength), '-'));
  w.EndLine();
}

// How a section meets the foot of a page. The three kinds below keep the page
// breaks the printed reports have always had; changing any of them moves the
// breaks in reports that users compare with earlier printouts.
struct SectionPaging {
  // The fewest lines left on the page for the section to start there; with
  // fewer it starts on a new page. Its heading takes 5 of them.
  int linesToStart;
  // true: a row that fills the page brings the page break and the heading
  // at once, even after the section's last row (the next page then shows
  // the heading with no row under it). false: the break waits until another
  // row is to be printed.
  bool breakAfterFullRow;
};

// The data listing's sections: the heading and two rows must fit.
constexpr SectionPaging kDataSection{7, true};
// The results listing's equipment sections: the heading and one row must fit.
constexpr SectionPaging kResultsEquipmentSection{6, true};
// The node flowrate errors that close the results listing: the heading and
// two rows must fit, and a full page breaks only before a further row, so the
// report never ends on a page holding a lone heading.
constexpr SectionPaging kResultsNodeSection{7, false};

// One section of a listing: opened on a new page when too few lines are left,
// then its heading; each Row ends one line, and a full page brings a page
// break and the heading again. Rows never take the count below zero: a
// section starts with at least 6 lines left, its heading uses 5, and every
// row checks for a full page. Only the line feeds after a section can, and
// the next section then starts on a new page.
class Section {
 public:
  Section(ReportWriter& w, const Heading& heading, const SectionPaging& paging)
      : w_(w), heading_(heading), paging_(paging) {
    if (w_.LinesLeft() < paging_.linesToStart) w_.PageBreak();
    PrintHeading(w_, heading_);
  }

  // printRow writes the row's items; the line end follows here.
  template <typename PrintRow>
  void Row(PrintRow printRow) {
    if (!paging_.breakAfterFullRow) BreakIfFull();
    printRow();
    w_.EndLine();
    if (paging_.breakAfterFullRow) BreakIfFull();
  }

  // Rows 1 to count, printRow(n) writing the items of row n.
  template <typename PrintRow>
  void Rows(int count, PrintRow printRow) {
    for (int n = 1; n <= count; ++n) Row([&] { printRow(n); });
  }

 private:
  void BreakIfFull() {
    if (!w_.PageFull()) return;
    w_.PageBreak();
    PrintHeading(w_, heading_);
  }

  ReportWriter& w_;
  const Heading& heading_;
  const SectionPaging& paging_;
};

void TextAt(PrintOutput& out, int col, std::string_view text) {
  out.Tab(col);
  out.Text(text);
}

// A name: a control character in it is printed visibly, since it would be
// a command to the printer (or to the terminal showing the report). A name
// longer than the rest of the line is cut at its end, as the listings on
// screen cut it at their frame.
void NameAt(PrintOutput& out, int col, std::string_view name) {
  std::string text = VisibleText(name);
  const std::size_t room = static_cast<std::size_t>(std::max(PrintOutput::kWidth - col + 1, 1));
  if (text.size() > room) text.resize(room);
  TextAt(out, col, text);
}

void NumberAt(PrintOutput& out, int col, double value) {
  out.Tab(col);
  out.Number(value);
}

// Counts and indices read from the network, kept inside the tables.

double ShownGauge(const Network& net, int node) {
  return FloorTenth(NodeGaugePressure(net, SlotOrZero(net, node)));
}

// The counter of a kind a data file holds (the printed sections are theirs).
int TypeCount(const Network& net, Int16 type) {
  const EquipType* t = FindEquipType(type);
  return t && t->counter ? net.*(t->counter) : 0;
}

// A listing's section of one equipment type, under its heading.
struct TypeSection {
  Int16 type;
  const Heading& heading;
};

// A section for each type the network has, in the order given, one row per
// record of the type (printRow writes its items), each followed by line
// feeds.
void PrintTypeSections(ReportWriter& w, const Network& net, std::span<const TypeSection> sections,
                       const SectionPaging& paging, void (*printRow)(PrintOutput&, const Network&, int)) {
  const int numEquip = EquipCount(net);
  for (const TypeSection& s : sections) {
    if (TypeCount(net, s.type) <= 0) continue;
    Section section(w, s.heading, paging);
    for (int i = 1; i <= numEquip; ++i)
      if (net.Equip[i].EType == s.type) section.Row([&] { printRow(w.out(), net, i); });
    w.LineFeeds();
  }
}

// ---- Data listing -------------------------------------------------------

// A type's capitals as the type table has them ("PIPE", "IN/OUTLET").
std::string_view Caps(Int16 type) { return FindEquipType(type)->caps; }
// A section's title: the type's capitals and what the section holds.
std::string Titled(Int16 type, std::string_view what) { return std::string(Caps(type)) + ' ' + std::string(what); }
// "INLET/OUTLET FLOWRATES": the type's word in capitals.
std::string WordTitled(Int16 type, std::string_view what) {
  return UpperText(FindEquipType(type)->word) + ' ' + std::string(what);
}

const Heading kLiquidHeading{
    {34, "LIQUID DATA"}, {{10, "LIQUID"}, {30, "DENSITY [LB/FT3]"}, {56, "VISCOSITY [CP]"}}, 64};

const Heading kPipeDataHeading{
    {35, Titled(kPipe, "DATA")},
    {{10, "NAME"}, {20, "UpNode"}, {30, "DnNode"}, {38, "DIAM [in]"}, {48, "LENGTH [ft]"}, {62, "REL. ROUGH."}},
    64};

const Heading kValveDataHeading{
    {35, Titled(kValve, "DATA")}, {{10, "NAME"}, {20, "UpNode"}, {30, "DnNode"}, {40, "VALVE Cv"}}, 64};

const Heading kPumpDataHeading{{35, Titled(kPump, "DATA")},
                               {{10, "NAME"}, {18, "UpNode"}, {26, "DnNode"}, {34, "P(0%)"}, {42, "P(50%)"},
                                {50, "P(100%)"}, {58, " P(150%)"}, {68, "Rated Flow"}},
                               69};

// Its own underline, one to the left of the title and ending in character
// 30, the printer's up-arrow glyph.
const Heading kInOutDataHeading{{33, Titled(kInOut, "DATA")},
                                {{25, "NAME"}, {33, "DnNode"}, {45, "PRESSURE"}},
                                28,
                                {32, "--------------\x1e"}};

const Heading kNodeDataHeading{{35, "NODE DATA"}, {{20, "NODE NAME"}, {35, "ELEVATION"}, {50, "FLOWRATE"}}, 40};

// The data listing's equipment sections, in the order it prints them.
const TypeSection kDataSections[] = {
    {kPipe, kPipeDataHeading}, {kValve, kValveDataHeading}, {kPump, kPumpDataHeading}, {kInOut, kInOutDataHeading}};

// A record's name and its two nodes, at the columns of its section.
void NamesAt(PrintOutput& out, const EquipRecord& e, int nameCol, int upCol, int downCol) {
  NameAt(out, nameCol, e.EName);
  NameAt(out, upCol, e.UpNode);
  NameAt(out, downCol, e.DnNode);
}

void PrintDataRow(PrintOutput& out, const Network& net, int i) {
  const EquipRecord& e = net.Equip[i];
  switch (e.EType) {
    case kPipe:
      NamesAt(out, e, 10, 20, 30);
      NumberAt(out, 40, e.D1);
      NumberAt(out, 50, e.D2);
      TextAt(out, 62, ClippedNumText(law::PipeRelativeRoughness(e.D3), 9));
      break;
    case kValve:
      NamesAt(out, e, 10, 20, 30);
      TextAt(out, 40, ClippedNumText(e.D1, 8));
      break;
    case kPump:
      NamesAt(out, e, 10, 18, 26);
      NumberAt(out, 34, e.D1);
      NumberAt(out, 42, e.D2);
      NumberAt(out, 50, e.D3);
      NumberAt(out, 59, e.D4);
      NumberAt(out, 70, e.D5);
      break;
    default:
      NameAt(out, 25, e.EName);
      NameAt(out, 34, e.DnNode);
      TextAt(out, 46, ClippedNumText(e.D1, 8));
      break;
  }
}

// An empty line, the footer and a form feed line: the end of a report.
void PrintClosing(ReportWriter& w) {
  w.EndLine();
  w.out().Tab(10);
  w.out().Text(kReportFooter);
  w.EndLine();
  w.out().FormFeedLine();
}

// ---- Results listing ----------------------------------------------------

// Pumps, pipes and valves share the columns of their flowrates.
Heading LinkResultsHeading(Int16 type, int titleCol, int ruleLength) {
  return {{titleCol, Titled(type, "FLOWRATES")},
          {{5, Caps(type)}, {15, "FLOWRATE"}, {30, "UpNode PRESSURE"}, {50, "DnNode PRESSURE"}, {70, "DELTA-P"}},
          ruleLength};
}

const Heading kPumpResultsHeading = LinkResultsHeading(kPump, 33, 69);
const Heading kPipeResultsHeading = LinkResultsHeading(kPipe, 33, 72);
const Heading kValveResultsHeading = LinkResultsHeading(kValve, 32, 69);

const Heading kInOutResultsHeading{
    {29, WordTitled(kInOut, "FLOWRATES")}, {{15, Caps(kInOut)}, {30, "FLOWRATE"}, {45, "DnNode PRESSURE"}}, 50};

const Heading kNodeResultsHeading{
    {32, "NODE FLOWRATE ERROR"}, {{20, "NODE"}, {30, "PRESSURE"}, {45, "NODE FLOWRATE ERROR"}}, 50};

// The results listing's equipment sections, in the order it prints them.
const TypeSection kResultsSections[] = {{kPump, kPumpResultsHeading},
                                        {kInOut, kInOutResultsHeading},
                                        {kPipe, kPipeResultsHeading},
                                        {kValve, kValveResultsHeading}};

void PrintResultsRow(PrintOutput& out, const Network& net, int i) {
  const double down = ShownGauge(net, net.Comp.DnNodeNo[i]);
  if (net.Equip[i].EType == kInOut) {
    NameAt(out, 15, net.Equip[i].EName);
    NumberAt(out, 30, FloorTenth(net.Item[i].Flow));
    NameAt(out, 45, net.Equip[i].DnNode + " =");
    NumberAt(out, 54, down);
  } else {
    const double up = ShownGauge(net, net.Comp.UpNodeNo[i]);
    // Pipes and valves show the pressure drop, pumps the pressure rise.
    const double diff = ListedDifference(net.Equip[i].EType, up, down, ShownDifference);
    NameAt(out, 5, net.Equip[i].EName);
    NumberAt(out, 15, FloorTenth(net.Item[i].Flow));
    NameAt(out, 30, net.Equip[i].UpNode + " =");
    NumberAt(out, 40, up);
    NameAt(out, 50, net.Equip[i].DnNode + " =");
    NumberAt(out, 60, down);
    NumberAt(out, 70, diff);
  }
}

}  // namespace

void ReportWriter::EndLine() {
  out_.LineEnd();
  --linesLeft_;
}

void ReportWriter::LineFeeds() {
  out_.TwoLineFeeds();
  linesLeft_ -= 3;
}

void ReportWriter::PrintPageHeader() {
  out_.Tab(20);
  out_.Text("KALVO, LIQUID PIPING NETWORK ANALYSIS");
  EndLine();
  EndLine();
  const std::pair<const char*, const std::string*> lines[] = {
      {"ENGINEER:", &titles_.TitleEngineer},
      {"PROJECT TITLE:", &titles_.TitleProject},
      {"NETWORK TITLE:", &titles_.TitleNetwork},
      {"OTHER TITLE:", &titles_.TitleOther},
  };
  for (const auto& [label, text] : lines) {
    if (text->empty()) continue;
    out_.Tab(20);
    out_.Text(label);
    out_.Tab(40);
    out_.Text(VisibleText(*text));
    EndLine();
  }
  EndLine();
  EndLine();
}

void ReportWriter::PageBreak() {
  out_.FormFeedLine();
  linesLeft_ = kPageLines;
  PrintPageHeader();
}

void WriteDataListing(PrintOutput& out, const Network& net, const OutputTitles& titles) {
  ReportWriter w(out, titles);
  w.PrintPageHeader();

  Section(w, kLiquidHeading, kDataSection).Row([&] {
    NameAt(out, 10, net.Liquid.LiquidName);
    NumberAt(out, 33, net.Liquid.Density);
    TextAt(out, 56, ClippedNumText(net.Liquid.Viscosity, 6));
  });
  w.LineFeeds();

  PrintTypeSections(w, net, kDataSections, kDataSection, PrintDataRow);

  const int numNodes = NodeCount(net);
  if (numNodes == 0) return;

  Section(w, kNodeDataHeading, kDataSection).Rows(numNodes, [&](int n) {
    NameAt(out, 20, net.Node[n].NodeName);
    NumberAt(out, 38, net.Node[n].NodeElev);
    NumberAt(out, 52, net.Node[n].NetFlow);
  });
  PrintClosing(w);
}

void WriteResultsListing(PrintOutput& out, const Network& net, const OutputTitles& titles) {
  ReportWriter w(out, titles);
  w.PrintPageHeader();

  PrintTypeSections(w, net, kResultsSections, kResultsEquipmentSection, PrintResultsRow);

  Section(w, kNodeResultsHeading, kResultsNodeSection).Rows(CompNodeCount(net), [&](int n) {
    NameAt(out, 20, net.Comp.NodeTab[n]);
    NumberAt(out, 30, FloorTenth(NodeGaugePressure(net, n)));
    NumberAt(out, 45, n <= net.Comp.NumUnknown ? net.Sol.FlowErr[n] : 0.0);
  });
  PrintClosing(w);
}

}  // namespace kalvo
