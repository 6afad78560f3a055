// The equipment types: for each its code, its words, and what its data
// fields D1..D5 mean, their unit, their key in the results and the range the
// compiler accepts. Every place that names a type or a field reads it here.
#pragma once

#include <array>
#include <deque>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/network.h"
#include "core/units.h"

namespace kalvo {

// The values a field may hold in a network that compiles.
enum class FieldLimit {
  kNone,         // not checked: the solver's own, or unused by the type
  kFinite,       // any finite number
  kNotNegative,  // finite, 0 or above
  kPositive,     // finite, above 0
};

// A number field of the liquid or of a node: its words in messages, its key
// in a JSON network and the values a network that compiles holds.
struct RecordField {
  std::string_view words;
  std::string_view key;
  FieldLimit limit;
};
inline constexpr RecordField kDensityField{"DENSITY", "density_lb_ft3", FieldLimit::kPositive};
inline constexpr RecordField kViscosityField{"VISCOSITY", "viscosity_cp", FieldLimit::kPositive};
inline constexpr RecordField kElevationField{"ELEVATION", "elevation_ft", FieldLimit::kFinite};
inline constexpr RecordField kNetFlowField{"NET FLOW", "net_flow_gpm", FieldLimit::kFinite};

// One data field D1..D5 of a type.
struct EquipField {
  // Its words in messages ("DIAMETER"); in lower case in the data file's
  // damage messages. Empty for a field the type does not use.
  std::string_view words;
  // Its label on the detail screen.
  std::string_view label;
  // Its quantity and its meaning in the results: the key is the meaning
  // and the unit ("diameter" -> "diameter_in"). No meaning: the results
  // show the field in other terms or not at all.
  units::Quantity quantity = units::Quantity::kNone;
  std::string_view meaning;
  bool shown = false;  // written in the results as its quantity and meaning
  FieldLimit limit = FieldLimit::kNone;
  // A JSON network may leave it out: it is then 0.
  bool optional = false;
};

// Which law an item follows; kNone for a kind that fixes the pressure of
// its node instead. The solver gives each its functions. kFixedConduct is
// the law of a kind that brings its own Conduct, fixed for a run
// (Q^2 = Conduct x dP, as a valve's), through its FixedConductLaw;
// kLossCurve, a drop by its head loss curve (EquipRecord::LossCurve) either
// way, linear between its points.
enum class EquipLaw : std::uint8_t { kNone, kPipe, kValve, kPump, kFixedConduct, kLossCurve };

// The law of a kind of kFixedConduct: its Conduct (gpm^2/psi) from the
// record and the liquid, and the flow it starts from, which is also the
// flow below which its law is linearised.
struct FixedConductLaw {
  double (*conduct)(const EquipRecord& e, const LiquidRecord& liquid);
  double (*startFlow)(const EquipRecord& e);
};

// The symbol the drawing puts in the middle of an item's line.
enum class DrawSymbol : std::uint8_t { kNone, kPump, kValve };

// What a control valve holds when active: its downstream pressure (a
// pressure-reducing valve), its upstream pressure (pressure-sustaining), a
// pressure drop (pressure-breaking) or its flow (flow control). Its D1 is
// its diameter (in), D2 its setting, D3 its fully open loss coefficient.
enum class ControlKind : std::uint8_t { kNone, kPrv, kPsv, kPbv, kFcv };

struct EquipType {
  Int16 code;
  std::string_view word;   // "pipe", "inlet/outlet": the results, the drawing
  std::string_view caps;   // "PIPE", "IN/OUTLET": messages and report columns
  std::string_view title;  // "Pipe", "Inlet/Outlet": the screens
  std::array<EquipField, 5> fields;  // D1..D5
  EquipLaw law = EquipLaw::kNone;
  // Whether a .NET data file holds the kind, under its code. A kind it
  // cannot hold lives in JSON networks only.
  bool inDataFile = true;
  // Whether the listings show the pressure rise across the item (a pump)
  // rather than the drop (every other kind).
  bool showsRise = false;
  DrawSymbol symbol = DrawSymbol::kNone;
  // The network's counter of the kind's items, and its key in a JSON
  // network's type_counts.
  int Network::*counter = nullptr;
  std::string_view countKey{};
  // The kind's place among the groups the compiler gathers the items with a
  // law into (pumps first: their ends are numbered first); the kinds
  // without a law follow them.
  int group = 0;
  // The title of its results listing ("" for a kind the screens list apart).
  std::string_view listingTitle{};
  // kFixedConduct: the law.
  const FixedConductLaw* fixedConduct = nullptr;
  // A kFixedConduct kind the INP export writes as an EPANET throttle control
  // valve of its D1 diameter (in) whose loss coefficient gives its Conduct;
  // another such kind has no EPANET link.
  bool inpThrottle = false;
  // A control valve: what it holds, its EPANET type word and the letter the
  // drawing marks its symbol with.
  ControlKind control = ControlKind::kNone;
  std::string_view inpWord{};
  char letter = 0;
  // A pump's law that closes for the run where the head across it is above
  // its shut-off head (its flow would reverse), and opens again where its
  // rise would drive flow forward: a check valve's rules.
  bool shutsAtShutoff = false;
};

namespace equipment_types_detail {
using units::Quantity;
using enum FieldLimit;
}  // namespace equipment_types_detail

// The kinds a data file holds, in code order: kPipe, kValve, kPump, kInOut;
// the screens offer these. EquipKinds() holds them and any kind added.
inline constexpr std::array<EquipType, 4> kEquipTypes = [] {
  using namespace equipment_types_detail;
  return std::array<EquipType, 4>{{
      {kPipe, "pipe", "PIPE", "Pipe",
       {{{"DIAMETER", "Inside Diameter [in]", Quantity::kDiameter, "diameter", true, kPositive},
         {"LENGTH", "Length [equiv. lin. ft.]", Quantity::kLength, "length", true, kNotNegative},
         // Stored as the absolute roughness in ft per inch of diameter; the
         // results show the absolute and the relative roughness.
         {"ROUGHNESS", "Absolute Roughness [ft]", Quantity::kNone, "", false, kNotNegative},
         // D4 and D5 hold the solver's powers of the diameter.
         {},
         {}}},
       EquipLaw::kPipe, true, false, DrawSymbol::kNone, &Network::NumPipes, "pipes", 2, " [ PIPING RESULTS ] "},
      {kValve, "valve", "VALVE", "Valve",
       {{{"CV", "Valve Cv", Quantity::kValveCoefficient, "", true, kPositive}, {}, {}, {}, {}}},
       EquipLaw::kValve, true, false, DrawSymbol::kValve, &Network::NumValves, "valves", 3, " [ VALVE RESULTS ] "},
      // The curve's pressures are rises across the pump, as the law uses
      // them; the screens keep their words.
      {kPump, "pump", "PUMP", "Pump",
       {{{"BLOCK PRESSURE", "Block Pressure [psia]", Quantity::kPressureDiff, "shutoff_rise", true, kFinite},
         {"PRESSURE AT 50%", "Press. at 50% rated flow", Quantity::kPressureDiff, "rise_50", true, kFinite},
         {"PRESSURE AT 100%", "Press. at 100% rated flow", Quantity::kPressureDiff, "rise_100", true, kFinite},
         {"PRESSURE AT 150%", "Press. at 150% rated flow", Quantity::kPressureDiff, "rise_150", true, kFinite},
         {"RATED FLOW", "Rated Flow [gpm]", Quantity::kFlow, "rated_flow", true, kPositive}}},
       EquipLaw::kPump, true, true, DrawSymbol::kPump, &Network::NumPumps, "pumps", 1, " [ PUMP RESULTS ] "},
      {kInOut, "inlet/outlet", "IN/OUTLET", "Inlet/Outlet",
       {{{"PRESSURE", "Pressure [psig]", Quantity::kGaugePressure, "pressure", true, kFinite}, {}, {}, {}, {}}},
       EquipLaw::kNone, true, false, DrawSymbol::kNone, &Network::NumInOut, "inlet_outlets"},
  }};
}();

// The kinds only a JSON network holds, after the data file's, in code order.
// A throttle control valve: a loss coefficient k on the velocity head of its
// bore, a fixed Conduct; its code is clear of the data file's and of any
// kind added after it.
inline constexpr Int16 kTcv = 10;
// The control valves, each holding its setting when it can.
inline constexpr Int16 kPrv = 11, kPsv = 12, kPbv = 13, kFcv = 14;
// A general purpose valve: its D1 diameter (in), its loss by its curve.
inline constexpr Int16 kGpv = 15;


// The control kind of type code (kNone for any other kind).
ControlKind ControlOf(Int16 code);
inline bool IsControlValve(Int16 code) { return ControlOf(code) != ControlKind::kNone; }
// The loss coefficient a fully open control valve takes when its own is
// less: under .01 psi up to 12 ft/s, where a loss of none would put no bound
// on its law, and a law steeper still would leave its flow near none to
// the rounding of its end pressures.
inline constexpr double kLeastOpenK = 0.01;

// A pump by its head curve (or its constant power), its data all beyond
// D1..D5 (EquipRecord::Pump); a pump's law, at shut-off closed for the run.
inline constexpr Int16 kCurvePump = 20;
const std::array<EquipType, 7>& JsonOnlyKinds();

// Whether items of type code follow a pump's law (a rise at no flow in
// series with a resistance).
inline bool PumpLaw(Int16 code);

// The keys a JSON network used to give fields whose key has changed, still
// read: a pump's curve, once named as absolute pressures, is a rise.
struct FormerKey {
  Int16 code;
  int d;  // the field, 1..5
  std::string_view meaning;
  units::Quantity quantity;
};
inline constexpr FormerKey kFormerKeys[] = {
    {kPump, 1, "block_pressure", units::Quantity::kAbsPressure},
    {kPump, 2, "pressure_50", units::Quantity::kAbsPressure},
    {kPump, 3, "pressure_100", units::Quantity::kAbsPressure},
    {kPump, 4, "pressure_150", units::Quantity::kAbsPressure},
};
// The former key of type code's D<d>, or null.
constexpr const FormerKey* FindFormerKey(Int16 code, int d) {
  for (const FormerKey& k : kFormerKeys) {
    if (k.code == code && k.d == d) return &k;
  }
  return nullptr;
}

// Every kind: those of kEquipTypes, then those added, in the order added.
const std::deque<EquipType>& EquipKinds();
// Adds a kind (a code no kind has yet, above kInOut) and returns it; the
// kinds are read by every part, so a kind is added before any network
// that uses it is read.
const EquipType& AddEquipKind(const EquipType& kind);

// The kind of a code, or null for kNoType and any code no kind has.
const EquipType* FindEquipType(Int16 code);

// The kinds with a law in the compiler's grouping order.
std::vector<const EquipType*> GroupOrder();

// Whether items of type code have a law (and so a status); false for an
// inlet/outlet and a code no type has.
inline bool HasLaw(Int16 code) {
  const EquipType* t = FindEquipType(code);
  return t && t->law != EquipLaw::kNone;
}

inline bool PumpLaw(Int16 code) {
  const EquipType* t = FindEquipType(code);
  return t && t->law == EquipLaw::kPump;
}

// The pressure difference the listings show for an item of type code from
// its up and down pressures: minus(down, up), the rise, for a kind that
// shows a rise, else minus(up, down), the drop. minus takes the values as
// the listing has them (rounded as shown, or not).
template <typename Minus>
double ListedDifference(Int16 code, double up, double down, Minus minus) {
  const EquipType* t = FindEquipType(code);
  return t && t->showsRise ? minus(down, up) : minus(up, down);
}
inline double ListedDifference(Int16 code, double up, double down) {
  return ListedDifference(code, up, down, [](double a, double b) { return a - b; });
}

// "a pipe", "an inlet/outlet"; "a record of no type" for any other code.
inline std::string KindWithArticle(Int16 code) {
  const EquipType* t = FindEquipType(code);
  if (t == nullptr) return "a record of no type";
  // A word of no vowel is spoken letter by letter: "an fcv", "a prv".
  const bool letters = t->word.find_first_of("aeiou") == std::string_view::npos;
  const bool vowel = std::string_view(letters ? "aefhilmnorsx" : "aeiou").find(t->word.front()) != std::string_view::npos;
  return (vowel ? "an " : "a ") + std::string(t->word);
}

// The field words of type code's D<d> (1..5), or "" when it has none.
inline std::string_view FieldWords(Int16 code, int d) {
  const EquipType* t = FindEquipType(code);
  return t && d >= 1 && d <= 5 ? t->fields[static_cast<std::size_t>(d - 1)].words : std::string_view();
}

// The type's word ("pipe"), or otherwise for a code no type has.
inline std::string_view TypeWord(Int16 code, std::string_view otherwise) {
  const EquipType* t = FindEquipType(code);
  return t ? t->word : otherwise;
}

// The type's capitals and a blank ("PIPE "), or otherwise.
inline std::string TypeCapsBlank(Int16 code, std::string_view otherwise) {
  const EquipType* t = FindEquipType(code);
  return t ? std::string(t->caps) + ' ' : std::string(otherwise);
}

// "AT PIPE PA": the equipment by type and name, the name in full.
inline std::string EquipmentWhereText(const Network& net, int j) {
  return "AT " + TypeCapsBlank(net.Equip[j].EType, "EQUIPMENT ") + net.Equip[j].EName;
}

// What is wrong with a value for its limit.
enum class ValueFault {
  kNone,
  kZero,
  kNegative,
  kNotFinite,
};
ValueFault FaultOf(double value, FieldLimit limit);
// The words that follow a field's in a message: " IS 0", " IS NEGATIVE",
// " IS NOT A NUMBER"; "" for kNone.
std::string_view FaultWords(ValueFault fault);
// A field's words and its fault's: "DIAMETER IS 0".
inline std::string FaultText(std::string_view field, ValueFault fault) {
  return std::string(field) + std::string(FaultWords(fault));
}

// The fields of record e that its type checks, D1 first, with their values;
// f(field, value) for each until f returns false. False when f did.
template <typename F>
bool ForEachCheckedField(const EquipRecord& e, F f) {
  const EquipType* t = FindEquipType(e.EType);
  if (!t) return true;
  const double values[] = {e.D1, e.D2, e.D3, e.D4, e.D5};
  for (std::size_t d = 0; d < 5; ++d) {
    if (t->fields[d].limit == FieldLimit::kNone) continue;
    if (!f(t->fields[d], values[d])) return false;
  }
  return true;
}

}  // namespace kalvo
