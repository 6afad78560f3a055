// An EPANET input file (INP text) as plain data: every section that shapes
// the steady state at time 0 as typed records, the sections about water
// quality, energy, reporting and later times as their lines, so that nothing
// the file says is lost. Read by exchange/inp_reader; held in the
// product's network by exchange/inp_network, so that the model can stay a
// picture of the file while the kinds of equipment grow.
//
// Values are in the file's own units (its flow unit, ft or m, in or mm,
// psi, m or the pressure unit [OPTIONS] names); nothing is converted here.
// Node and link IDs are separate name spaces: a node and a link may share an
// ID. IDs are compared as bytes, case and all, as the reference solver does.
#pragma once

#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/source_file.h"

namespace kalvo {

// The sections, in the reference solver's order of its keyword table.
enum class InpSection : std::uint8_t {
  kTitle,
  kJunctions,
  kReservoirs,
  kTanks,
  kPipes,
  kPumps,
  kValves,
  kControls,
  kRules,
  kDemands,
  kSources,
  kEmitters,
  kPatterns,
  kCurves,
  kQuality,
  kStatus,
  kRoughness,
  kEnergy,
  kReactions,
  kMixing,
  kReport,
  kTimes,
  kOptions,
  kCoordinates,
  kVertices,
  kLabels,
  kBackdrop,
  kTags,
  kLeakage,
  kEnd,
};
inline constexpr std::string_view kInpSectionNames[] = {
    "[TITLE]",     "[JUNCTIONS]", "[RESERVOIRS]", "[TANKS]",    "[PIPES]",    "[PUMPS]",  "[VALVES]",  "[CONTROLS]",
    "[RULES]",     "[DEMANDS]",   "[SOURCES]",    "[EMITTERS]", "[PATTERNS]", "[CURVES]", "[QUALITY]", "[STATUS]",
    "[ROUGHNESS]", "[ENERGY]",    "[REACTIONS]",  "[MIXING]",   "[REPORT]",   "[TIMES]",  "[OPTIONS]", "[COORDINATES]",
    "[VERTICES]",  "[LABELS]",    "[BACKDROP]",   "[TAGS]",     "[LEAKAGE]",  "[END]",
};
constexpr std::string_view InpSectionName(InpSection s) { return kInpSectionNames[static_cast<int>(s)]; }

// The eleven flow units (the reference solver's order); the first five are US
// customary files (ft, in, psi), the others SI (m, mm, m of head).
enum class InpFlowUnits : std::uint8_t { kCfs, kGpm, kMgd, kImgd, kAfd, kLps, kLpm, kMld, kCmh, kCmd, kCms };
inline constexpr std::string_view kInpFlowUnitWords[] = {"CFS", "GPM", "MGD", "IMGD", "AFD", "LPS",
                                                         "LPM", "MLD", "CMH", "CMD",  "CMS"};
constexpr bool IsSiFlowUnits(InpFlowUnits u) { return u >= InpFlowUnits::kLps; }
// The flow unit of a word as the file's [OPTIONS] gives it after reading
// (upper case); none for another word.
inline std::optional<InpFlowUnits> InpFlowUnitsNamed(std::string_view word) {
  for (std::size_t u = 0; u < std::size(kInpFlowUnitWords); ++u) {
    if (word == kInpFlowUnitWords[u]) return static_cast<InpFlowUnits>(u);
  }
  return std::nullopt;
}
// What a network keeps of a file in these units: its word and its system.
inline SourceFile SourceUnits(InpFlowUnits u) {
  SourceFile source;
  source.flowUnit = kInpFlowUnitWords[static_cast<int>(u)];
  source.system = IsSiFlowUnits(u) ? units::System::kSi : units::System::kUs;
  return source;
}

enum class InpHeadLoss : std::uint8_t { kHazenWilliams, kDarcyWeisbach, kChezyManning };
inline constexpr std::string_view kInpHeadLossWords[] = {"H-W", "D-W", "C-M"};

// kDefault: psi in a US file, m in an SI one.
enum class InpPressureUnits : std::uint8_t { kPsi, kKpa, kMeters, kBar, kFeet, kDefault };
inline constexpr std::string_view kInpPressureUnitWords[] = {"PSI", "KPA", "METERS", "BAR", "FEET"};

enum class InpDemandModel : std::uint8_t { kDemandDriven, kPressureDriven };

// [OPTIONS], with the reference solver's defaults. A value the file leaves
// out keeps its default; hasViscosity and hasDiffusivity say whether the
// file gave one (see KinematicViscosity).
struct InpOptions {
  InpFlowUnits flowUnits = InpFlowUnits::kGpm;
  InpHeadLoss headLoss = InpHeadLoss::kHazenWilliams;
  InpPressureUnits pressureUnits = InpPressureUnits::kDefault;
  double specificGravity = 1.0;
  bool hasViscosity = false;
  double viscosity = 1.0;  // as written: above 1E-3 relative to water at 20 C, else ft^2/s or m^2/s
  bool hasDiffusivity = false;
  double diffusivity = 1.0;
  double demandMultiplier = 1.0;
  double accuracy = 0.001;  // clamped to 1E-5 .. 0.1 as the reference solver does
  int trials = 200;
  int unbalancedExtraTrials = -1;  // -1: STOP; else CONTINUE n
  std::string defaultPattern = "1";
  InpDemandModel demandModel = InpDemandModel::kDemandDriven;
  double minimumPressure = 0.0;   // PDA: no demand at or below
  double requiredPressure = 0.1;  // PDA: the full demand at or above
  double pressureExponent = 0.5;
  double emitterExponent = 0.5;  // the file's EMITTER EXPONENT; the flow goes as p^exponent
  bool emitterBackflow = true;
  double headError = 0.0, flowChange = 0.0;
  double htol = 0.0005, qtol = 0.0001, rqtol = 1E-7;
  int checkFrequency = 2, maxCheck = 10;
  double dampLimit = 0.0;
  double qualityTolerance = -1;  // -1: not given
  std::string quality = "NONE";  // NONE, CHEMICAL name, AGE, TRACE
  std::string traceNode;
  std::string hydraulicsFile;  // HYDRAULICS USE/SAVE file
  std::string mapFile;
};

// The reference solver's kinematic viscosity of water (ft^2/s) and the rule
// by which a file's VISCOSITY is read.
inline constexpr double kInpWaterViscosityFt2s = 1.1E-5;
double KinematicViscosityFt2s(const InpOptions& o);

// [TIMES] as far as time 0 needs it (seconds), the rest kept as lines.
struct InpTimes {
  long duration = 0;
  long hydraulicStep = 3600;
  long patternStep = 3600;
  long patternStart = 0;
  long startClock = 0;  // seconds after midnight
};

// A node or link reference resolved to its record: kind and index in that
// kind's table.
enum class InpNodeKind : std::uint8_t { kJunction, kReservoir, kTank };
struct InpNodeRef {
  InpNodeKind kind = InpNodeKind::kJunction;
  std::int32_t index = -1;
};
enum class InpLinkKind : std::uint8_t { kPipe, kPump, kValve };
struct InpLinkRef {
  InpLinkKind kind = InpLinkKind::kPipe;
  std::int32_t index = -1;
};

constexpr int kInpNoPattern = -1;  // a pattern index: none given
constexpr int kInpNoCurve = -1;

// What every node and link carries: its ID, the line that defined it, the
// comment after its ';', and its map position.
struct InpNode {
  std::string id;
  std::int32_t line = 0;
  std::string comment;
  double elevation = 0;
  bool hasCoordinates = false;
  double x = 0, y = 0;
};

struct InpJunction : InpNode {
  double emitterCoefficient = 0;  // [EMITTERS]
};

struct InpReservoir : InpNode {
  int headPattern = kInpNoPattern;  // the head is elevation x the pattern's multiplier
};

struct InpTank : InpNode {
  double initialLevel = 0, minimumLevel = 0, maximumLevel = 0, diameter = 0, minimumVolume = 0;
  int volumeCurve = kInpNoCurve;
  bool canOverflow = false;
};

// Initial status of a link as the file sets it ([PIPES], [VALVES], [STATUS]).
enum class InpStatus : std::uint8_t { kOpen, kClosed, kActive };

struct InpLink {
  std::string id;
  std::int32_t line = 0;
  std::string comment;
  InpNodeRef from, to;
  InpStatus status = InpStatus::kOpen;
  std::int32_t statusLine = 0;  // the [STATUS] line that set status or setting, 0 if none
};

struct InpPipe : InpLink {
  double length = 0, diameter = 0, roughness = 0, minorLoss = 0;
  bool checkValve = false;  // status CV: flow only from `from` to `to`
};

enum class InpPumpCurveKind : std::uint8_t { kNone, kHeadCurve, kConstantPower };
struct InpPump : InpLink {
  InpPumpCurveKind kind = InpPumpCurveKind::kNone;  // the last of HEAD and POWER given
  int headCurve = kInpNoCurve;
  double power = 0;  // hp or kW
  double speed = 1;  // relative speed; [STATUS] may set it
  int speedPattern = kInpNoPattern;
};

enum class InpValveType : std::uint8_t { kPrv, kPsv, kPbv, kFcv, kTcv, kGpv, kPcv };
inline constexpr std::string_view kInpValveTypeWords[] = {"PRV", "PSV", "PBV", "FCV", "TCV", "GPV", "PCV"};
struct InpValve : InpLink {
  InpValveType type = InpValveType::kPrv;
  double diameter = 0;
  double setting = 0;           // pressure, flow, loss coefficient or % open by type
  int lossCurve = kInpNoCurve;  // GPV: its head loss curve; PCV: its loss curve
  double minorLoss = 0;
};
// Valves start ACTIVE (controlling) unless the file fixes them OPEN or CLOSED.

// A demand category of a junction: the first [DEMANDS] line of a junction
// replaces the demand of its [JUNCTIONS] line, the next ones add to it.
struct InpDemand {
  std::int32_t junction = -1;
  double base = 0;
  int pattern = kInpNoPattern;  // none: the default pattern applies
  std::string category;         // the [DEMANDS] line's comment
  std::int32_t line = 0;
};

enum class InpCurveType : std::uint8_t { kVolume, kPump, kEfficiency, kHeadLoss, kGeneric, kValve };
inline constexpr std::string_view kInpCurveTypeWords[] = {"VOLUME", "PUMP", "EFFIC", "HEADLOSS", "GENERIC", "VALVE"};
struct InpCurve {
  std::string id;
  std::int32_t line = 0;
  std::string comment;
  InpCurveType type = InpCurveType::kGeneric;
  std::vector<std::pair<double, double>> points;  // x increasing
};

struct InpPattern {
  std::string id;
  std::int32_t line = 0;
  std::string comment;
  std::vector<double> multipliers;  // at least one
};

// A simple control of [CONTROLS].
enum class InpControlType : std::uint8_t { kLowLevel, kHighLevel, kTimer, kClockTime };
struct InpControl {
  InpLinkRef link;
  InpStatus status = InpStatus::kActive;  // kActive: a number was given (setting)
  double setting = 0;                     // speed, valve setting; for pipes 0 closed, else open
  bool hasSetting = false;
  InpControlType type = InpControlType::kTimer;
  InpNodeRef node;   // level controls
  double level = 0;  // tank level or junction pressure
  long time = 0;     // seconds: after the start, or after midnight for kClockTime
  bool enabled = true;
  std::int32_t line = 0;
};

// A rule of [RULES], parsed as the reference solver parses it.
enum class InpRuleObject : std::uint8_t { kNode, kLink, kSystem };
struct InpPremise {
  bool orWithPrevious = false;
  InpRuleObject object = InpRuleObject::kSystem;
  std::string id;        // node or link ID
  std::string variable;  // DEMAND, HEAD, ..., TIME, CLOCKTIME (the reference solver's word)
  std::string relation;  // =, <>, <=, >=, <, >
  std::string value;     // OPEN, CLOSED, ACTIVE or the number as written
  double number = 0;     // the value as a number (times in seconds)
  std::int32_t line = 0;
};
struct InpAction {
  std::string link;
  std::string what;                       // STATUS or SETTING as written
  InpStatus status = InpStatus::kActive;  // kActive: a setting
  double setting = 0;
  std::int32_t line = 0;
};
struct InpRule {
  std::string label;
  std::int32_t line = 0;
  std::vector<InpPremise> premises;
  std::vector<InpAction> thenActions, elseActions;
  double priority = 0;
  bool enabled = true;
};

// The sections whose lines the reader keeps as they stand (rawLines): what
// the network does not model. A JSON network may carry only these.
constexpr bool IsKeptInpSection(InpSection s) {
  switch (s) {
    case InpSection::kTimes:
    case InpSection::kControls:
    case InpSection::kRules:
    case InpSection::kSources:
    case InpSection::kQuality:
    case InpSection::kReactions:
    case InpSection::kMixing:
    case InpSection::kEnergy:
    case InpSection::kReport:
    case InpSection::kLeakage:
    case InpSection::kRoughness:
    case InpSection::kLabels:
    case InpSection::kBackdrop:
    case InpSection::kTags:
      return true;
    default:
      return false;
  }
}

// A line of a section kept as it stands (quality, energy, reporting, map
// annotations, later times): its text without the line end.
struct InpRawLine {
  InpSection section = InpSection::kTitle;
  std::int32_t line = 0;
  std::string text;
};

// Something the file says that the product will not do, or that the
// reference solver reads otherwise: where it is and what happens instead.
struct InpWarning {
  std::int32_t line = 0;
  InpSection section = InpSection::kTitle;
  std::string text;
};

struct InpVertex {
  InpLinkRef link;
  double x = 0, y = 0;
};

// An [ENERGY] line "PUMP id EFFIC curve": the pump's efficiency curve (%
// by flow), by the names the file gives.
struct InpPumpEfficiency {
  std::string pump, curve;
  std::int32_t line = 0;
};

struct InpModel {
  std::vector<std::string> title;  // the [TITLE] lines
  InpOptions options;
  InpTimes times;
  std::vector<InpJunction> junctions;
  std::vector<InpReservoir> reservoirs;
  std::vector<InpTank> tanks;
  std::vector<InpPipe> pipes;
  std::vector<InpPump> pumps;
  std::vector<InpValve> valves;
  std::vector<InpDemand> demands;  // file order; every junction has at least one
  std::vector<InpCurve> curves;
  std::vector<InpPattern> patterns;
  // [ENERGY]: the pumps' efficiency curves, and GLOBAL EFFIC (%; 0 where
  // not given) with its line.
  std::vector<InpPumpEfficiency> pumpEfficiencies;
  double globalEfficiency = 0;
  std::int32_t globalEfficiencyLine = 0;
  int defaultPattern = kInpNoPattern;  // the pattern of demands that name none
  std::vector<InpControl> controls;
  std::vector<InpRule> rules;
  std::vector<InpVertex> vertices;   // file order
  std::vector<InpRawLine> rawLines;  // file order
  std::vector<InpWarning> warnings;  // line order

  std::size_t NodeCount() const { return junctions.size() + reservoirs.size() + tanks.size(); }
  std::size_t LinkCount() const { return pipes.size() + pumps.size() + valves.size(); }
  const InpNode& Node(InpNodeRef r) const;
  InpNode& Node(InpNodeRef r);
  const InpLink& Link(InpLinkRef r) const;
};

// The multiplier of pattern p at time 0 (the period PATTERN START falls in);
// kInpNoPattern gives the default pattern's, or 1 when there is none.
double PatternMultiplierAtStart(const InpModel& m, int p);

// Whether a simple control acts at time 0 as the reference solver runs it:
// timers at 0, clock times at the start clock, tank levels against the
// initial levels; a junction's pressure is decided during the solution.
enum class InpAtStart : std::uint8_t { kApplies, kDoesNotApply, kDuringSolution };
InpAtStart ControlAtStart(const InpModel& m, const InpControl& c);

}  // namespace kalvo
