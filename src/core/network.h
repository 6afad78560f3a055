// The one in-memory network model: liquid, nodes, equipment, the compiled
// model and the solution tables. Records occupy slots 1..count and slot 0 is
// never used. Every table has at least 101 slots (0..100), the most the
// screens fill, and grows with its count when a network is loaded or
// compiled: the counts are ordinary integers, bounded only by memory.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include <array>
#include <cstdint>

#include "core/positions.h"
#include "core/pump_curves.h"
#include "core/source_file.h"
#include "core/types.h"

namespace kalvo {

constexpr int kSlots = 101;          // the least slots of a table: indices 0..100
constexpr int kMaxRecords = 100;     // the most records per table the screens hold
constexpr int kNodeItemSlots = 601;  // the least NodeItems: 0..600

// Equipment type codes.
enum : Int16 { kNoType = 0, kPipe = 1, kValve = 2, kPump = 3, kInOut = 4 };

template <typename T>
using Table = std::vector<T>;

// A table of kSlots default values.
template <typename T>
Table<T> NewTable() {
  return Table<T>(kSlots);
}

// The liquid record.
struct LiquidRecord {
  std::string LiquidName;
  double Density = 0;
  double Viscosity = 0;  // centipoise as stored
  Int16 LiquidEntered = 0;
  // Its vapour pressure (psia; JSON networks only), for the pumps' NPSH
  // available; 0 where not given.
  double VaporPsia = 0;
  bool operator==(const LiquidRecord&) const = default;
};

// A node record: the node's name, its elevation (ft) and the liquid
// withdrawn there (gpm, negative where it is supplied).
struct NodeRecord {
  std::string NodeName;
  double NodeElev = 0;
  double NetFlow = 0;
  // A nozzle or sprinkler (JSON networks only): beside NetFlow it lets out
  // EmitterK p^EmitterExp gpm at its gauge pressure p (psig), none at or
  // below 0 psig.
  double EmitterK = 0, EmitterExp = 0.5;
  bool operator==(const NodeRecord&) const = default;
};

// The status of an item with a law. A closed item carries no flow and
// stands outside the node equations. A control valve (prv, psv, pbv, fcv)
// whose status is not fixed is kOpen, and the run decides its state
// (ItemState::Valve); kHeldOpen is one fixed open whatever its setting.
enum class ItemStatus : std::uint8_t { kOpen, kClosed, kHeldOpen };
// "open", "closed": the JSON network and the results.
constexpr const char* StatusWord(ItemStatus s) { return s == ItemStatus::kClosed ? "closed" : "open"; }

// A pipe's law by name, as the JSON network and the results give it.
inline constexpr PipeLaw kPipeLaws[] = {PipeLaw::kKalvo, PipeLaw::kDarcyWeisbach, PipeLaw::kHazenWilliams,
                                        PipeLaw::kChezyManning};
constexpr const char* PipeLawWord(PipeLaw l) {
  switch (l) {
    case PipeLaw::kDarcyWeisbach: return "darcy-weisbach";
    case PipeLaw::kHazenWilliams: return "hazen-williams";
    case PipeLaw::kChezyManning: return "chezy-manning";
    default: return "kalvo";
  }
}
// The key of a law's coefficient (LawCoef), or null where the law has none.
constexpr const char* PipeLawCoefKey(PipeLaw l) {
  return l == PipeLaw::kHazenWilliams ? "hw_c" : l == PipeLaw::kChezyManning ? "manning_n" : nullptr;
}

// The state a run finds a control valve in: open (its fully open loss),
// closed (no flow) or active (holding its setting); and why, as the results
// give it.
enum class ValveState : std::uint8_t { kOpen, kActive, kClosed };
constexpr const char* ValveStateWord(ValveState s) {
  return s == ValveState::kActive ? "active" : s == ValveState::kClosed ? "closed" : "open";
}
enum class ValveWhy : std::uint8_t {
  kFixed,                 // its status is fixed
  kSetting,               // active: holding its setting
  kUpstreamBelowSetting,  // prv open: the upstream pressure cannot reach the setting
  kDownstreamAboveSetting,  // psv open: the downstream pressure stands above the setting
  kReverseFlow,           // closed against reverse flow
  kSettingUnreachable,    // fcv open: the pressure difference cannot carry the setting
  kOpenLossAboveSetting,  // pbv open: fully open it loses more than its setting
};
constexpr const char* ValveWhyText(ValveWhy w) {
  switch (w) {
    case ValveWhy::kFixed: return "fixed status";
    case ValveWhy::kSetting: return "holding its setting";
    case ValveWhy::kUpstreamBelowSetting: return "upstream pressure below setting";
    case ValveWhy::kDownstreamAboveSetting: return "downstream pressure above setting";
    case ValveWhy::kReverseFlow: return "reverse flow";
    case ValveWhy::kSettingUnreachable: return "pressure difference cannot carry the setting";
    case ValveWhy::kOpenLossAboveSetting: return "open loss above setting";
  }
  return "";
}

// The kinds of fitting a pipe may count (core/fittings.h).
inline constexpr int kFittingKinds = 13;

// How an inlet/outlet's fixed pressure is given (EquipRecord::Fixed).
enum class FixedBy : std::uint8_t { kPressure, kLevel, kHead };

// A tank at a limit of its level (EquipRecord::Limit): full, no item may
// carry flow into its node; empty, none out of it.
enum class TankLimit : std::uint8_t { kNone, kFull, kEmpty };

// An equipment record: the nine fields a data file stores per item, then
// what only a JSON network holds. D1..D5 mean what the type makes of them,
// as entered: a run keeps a pipe's working D4 and D5 in its item state, and
// only the screens copy them into the record (StoreWorkingValues).
struct EquipRecord {
  std::string EName;
  Int16 EType = kNoType;
  std::string UpNode, DnNode;
  double D1 = 0, D2 = 0, D3 = 0, D4 = 0, D5 = 0;
  ItemStatus Status = ItemStatus::kOpen;
  // A pipe's minor losses: the sum of K given on its velocity head, and the
  // count of each fitting (kFittings' order).
  double MinorLossK = 0;
  std::array<int, kFittingKinds> Fittings{};
  // Flow only forward (up to down): with none, the item closes for the run.
  bool CheckValve = false;
  // A pipe's friction law and, for Hazen-Williams and Chezy-Manning, its
  // coefficient (C, n); KALVO's own law and 0 for every other record.
  PipeLaw Law = PipeLaw::kKalvo;
  double LawCoef = 0;
  // How an inlet/outlet's pressure was given: as D1 itself (psig), or as a
  // tank's level above its node (ft) with the pressure on the surface
  // (psig), or as a reservoir's surface head (ft). D1 holds the gauge
  // pressure either gives (FixedPressurePsig); these keep what was given.
  FixedBy Fixed = FixedBy::kPressure;
  double FixedFt = 0, SurfacePsig = 0;
  // An inlet/outlet that is a tank full or empty: the items at its node
  // take flow only out of it (full) or only into it (empty).
  TankLimit Limit = TankLimit::kNone;
  // A pump's curves, speed, efficiency and NPSH required.
  Boxed<PumpData> Pump{};
  // A general purpose valve's head loss curve (gpm, ft).
  Boxed<Curve> LossCurve{};
  bool operator==(const EquipRecord&) const = default;
};

// What the compiler builds: the compiled node names by number (solved nodes
// 1..NumUnknown, inlet/outlet nodes after them), the end node numbers of
// every item, and each solved node's item list.
struct CompiledModel {
  int NumFlowItems = 0, NumCompNodes = 0, NumUnknown = 0;
  Table<std::string> NodeTab = NewTable<std::string>();  // by compiled node
  Table<int> ItemCount = NewTable<int>();                 // by compiled node
  Table<int> UpNodeNo = NewTable<int>(), DnNodeNo = NewTable<int>();  // by record
  Table<int> NodeItems = Table<int>(kNodeItemSlots);
  std::vector<std::array<int, 2>> SortStack = std::vector<std::array<int, 2>>(kSlots);
};

// The flow law state of one item: its flow and the coefficients that the
// node equations are built from. WorkD4 and WorkD5 are a pipe's D4 and D5 as
// the run sets them (d^5 / (0.000286 L rho) and 98.8 d mu / rho), 0 for the
// other kinds.
struct ItemState {
  double Flow = 0, Conduct = 0, LinCoef = 0, CoefA = 0, CoefB = 0, CoefC = 0;
  double WorkD4 = 0, WorkD5 = 0;
  // A pump's law as the run sets it: the rise at no flow (psi, at its
  // speed), the flow below which its law is held at its value there (gpm),
  // and how fast its rise falls with the flow at the present flow
  // (psi/gpm, -dRise/dQ), for Newton's step.
  double Rise = 0, LowFlow = 0, Fall = 0;
  // A check valve the run has closed: no forward flow. Its law stays worked
  // out; it carries none and holds its two ends apart. A curve pump that
  // cannot deliver the head across it is shut the same way.
  bool Shut = false;
  // The way a check valve's rules let the item carry flow (set at the start
  // of a run): 0 none of them, 1 forward only (a check valve, a curve pump),
  // -1 backward only, 2 neither (shut for the run). A tank at a limit at
  // either end gives an item the way out of a full tank or into an empty
  // one, with any way of its own.
  std::int8_t Way = 0;
  bool ByTank = false;  // the way is a tank's
  // A control valve's state in the run and why (Shut when closed); the
  // others stay open.
  ValveState Valve = ValveState::kOpen;
  ValveWhy Why = ValveWhy::kFixed;
  bool operator==(const ItemState&) const = default;
};

// The solution by compiled node and the figures of the run.
struct SolutionState {
  Table<double> NodePress = NewTable<double>(), FlowErr = NewTable<double>(), Rhs = NewTable<double>();
  Int16 Singular = 0;
  double PsiPerFt = 0, DatumElev = 0;
  // The drop below which every flow law is linear, in psi: a few rounding
  // units of the network's largest pressure (set at the start of a run; 0
  // before the first).
  double LawFloorDrop = 0;
  double MaxErr = 0;
  int MaxErrNode = 0;
  int IterCount = 0;
};

// How the nodes' demands are met: in full at any pressure, or (pressure
// driven) each demand (a NetFlow above 0) in full at RequiredPsig and above,
// none at MinimumPsig and below, and between as the fraction of the way
// from one to the other raised to Exponent.
struct DemandModel {
  bool PressureDriven = false;
  double MinimumPsig = 0, RequiredPsig = 0, Exponent = 0.5;
  bool operator==(const DemandModel&) const = default;
};

struct Network {
  LiquidRecord Liquid;
  DemandModel Demand;

