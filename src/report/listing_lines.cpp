// The cells of the results listings, computed from the solved network.
#include "report/listing_lines.h"

#include <algorithm>

#include "core/equipment_types.h"
#include "core/numtext.h"
#include "core/open_parts.h"

namespace kalvo {

namespace {

// Gauge pressure of a compiled node number as stored with an equipment end.
// A number outside the tables (never written by the compiler) reads as 0
// rather than reaching past them.
double GaugeAt(const Network& net, int n) {
  if (!IsNodeSlot(net, n)) return 0;
  return NodeGaugePressure(net, n);
}

// A value as the listings show it: rounded down to one decimal.
std::string RoundedText(double x) { return NumText(FloorTenth(x)); }


// A node that the check valves the run closed cut off from every fixed
// pressure (cutOff: NodesBehindClosedItems) has no pressure the network
// determines: its pressure is shown as this.
constexpr const char* kNoPressure = " -";  // where a number's first digit would be
bool CutOffAt(const std::vector<bool>& cutOff, int n) {
  return n >= 0 && static_cast<std::size_t>(n) < cutOff.size() && cutOff[static_cast<std::size_t>(n)];
}

// A code no kind has takes the pipes' title.
std::string EquipmentTitle(int type) {
  const EquipType* t = FindEquipType(static_cast<Int16>(type));
  return std::string(t && !t->listingTitle.empty() ? t->listingTitle : FindEquipType(kPipe)->listingTitle);
}

}  // namespace

ResultsListing EquipmentResultsListing(const Network& net, int type, const ListingScale& scale) {
  ResultsListing list{EquipmentTitle(type), 5,
                      "EName    Flowrate    UpNode  Pressure    DnNode  Pressure    DeltaP",
                      "EName    FLOWRATE    UpNode  Pressure    DnNode  Pressure    DeltaP", 69, {}};
  const std::vector<bool> cutOff = NodesCutOffByCheckValves(net);
  for (int i = 1; i <= EquipCount(net); ++i) {
    if (net.Equip[i].EType != type) continue;
    // The difference is taken between the pressures as shown, one decimal
    // rounded down, so the row reads consistently.
    const double up = FloorTenth(GaugeAt(net, net.Comp.UpNodeNo[i]) * scale.pressure);
    const double down = FloorTenth(GaugeAt(net, net.Comp.DnNodeNo[i]) * scale.pressure);
    const bool upCut = CutOffAt(cutOff, net.Comp.UpNodeNo[i]), downCut = CutOffAt(cutOff, net.Comp.DnNodeNo[i]);
    list.rows.push_back({
        {5, net.Equip[i].EName},
        {15, RoundedText(net.Item[i].Flow * scale.flow)},
        {27, net.Equip[i].UpNode},
        {35, upCut ? kNoPressure : NumText(up)},
        {47, net.Equip[i].DnNode},
        {55, downCut ? kNoPressure : NumText(down)},
        {66, upCut || downCut ? kNoPressure : NumText(ListedDifference(type, up, down, ShownDifference))},
    });
  }
  return list;
}

ResultsListing InOutResultsListing(const Network& net, const ListingScale& scale) {
  const std::string heading = "I/O Name    FLOWRATE    DnNode  Pressure";
  ResultsListing list{" INLET/OUTLET RESULTS DISPLAY ", 20, heading, heading, 40, {}};
  for (int i = 1; i <= EquipCount(net); ++i) {
    if (net.Equip[i].EType != kInOut) continue;
    list.rows.push_back({
        {20, net.Equip[i].EName},
        {31, RoundedText(net.Item[i].Flow * scale.flow)},
        {46, net.Equip[i].DnNode},
        {53, RoundedText(GaugeAt(net, net.Comp.DnNodeNo[i]) * scale.pressure)},
    });
  }
  return list;
}

ResultsListing NodeResultsListing(const Network& net, const ListingScale& scale) {
  const std::string heading = "Node Name    Pressure          Flowrate Error";
  ResultsListing list{" NODE NET FLOWRATE DISPLAY ", 10, heading, heading, 64, {}};
  const std::vector<bool> cutOff = NodesCutOffByCheckValves(net);
  for (int n = 1; n <= CompNodeCount(net); ++n) {
    const std::string pressure =
        CutOffAt(cutOff, n) ? std::string(kNoPressure) : RoundedText(NodeGaugePressure(net, n) * scale.pressure);
    if (n <= net.Comp.NumUnknown) {
      list.rows.push_back({{10, net.Comp.NodeTab[n]}, {23, pressure}, {40, NumText(net.Sol.FlowErr[n] * scale.flow)}});
    } else {
      // Fixed-pressure (inlet/outlet) nodes: pressure two columns further
      // right, and no imbalance of their own.
      list.rows.push_back({{10, net.Comp.NodeTab[n]}, {25, pressure}, {40, NumText(0)}});
    }
  }
  return list;
}

std::string_view ClipToListing(int col, std::string_view text) {
  if (col < 1 || col > kListingInnerWidth) return {};
  return text.substr(0, static_cast<std::size_t>(kListingInnerWidth - col + 1));
}

std::string ListingLine(const ListingRow& row) {
  std::string line(kListingInnerWidth, ' ');
  for (std::size_t k = 0; k < row.size(); ++k) {
    const ListingCell& cell = row[k];
    std::string_view text = ClipToListing(cell.col, cell.text);
    if (k + 1 < row.size() && row[k + 1].col > cell.col) {
      // Up to a blank before the next cell's first character: a number's
      // sign place, blank when it is positive, is that blank.
      const std::string& next = row[k + 1].text;
      const std::size_t lead = std::min(next.find_first_not_of(' '), next.size());
      text = text.substr(0, std::min(text.size(), static_cast<std::size_t>(row[k + 1].col - cell.col - 1) + lead));
    }
    line.replace(static_cast<std::size_t>(cell.col - 1), text.size(), text);
  }
  line.erase(line.find_last_not_of(' ') + 1);
  return line;
}

}  // namespace kalvo
