// libFuzzer target for the INP reader and its conversion to a network. Any
// input is either refused with an InpReadError naming a line of the input,
// or read into a model whose every reference is in range; that model is
// either refused with an InpConvertError or held in a network whose counts
// and records agree, whose kept sections read back from its JSON network;
// nothing else may escape.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "core/equipment_types.h"
#include "core/records.h"
#include "exchange/inp_network.h"
#include "exchange/inp_reader.h"
#include "exchange/network_json.h"

namespace {

[[noreturn]] void Fault(const char* what) {
  std::fprintf(stderr, "INP model fault: %s\n", what);
  std::abort();
}

void CheckNode(const kalvo::InpModel& m, kalvo::InpNodeRef r) {
  std::size_t size = r.kind == kalvo::InpNodeKind::kJunction    ? m.junctions.size()
                     : r.kind == kalvo::InpNodeKind::kReservoir ? m.reservoirs.size()
                                                                : m.tanks.size();
  if (r.index < 0 || static_cast<std::size_t>(r.index) >= size) Fault("a node reference out of range");
}

void CheckLink(const kalvo::InpModel& m, kalvo::InpLinkRef r) {
  if (r.index < 0 || static_cast<std::size_t>(r.index) >= m.LinkCount()) Fault("a link reference out of range");
  (void)m.Link(r);
}

template <class T>
void CheckIndex(int i, const std::vector<T>& v, bool optional) {
  if (optional && i == -1) return;
  if (i < 0 || static_cast<std::size_t>(i) >= v.size()) Fault("a pattern or curve reference out of range");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  kalvo::InpModel m;
  try {
    m = kalvo::ReadInp(text);
  } catch (const kalvo::InpReadError& e) {
    auto lines = static_cast<std::int32_t>(std::count(text.begin(), text.end(), '\n') + 1);
    if (e.line < 0 || e.line > lines) Fault("an error names a line the input does not have");
    return 0;
  }
  for (const auto& p : m.pipes) CheckNode(m, p.from), CheckNode(m, p.to);
  for (const auto& p : m.pumps) {
    CheckNode(m, p.from), CheckNode(m, p.to);
    CheckIndex(p.headCurve, m.curves, true);
    CheckIndex(p.speedPattern, m.patterns, true);
  }
  for (const auto& v : m.valves) {
    CheckNode(m, v.from), CheckNode(m, v.to);
    CheckIndex(v.lossCurve, m.curves, true);
  }
  for (const auto& r : m.reservoirs) CheckIndex(r.headPattern, m.patterns, true);
  for (const auto& t : m.tanks) CheckIndex(t.volumeCurve, m.curves, true);
  for (const auto& d : m.demands) {
    CheckIndex(d.junction, m.junctions, false);
    CheckIndex(d.pattern, m.patterns, true);
    (void)kalvo::PatternMultiplierAtStart(m, d.pattern);
  }
  for (const auto& p : m.patterns)
    if (p.multipliers.empty()) Fault("a pattern without multipliers");
  for (const auto& c : m.curves)
    if (c.points.empty()) Fault("a curve without points");
  for (const auto& c : m.controls) {
    CheckLink(m, c.link);
    if (c.type == kalvo::InpControlType::kLowLevel || c.type == kalvo::InpControlType::kHighLevel) CheckNode(m, c.node);
    (void)kalvo::ControlAtStart(m, c);
  }
  for (const auto& v : m.vertices) CheckLink(m, v.link);
  kalvo::Network net;
  std::vector<kalvo::InpWarning> warnings;
  try {
    kalvo::InpToNetwork(m, net, warnings);
  } catch (const kalvo::InpConvertError&) {
    return 0;
  }
  if (static_cast<std::size_t>(net.NumNodes) != m.NodeCount()) Fault("a node count that differs from the file's");
  // The kinds without a counter of their own (the curve pumps) counted by
  // their records.
  int uncounted = 0;
  for (int j = 1; j <= net.NumEquip; ++j) uncounted += kalvo::TypeCounter(net, net.Equip[j].EType) == nullptr;
  if (net.NumPipes + net.NumValves + net.NumPumps + net.NumInOut + uncounted != net.NumEquip)
    Fault("type counts that disagree");
  for (int j = 1; j <= net.NumEquip; ++j)
    if (net.Equip[j].EName.empty() || net.Equip[j].DnNode.empty()) Fault("an item without a name or a node");
  // The map: each placed node's position and every vertex, by name, as read.
  std::size_t placed = 0, bends = 0;
  auto place = [&](const kalvo::InpNode& n) {
    if (!n.hasCoordinates) return;
    ++placed;
    const auto at = net.Positions.node.find(n.id);
    if (at == net.Positions.node.end() || !(at->second == kalvo::MapPoint{n.x, n.y})) Fault("a position lost or moved");
  };
  std::for_each(m.junctions.begin(), m.junctions.end(), place);
  std::for_each(m.reservoirs.begin(), m.reservoirs.end(), place);
  std::for_each(m.tanks.begin(), m.tanks.end(), place);
  for (const auto& [name, points] : net.Positions.vertices) bends += points.size();
  if (net.Positions.node.size() != placed || bends != m.vertices.size()) Fault("positions that differ from the file's");
  // The kept lines: every one, and as the JSON network carries them.
  std::size_t kept = 0;
  for (const kalvo::KeptSection& k : net.Source.sections) kept += k.lines.size();
  // A pump's efficiency curve line the pump took is not kept.
  if (kept > m.rawLines.size() || kept + m.pumpEfficiencies.size() < m.rawLines.size()) Fault("kept lines lost");
  kalvo::Network back;
  try {
    kalvo::ReadNetworkJson(kalvo::NetworkJson(net), back);
  } catch (const kalvo::NetworkJsonError&) {
    Fault("a network read does not read back from its JSON");
  }
  if (back.Source.sections != net.Source.sections) Fault("kept sections that differ through the JSON network");
  return 0;
}