  int NumNodes = 0;
  Table<NodeRecord> Node = NewTable<NodeRecord>();

  int NumEquip = 0;
  Table<EquipRecord> Equip = NewTable<EquipRecord>();

  // Type counters.
  int NumPipes = 0, NumValves = 0, NumPumps = 0, NumInOut = 0;

  Int16 NotCompiled = 1;

  CompiledModel Comp;
  Table<ItemState> Item = NewTable<ItemState>();  // by equipment record
  SolutionState Sol;

  NetworkPositions Positions;  // the engineer's map, where a network file gives one
  SourceFile Source;           // the INP file's own units and kept sections, where read from one
};

// The size a table needs for count records: slots 0..count, and never
// fewer than kSlots.
inline std::size_t SlotsFor(long long count) {
  return static_cast<std::size_t>(std::max<long long>(count + 1, kSlots));
}

// Grows the record tables (nodes; equipment and its item states and end
// numbers) to hold numNodes and numEquip records. Never shrinks a table.
void SizeRecordTables(Network& net, int numNodes, int numEquip);
// Grows the tables by compiled node (names, item counts, the solution) to
// hold numCompNodes nodes, and NodeItems to hold entries entries.
void SizeNodeTables(Network& net, int numCompNodes, int entries);

// A count as far as a table reaches: 0..size-1. Counts outside that come from
// no screen and no load; code that walks a table by its count goes no
// further.
template <typename T>
int RecordCount(int count, const Table<T>& table) {
  const int last = static_cast<int>(table.size()) - 1;
  return count < 0 ? 0 : count > last ? last : count;
}
inline int EquipCount(const Network& net) { return RecordCount(net.NumEquip, net.Equip); }
inline int NodeCount(const Network& net) { return RecordCount(net.NumNodes, net.Node); }
inline int CompNodeCount(const Network& net) { return RecordCount(net.Comp.NumCompNodes, net.Comp.NodeTab); }

// True when n indexes a slot of the tables by compiled node (0, the unused
// one, included) and of the node records.
inline bool IsNodeSlot(const Network& net, int n) {
  return n >= 0 && static_cast<std::size_t>(n) < net.Comp.NodeTab.size() &&
         static_cast<std::size_t>(n) < net.Sol.NodePress.size() && static_cast<std::size_t>(n) < net.Node.size();
}
// True when j indexes a slot of the equipment tables.
inline bool IsEquipSlot(const Network& net, int j) {
  return j >= 0 && static_cast<std::size_t>(j) < net.Equip.size() && static_cast<std::size_t>(j) < net.Item.size() &&
         static_cast<std::size_t>(j) < net.Comp.UpNodeNo.size();
}

// Whether item j carries no flow in the solution: closed, or a check valve
// the run closed.
inline bool ClosedInSolution(const Network& net, int j) {
  return net.Equip[j].Status == ItemStatus::kClosed || net.Item[j].Shut;
}

// n when it is a node slot, else the unused slot 0.
inline int SlotOrZero(const Network& net, int n) { return IsNodeSlot(net, n) ? n : 0; }

// The name of compiled node n, or "" when n is no slot.
inline std::string CompNodeName(const Network& net, int n) {
  return IsNodeSlot(net, n) ? net.Comp.NodeTab[n] : std::string();
}

// Gauge pressure shown for compiled node n (psig).
inline double NodeGaugePressure(const Network& net, int n) {
  return net.Sol.NodePress[n] - net.Sol.PsiPerFt * (net.Node[n].NodeElev - net.Sol.DatumElev);
}

}  // namespace kalvo
