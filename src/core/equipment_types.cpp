/*
 * Keeps the table of equipment kinds and answers lookups by type code. The first lookup builds one
 * registry from the data file's kinds and then the JSON-only ones, and AddEquipKind may extend it
 * later. Lookups return pointers into that registry, so its elements must never move or be
 * removed. A kind carries its field limits, which FaultOf applies to a value and FaultWords puts
 * into words, and, where its conduct is fixed, a pointer to the law functions defined here.
 */
#include "core/equipment_types.h"

#include "core/flow_formulas.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <string>

namespace kalvo {

namespace {

// A throttle control valve: Q^2 = Conduct dP with dP the drop of k velocity
// heads in its bore; it starts at a pipe's start flow of its size.
double TcvConduct(const EquipRecord& e, const LiquidRecord& liquid) {
  // MinorLossCoefficient gives m in dP = m Q^2, so Conduct is its reciprocal. D2 is k and D1 the
  // bore; both are limited to positive values, which keeps the division finite.
  return 1 / law::MinorLossCoefficient(e.D2, e.D1, liquid.Density);
}
double TcvStartFlow(const EquipRecord& e) { return law::PipeStartFlow(e.D1); }
constexpr FixedConductLaw kTcvLaw{TcvConduct, TcvStartFlow};

// A control valve fully open: its D3 velocity heads (kLeastOpenK at least)
// in its D1 bore.
double OpenValveConduct(const EquipRecord& e, const LiquidRecord& liquid) {
  // D3 may be left out and is then 0, which would leave nothing to divide by. With the floor, 0
  // and 0.005 both count as 0.01, while 2.5 is used as it stands.
  return 1 / law::MinorLossCoefficient(e.D3 > kLeastOpenK ? e.D3 : kLeastOpenK, e.D1, liquid.Density);
}
// The throttle valve's start flow serves here too, because it reads only D1, the bore in both
// layouts.
constexpr FixedConductLaw kOpenValveLaw{OpenValveConduct, TcvStartFlow};

// The kinds (the data file's, then the JSON network's own), and each by its
// code (0..255, the codes a kind may have).
struct Registry {
  // A deque, because appending to it leaves references to its elements valid; with a vector,
  // growth would leave byCode dangling.
  std::deque<EquipType> kinds{kEquipTypes.begin(), kEquipTypes.end()};
  // Entries for codes without a kind stay null, which is what FindEquipType returns for them.
  std::array<const EquipType*, 256> byCode{};
  Registry() {
    kinds.insert(kinds.end(), JsonOnlyKinds().begin(), JsonOnlyKinds().end());
    for (const EquipType& t : kinds) byCode[static_cast<std::size_t>(t.code)] = &t;
  }
};

// Built on first use, so other static initialisers can look kinds up without depending on the
// order in which source files are initialised.
Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

std::deque<EquipType>& Kinds() { return TheRegistry().kinds; }

}  // namespace

const std::array<EquipType, 7>& JsonOnlyKinds() {
  // Each kind is filled in after its positional fields. Members not set keep their defaults, so
  // inDataFile has to be turned off for each one and counter stays null.
  static const std::array<EquipType, 7> kinds = [] {
    using units::Quantity;
    EquipType tcv{kTcv, "tcv", "TCV", "Throttle Control Valve",
                  {{{"DIAMETER", "Diameter [in]", Quantity::kDiameter, "diameter", true, FieldLimit::kPositive},
                    {"LOSS COEFFICIENT", "Loss coefficient k", Quantity::kNone, "k", true, FieldLimit::kPositive},
                    {},
                    {},
                    {}}},
                  EquipLaw::kFixedConduct};
    tcv.inDataFile = false;
    tcv.symbol = DrawSymbol::kValve;
    tcv.group = 4;
    tcv.listingTitle = " [ THROTTLE CONTROL VALVE RESULTS ] ";
    tcv.fixedConduct = &kTcvLaw;
    tcv.inpThrottle = true;
    EquipType curvePump{kCurvePump, "curve_pump", "CURVE PUMP", "Curve Pump", {}, EquipLaw::kPump};
    curvePump.inDataFile = false;
    curvePump.showsRise = true;
    curvePump.symbol = DrawSymbol::kPump;
    curvePump.group = 1;
    curvePump.shutsAtShutoff = true;  // with the pumps: their ends are numbered first
    curvePump.listingTitle = " [ CURVE PUMP RESULTS ] ";
    // The four control valves differ only in what they hold and in their D2 setting. All share the
    // bore in D1, an optional open loss coefficient in D3 and the conduct of a fully open valve;
    // the control member tells which quantity is held.
    auto control = [](Int16 code, const char* word, const char* caps, const char* title, ControlKind kind,
                      EquipField setting, const char* listing, char letter) {
      EquipType t{code, word, caps, title,
                  {{{"DIAMETER", "Diameter [in]", Quantity::kDiameter, "diameter", true, FieldLimit::kPositive},
                    setting,
                    {"OPEN LOSS COEFFICIENT", "Open loss coefficient k", Quantity::kNone, "open_k", true,
                     FieldLimit::kNotNegative, true},
                    {},
                    {}}},
                  EquipLaw::kFixedConduct};
      t.inDataFile = false;
      t.symbol = DrawSymbol::kValve;
      t.group = 4;
      t.listingTitle = listing;
      t.fixedConduct = &kOpenValveLaw;
      t.control = kind;
      t.inpWord = caps;
      t.letter = letter;
      return t;
    };
    // Only the diameter is a checked field. The loss comes from the record's curve, so
    // fixedConduct stays null.
    EquipType gpv{kGpv, "gpv", "GPV", "General Purpose Valve",
                  {{{"DIAMETER", "Diameter [in]", Quantity::kDiameter, "diameter", true, FieldLimit::kPositive},
                    {},
                    {},
                    {},
                    {}}},
                  EquipLaw::kLossCurve};
    gpv.inDataFile = false;
    gpv.symbol = DrawSymbol::kValve;
    gpv.group = 4;
    gpv.listingTitle = " [ GENERAL PURPOSE VALVE RESULTS ] ";
    gpv.inpWord = "GPV";
    gpv.letter = 'G';
    // A gauge pressure may lie below the atmosphere, so a setting of -5 psig passes; the drop and
    // flow settings further down must not be negative.
    const EquipField pressure{"PRESSURE SETTING", "Setting [psig]", Quantity::kGaugePressure, "setting", true, FieldLimit::kFinite};
    return std::array<EquipType, 7>{
        tcv,
        control(kPrv, "prv", "PRV", "Pressure Reducing Valve", ControlKind::kPrv, pressure,
                " [ PRESSURE REDUCING VALVE RESULTS ] ", 'R'),
        control(kPsv, "psv", "PSV", "Pressure Sustaining Valve", ControlKind::kPsv, pressure,
                " [ PRESSURE SUSTAINING VALVE RESULTS ] ", 'S'),
        control(kPbv, "pbv", "PBV", "Pressure Breaker Valve", ControlKind::kPbv,
                {"DROP SETTING", "Setting [psi]", Quantity::kPressureDiff, "setting", true, FieldLimit::kNotNegative},
                " [ PRESSURE BREAKER VALVE RESULTS ] ", 'B'),
        control(kFcv, "fcv", "FCV", "Flow Control Valve", ControlKind::kFcv,
                {"FLOW SETTING", "Setting [gpm]", Quantity::kFlow, "setting", true, FieldLimit::kNotNegative},
                " [ FLOW CONTROL VALVE RESULTS ] ", 'F'),
        gpv, curvePump};
  }();
  return kinds;
}

const std::deque<EquipType>& EquipKinds() { return Kinds(); }

// An unknown code counts as no control valve, so callers need not check it first.
ControlKind ControlOf(Int16 code) {
  const EquipType* t = FindEquipType(code);
  return t ? t->control : ControlKind::kNone;
}

const EquipType& AddEquipKind(const EquipType& kind) {
  // The solver keeps a record's kind in a byte.
  if (kind.code <= kInOut || kind.code > 255 || FindEquipType(kind.code) != nullptr) {
    throw std::invalid_argument("a kind of code " + std::to_string(kind.code) + " cannot be added");
  }
  // The index must point at the stored copy, not at the caller's kind, which may be gone after the
  // call.
  const EquipType& added = Kinds().emplace_back(kind);
  TheRegistry().byCode[static_cast<std::size_t>(added.code)] = &added;
  return added;
}

const EquipType* FindEquipType(Int16 code) {
  // The range test comes first because a negative code, cast to an unsigned index, would land far
  // outside the array.
  return code < 0 || code > 255 ? nullptr : TheRegistry().byCode[static_cast<std::size_t>(code)];
}

// Kinds without a law, such as the inlet/outlet, are left out. The pointers refer to the
// registry's own elements, so sorting moves only the pointers.
std::vector<const EquipType*> GroupOrder() {
  std::vector<const EquipType*> order;
  for (const EquipType& t : Kinds()) {
    if (t.law != EquipLaw::kNone) order.push_back(&t);
  }
  // The stable sort keeps registry order within a group: pump and curve pump share group 1 and
  // stay in that order, ahead of pipe (2) and valve (3).
  std::stable_sort(order.begin(), order.end(), [](const EquipType* a, const EquipType* b) { return a->group < b->group; });
  return order;
}

// With limit kPositive, 0 gives kZero and -1 gives kNegative; with kNotNegative, 0 passes. With
// kNone even a NaN passes.
ValueFault FaultOf(double value, FieldLimit limit) {
  if (limit == FieldLimit::kNone) return ValueFault::kNone;
  // Tested before the sign, so minus infinity is reported as not finite rather than negative, and
  // a NaN cannot slip through the comparisons below, which are false for it.
  if (!std::isfinite(value)) return ValueFault::kNotFinite;
  if (limit == FieldLimit::kFinite) return ValueFault::kNone;
  return value < 0                                    ? ValueFault::kNegative
         : value == 0 && limit == FieldLimit::kPositive ? ValueFault::kZero
                                                        : ValueFault::kNone;
}

// The words begin with a blank because FaultText appends them directly to the field's name.
std::string_view FaultWords(ValueFault fault) {
  switch (fault) {
    case ValueFault::kZero: return " IS 0";
    case ValueFault::kNegative: return " IS NEGATIVE";
    case ValueFault::kNotFinite: return " IS NOT A NUMBER";
    case ValueFault::kNone: break;
  }
  return "";
}

}  // namespace kalvo
