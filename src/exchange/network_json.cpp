#include "exchange/network_json.h"

#include <algorithm>
#include <array>
#include <span>
#include <vector>
#include <cmath>
#include <functional>
#include <unordered_map>
#include <limits>
#include <memory>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/closest_word.h"
#include "core/cp437.h"
#include "core/equipment_types.h"
#include "core/fittings.h"
#include "core/flow_formulas.h"
#include "core/records.h"
#include "exchange/inp_model.h"

namespace kalvo {

namespace {

using Json = nlohmann::ordered_json;

// A name's code page 437 bytes as UTF-8, its control characters kept as
// data for the JSON writer to escape.
std::string NameUtf8(std::string_view name) { return Cp437ToUtf8(name, ControlCodes::kKept); }

// A stored value the type gives no meaning is written under its own name
// (DataFieldNames has none for it).
constexpr const char* kRawNames[5] = {"D1", "D2", "D3", "D4", "D5"};
// A pipe's absolute roughness, read in place of its relative roughness.
const std::string kRoughnessFtKey = "roughness_ft";

// The word of a type as solve's JSON writes it, "none" for a record without
// a type; null for a code no type has.
const char* TypeWord(int type) {
  if (type == kNoType) return "none";
  const EquipType* t = FindEquipType(static_cast<Int16>(type));
  return t != nullptr ? t->word.data() : nullptr;
}

// The names of D1..D5 for a type, as solve's JSON names them in US units
// (the type table's meanings and quantities); empty where the type gives
// the field no meaning. A pipe's D3 stands under "relative_roughness", as
// the ratio below.
std::array<std::string, 5> DataFieldNames(Int16 type) {
  std::array<std::string, 5> names{};
  const EquipType* t = FindEquipType(type);
  if (t == nullptr) return names;
  for (std::size_t d = 0; d < names.size(); ++d) {
    const EquipField& f = t->fields[d];
    if (f.shown) names[d] = units::Key(f.meaning, f.quantity, units::System::kUs);
  }
  if (type == kPipe) names[2] = "relative_roughness";
  return names;
}

Json Number(double x) { return std::isfinite(x) ? Json(x) : Json(nullptr); }

// A pipe's D3 is written as the true relative roughness, 12 x D3, as solve's
// JSON gives it, and read back as that number over 12. Of the doubles next to
// 12 x D3 this is the nearest whose division by 12 gives D3 back. Some D3 have
// none (12 x D3 has fewer doubles in its binade than D3 has in its own):
// exact is false, and the writer adds D3 itself under its own name.
struct RoughnessRatio {
  double ratio;
  bool exact;
};

RoughnessRatio RatioOf(double d3) {
  double ratio = law::kRoughnessInPerFt * d3;
  if (std::isinf(ratio) && std::isfinite(d3)) ratio = std::copysign(std::numeric_limits<double>::max(), d3);
  double down = ratio, up = ratio;
  if (ratio / law::kRoughnessInPerFt == d3) return {ratio, true};
  for (int step = 0; step < 3; ++step) {
    down = std::nextafter(down, -HUGE_VAL);
    if (down / law::kRoughnessInPerFt == d3) return {down, true};
    up = std::nextafter(up, HUGE_VAL);
    if (up / law::kRoughnessInPerFt == d3) return {up, true};
  }
  return {ratio, false};
}

// UTF-8 back to code page 437 bytes, at most most of them (a name's 255; a
// kept INP line is as long as its file made it); where stands for the
// field's path.
constexpr std::size_t kMostNameBytes = 255;
std::string NameBytes(const std::string& utf8, const std::string& where, std::size_t most = kMostNameBytes) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    char32_t cp = 0;
    std::size_t len = 1;
    if (c < 0x80) cp = c;
    else if ((c & 0xE0) == 0xC0) cp = c & 0x1F, len = 2;
    else if ((c & 0xF0) == 0xE0) cp = c & 0x0F, len = 3;
    else if ((c & 0xF8) == 0xF0) cp = c & 0x07, len = 4;
    else throw NetworkJsonError(where + ": not UTF-8");
    if (i + len > utf8.size()) throw NetworkJsonError(where + ": not UTF-8");
    for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += len;
    if (cp < 0x80) {
      out += static_cast<char>(cp);
      continue;
    }
    const int code = UnicodeToCp437(cp);
    if (code < 0) throw NetworkJsonError(where + ": a character code page 437 does not have");
    out += static_cast<char>(code);
  }
  if (out.size() > most) throw NetworkJsonError(where + ": longer than " + std::to_string(most) + " characters");
  return out;
}

const Json& Member(const Json& object, const char* key, const std::string& where) {
  const auto it = object.find(key);
  if (it == object.end()) throw NetworkJsonError(where + "." + key + ": missing");
  return *it;
}

double NumberAt(const Json& v, const std::string& where) {
  if (!v.is_number()) throw NetworkJsonError(where + ": not a number");
  const double x = v.get<double>();
  if (!std::isfinite(x)) throw NetworkJsonError(where + ": not a finite number");
  return x;
}

std::string StringAt(const Json& v, const std::string& where, std::size_t most = 255) {
  if (!v.is_string()) throw NetworkJsonError(where + ": not a string");
  return NameBytes(v.get<std::string>(), where, most);
}

const Json& ObjectAt(const Json& v, const std::string& where) {
  if (!v.is_object()) throw NetworkJsonError(where + ": not an object");
  return v;
}

// The keys of an item's minor losses and check valve, which only a JSON
// network holds.
const std::string kMinorLossKey = "minor_loss_k", kFittingsKey = "fittings", kCheckValveKey = "check_valve";
// Which kinds take them: minor losses on a pipe's bore; a check valve in a
// pipe or a valve.
bool TakesMinorLosses(Int16 type) { return type == kPipe; }
bool TakesCheckValve(Int16 type) { return type == kPipe || type == kValve; }

// An item's minor losses and check valve, each only where it has one.
void WriteMinorLosses(const EquipRecord& e, Json& item) {
  if (e.MinorLossK != 0) item[kMinorLossKey] = Number(e.MinorLossK);
  Json fittings = Json::object();
  for (std::size_t f = 0; f < kFittings.size(); ++f) {
    if (e.Fittings[f] != 0) fittings[std::string(kFittings[f].key)] = e.Fittings[f];
  }
  if (!fittings.empty()) item[kFittingsKey] = std::move(fittings);
  if (e.CheckValve) item[kCheckValveKey] = true;
}

// How the demands are met, where they follow the pressure: the minimum and
// required pressures (psig) and the exponent.
const std::string kDemandModelKey = "demand_model";

// A pipe's friction law, where it is not KALVO's own: its name under
// "friction" and a Hazen-Williams or Chezy-Manning pipe's coefficient under
// its key, in place of the roughness, which such a pipe has none of.
const std::string kFrictionKey = "friction";
void WritePipeLaw(const EquipRecord& e, Json& item) {
  if (e.EType != kPipe || e.Law == PipeLaw::kKalvo) return;
  item[kFrictionKey] = PipeLawWord(e.Law);
  if (const char* key = PipeLawCoefKey(e.Law)) {
    if (e.D3 == 0 && !std::signbit(e.D3)) item.erase("relative_roughness");
    item[key] = Number(e.LawCoef);
  }
}

// An inlet/outlet's pressure as given: a tank's level_ft (with its
// surface_pressure_psig where not 0) or a reservoir's head_ft, in place of
// pressure_psig.
const std::string kLevelKey = "level_ft", kSurfaceKey = "surface_pressure_psig", kHeadKey = "head_ft";
const std::string kPressureKey = "pressure_psig";
// A tank full or empty: "tank_limit": "full" or "empty".
const std::string kTankLimitKey = "tank_limit";
void WriteFixedBy(const EquipRecord& e, Json& item) {
  if (e.EType == kInOut && e.Limit != TankLimit::kNone) item[kTankLimitKey] = e.Limit == TankLimit::kFull ? "full" : "empty";
  if (e.EType != kInOut || e.Fixed == FixedBy::kPressure) return;
  item.erase(kPressureKey);
  if (e.Fixed == FixedBy::kLevel) {
    item[kLevelKey] = Number(e.FixedFt);
    if (e.SurfacePsig != 0) item[kSurfaceKey] = Number(e.SurfacePsig);
  } else {
    item[kHeadKey] = Number(e.FixedFt);
  }
}

// A pump's keys beyond D1..D5: a curve pump's head curve or constant power,
// and any pump's speed, efficiency and NPSH required (each a number or a
// curve of [gpm, value] points).
const std::string kCurveKey = "curve", kPowerKey = "power_hp", kSpeedKey = "speed", kEfficiencyKey = "efficiency",
                  kNpshKey = "npsh_required_ft";
const std::string kVaporKey = "vapor_pressure_psia";

Json CurveJson(const Curve& curve) {
  Json points = Json::array();
  for (const CurvePoint& p : curve) points.push_back({Number(p.flow), Number(p.value)});
  return points;
}

void WritePump(const EquipRecord& e, Json& item) {
  if (!PumpLaw(e.EType)) return;
  const PumpData& p = *e.Pump;
  if (e.EType == kCurvePump) {
    if (!p.head.empty()) item[kCurveKey] = CurveJson(p.head);
    else item[kPowerKey] = Number(p.powerHp);
  }
  if (p.speed != 1) item[kSpeedKey] = Number(p.speed);
  if (!p.efficiencyCurve.empty()) item[kEfficiencyKey] = CurveJson(p.efficiencyCurve);
  else if (p.efficiency != 0) item[kEfficiencyKey] = Number(p.efficiency);
  if (!p.npshCurve.empty()) item[kNpshKey] = CurveJson(p.npshCurve);
  else if (p.npshFt != 0) item[kNpshKey] = Number(p.npshFt);
}

}  // namespace

std::string NetworkJson(const Network& net) {
  Json doc = Json::object();
  doc["liquid"] = {{"name", NameUtf8(net.Liquid.LiquidName)},
                   {kDensityField.key, Number(net.Liquid.Density)},
                   {kViscosityField.key, Number(net.Liquid.Viscosity)},
                   {"entered", net.Liquid.LiquidEntered}};
  if (net.Demand.PressureDriven) {
    doc[kDemandModelKey] = {{"pressure_driven", true},
                            {"minimum_psig", Number(net.Demand.MinimumPsig)},
                            {"required_psig", Number(net.Demand.RequiredPsig)},
                            {"exponent", Number(net.Demand.Exponent)}};
  }
  if (net.Liquid.VaporPsia != 0) doc["liquid"][kVaporKey] = Number(net.Liquid.VaporPsia);
  Json& nodes = doc["nodes"] = Json::array();
  for (int n = 1; n <= NodeCount(net); ++n) {
    nodes.push_back({{"name", NameUtf8(net.Node[n].NodeName)},
                     {kElevationField.key, Number(net.Node[n].NodeElev)},
                     {kNetFlowField.key, Number(net.Node[n].NetFlow)}});
    // A nozzle's coefficient, and its exponent where it is not 0.5.
    if (net.Node[n].EmitterK != 0) {
      nodes.back()["emitter_k"] = Number(net.Node[n].EmitterK);
      if (net.Node[n].EmitterExp != NodeRecord{}.EmitterExp) nodes.back()["emitter_exponent"] = Number(net.Node[n].EmitterExp);
    }
    if (const auto at = net.Positions.node.find(net.Node[n].NodeName); at != net.Positions.node.end()) {
      nodes.back()["x"] = Number(at->second.x);
      nodes.back()["y"] = Number(at->second.y);
    }
  }
  Json& equipment = doc["equipment"] = Json::array();
  for (int j = 1; j <= EquipCount(net); ++j) {
    const EquipRecord& e = net.Equip[j];
    Json item = Json::object();
    item["name"] = NameUtf8(e.EName);
    if (const char* word = TypeWord(e.EType)) item["type"] = word;
    else item["type"] = e.EType;
    item["up_node"] = NameUtf8(e.UpNode);
    item["down_node"] = NameUtf8(e.DnNode);
    const double d[5] = {e.D1, e.D2, e.D3, e.D4, e.D5};
    const auto names = DataFieldNames(e.EType);
    const bool pipe = e.EType == kPipe;
    const RoughnessRatio roughness = RatioOf(e.D3);
    const EquipType* kind = FindEquipType(e.EType);
    for (int k = 0; k < 5; ++k) {
      if (names[k].empty()) continue;
      // An optional field is written where it is not 0.
      if (kind != nullptr && kind->fields[static_cast<std::size_t>(k)].optional && d[k] == 0 && !std::signbit(d[k])) continue;
      item[names[k]] = Number(pipe && k == 2 ? roughness.ratio : d[k]);
    }
    if (pipe && !roughness.exact && std::isfinite(e.D3)) item[kRawNames[2]] = Number(e.D3);
    for (int k = 0; k < 5; ++k) {
      // -0.0 is kept too: it is written "-0" in a data file.
      if (names[k].empty() && (d[k] != 0 || std::signbit(d[k]))) item[kRawNames[k]] = Number(d[k]);
    }
    // Open is the default, and all a data file holds.
    if (e.Status != ItemStatus::kOpen) item["status"] = StatusWord(e.Status);
    WriteMinorLosses(e, item);
    WritePipeLaw(e, item);
    WriteFixedBy(e, item);
    WritePump(e, item);
    if (e.EType == kGpv) item[kCurveKey] = CurveJson(*e.LossCurve);
    if (const auto at = net.Positions.vertices.find(e.EName); at != net.Positions.vertices.end()) {
      Json& points = item["vertices"] = Json::array();
      for (const MapPoint& p : at->second) points.push_back({Number(p.x), Number(p.y)});
    }
    equipment.push_back(std::move(item));
  }
  // The type counters, only where they disagree with the records (a data
  // file can carry such counters; the compiler refuses them).
  bool agree = true;
  for (const EquipType& t : kEquipTypes) {
    int count = 0;
    for (int j = 1; j <= EquipCount(net); ++j) count += net.Equip[j].EType == t.code;
    agree = agree && net.*(t.counter) == count;
  }
  if (!agree) {
    Json& counts = doc["type_counts"] = Json::object();
    for (const EquipType& t : kEquipTypes) counts[std::string(t.countKey)] = net.*(t.counter);
  }
  // The flow unit of the INP file the network was read from: its results
  // are given in that file's system, and an INP export writes it again.
  if (net.Source.HasUnits()) doc["inp_flow_unit"] = net.Source.flowUnit;
  if (!net.Source.sections.empty()) {
    Json& kept = doc["inp_sections"] = Json::object();
    for (const KeptSection& k : net.Source.sections) {
      Json& lines = kept[k.heading] = Json::array();
      for (const std::string& line : k.lines) lines.push_back(NameUtf8(line));
    }
  }
  return doc.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

namespace {

// The keys of an object other than known are refused by the first one's
// path, with the known key it was most likely meant to be.
void RefuseUnknownKeys(const Json& object, std::span<const std::string> known, const std::string& at,
                       std::string_view whose) {
  for (const auto& [key, value] : object.items()) {
    if (std::find(known.begin(), known.end(), key) != known.end()) continue;
    const std::string path = at.empty() ? key : at + "." + key;
    const std::string meant = ClosestWord(key, known);
    throw NetworkJsonError(path + ": not a field of " + std::string(whose) +
                           (meant.empty() ? "" : "; did you mean " + meant + "?"));
  }
}

Int16 WholeNumber16(const Json& v, const std::string& at, const char* what) {
  const double x = NumberAt(v, at);
  if (x != std::floor(x) || x < -32768 || x > 32767) throw NetworkJsonError(at + ": " + what);
  return static_cast<Int16>(x);
}

double FieldNumber(const Json& v, const RecordField& field, const std::string& at) {
  const std::string key(field.key);
  return NumberAt(Member(v, key.c_str(), at), at + "." + key);
}

// "demand_model": pressure_driven true or false and, where true, the
// minimum pressure (0 or above), the required one above it and the
// exponent (above 0 and at most 10, as an emitter's).
void ReadDemandModel(const Json& doc, DemandModel& model) {
  static const std::string kKeys[] = {"pressure_driven", "minimum_psig", "required_psig", "exponent"};
  const Json& v = ObjectAt(doc.at(kDemandModelKey), kDemandModelKey);
  RefuseUnknownKeys(v, kKeys, kDemandModelKey, "the demand model");
  const Json& driven = Member(v, "pressure_driven", kDemandModelKey);
  if (!driven.is_boolean()) throw NetworkJsonError(kDemandModelKey + ".pressure_driven: not true or false");
  model.PressureDriven = driven.get<bool>();
  if (!model.PressureDriven) return;
  auto number = [&](const char* key) { return NumberAt(Member(v, key, kDemandModelKey), kDemandModelKey + "." + key); };
  model.MinimumPsig = number("minimum_psig");
  model.RequiredPsig = number("required_psig");
  model.Exponent = number("exponent");
  if (!(model.MinimumPsig >= 0)) throw NetworkJsonError(kDemandModelKey + ".minimum_psig: below 0");
  if (!(model.RequiredPsig > model.MinimumPsig)) throw NetworkJsonError(kDemandModelKey + ".required_psig: not above minimum_psig");
  if (!(model.Exponent > 0 && model.Exponent <= 10)) throw NetworkJsonError(kDemandModelKey + ".exponent: not above 0 and at most 10");
}

void ReadLiquid(const Json& doc, LiquidRecord& liquid) {
  static const std::string kKeys[] = {"name", std::string(kDensityField.key), std::string(kViscosityField.key), "entered",
                                      kVaporKey};
  const Json& v = ObjectAt(Member(doc, "liquid", "network"), "liquid");
  RefuseUnknownKeys(v, kKeys, "liquid", "the liquid");
  liquid.LiquidName = StringAt(Member(v, "name", "liquid"), "liquid.name");
  liquid.Density = FieldNumber(v, kDensityField, "liquid");
  liquid.Viscosity = FieldNumber(v, kViscosityField, "liquid");
  const auto entered = v.find("entered");
  liquid.LiquidEntered =
      entered != v.end() ? WholeNumber16(*entered, "liquid.entered", "not a 16-bit whole number") : Int16{1};
  if (const auto vapor = v.find(kVaporKey); vapor != v.end()) {
    liquid.VaporPsia = NumberAt(*vapor, "liquid." + kVaporKey);
    if (liquid.VaporPsia < 0) throw NetworkJsonError("liquid." + kVaporKey + ": negative");
  }
}

// A node's optional position: x and y together, or neither.
void ReadNodePosition(const Json& v, const std::string& at, const std::string& name, NetworkPositions& positions) {
  const auto x = v.find("x"), y = v.find("y");
  if (x == v.end() && y == v.end()) return;
  if (x == v.end() || y == v.end()) throw NetworkJsonError(at + ": x and y go together");
  positions.node[name] = {NumberAt(*x, at + ".x"), NumberAt(*y, at + ".y")};
}

// An item's optional vertices: the interior points of its line, [x, y] each.
void ReadVertices(const Json& v, const std::string& at, const std::string& name, NetworkPositions& positions) {
  const auto it = v.find("vertices");
  if (it == v.end()) return;
  if (!it->is_array()) throw NetworkJsonError(at + ".vertices: not an array");
  std::vector<MapPoint> points;
  for (std::size_t i = 0; i < it->size(); ++i) {
    const std::string where = at + ".vertices[" + std::to_string(i) + "]";
    const Json& p = (*it)[i];
    if (!p.is_array() || p.size() != 2) throw NetworkJsonError(where + ": not an [x, y] pair");
    points.push_back({NumberAt(p[0], where + "[0]"), NumberAt(p[1], where + "[1]")});
  }
  if (!points.empty()) positions.vertices[name] = std::move(points);
}

void ReadNode(const Json& v, const std::string& at, NodeRecord& r, NetworkPositions& positions) {
  static const std::string kKeys[] = {"name", std::string(kElevationField.key), std::string(kNetFlowField.key), "x",
                                      "y", "emitter_k", "emitter_exponent"};
  ObjectAt(v, at);
  RefuseUnknownKeys(v, kKeys, at, "a node");
  r.NodeName = StringAt(Member(v, "name", at), at + ".name");
  r.NodeElev = FieldNumber(v, kElevationField, at);
  r.NetFlow = FieldNumber(v, kNetFlowField, at);
  // A nozzle: its coefficient (gpm per psi^n, 0 or above) and its exponent
  // (above 0, at most 10), the exponent only with a coefficient.
  if (const auto k = v.find("emitter_k"); k != v.end()) {
    r.EmitterK = NumberAt(*k, at + ".emitter_k");
    if (r.EmitterK < 0) throw NetworkJsonError(at + ".emitter_k: negative");
  }
  if (const auto e = v.find("emitter_exponent"); e != v.end()) {
    if (!v.contains("emitter_k")) throw NetworkJsonError(at + ".emitter_exponent: given without emitter_k");
    r.EmitterExp = NumberAt(*e, at + ".emitter_exponent");
    if (!(r.EmitterExp > 0 && r.EmitterExp <= 10)) throw NetworkJsonError(at + ".emitter_exponent: not above 0 and at most 10");
  }
  ReadNodePosition(v, at, r.NodeName, positions);
}

Int16 ReadType(const Json& v, const std::string& at) {
  const Json& type = Member(v, "type", at);
  if (!type.is_string()) return WholeNumber16(type, at + ".type", "not a type");
  const std::string word = type.get<std::string>();
  if (word == "none") return kNoType;
  for (const EquipType& t : EquipKinds()) {
    if (word == t.word) return t.code;
  }
  std::string words;
  for (const EquipType& t : EquipKinds()) words += std::string(t.word) + ", ";
  throw NetworkJsonError(at + ".type: not " + words.substr(0, words.size() - 2) + " or none");
}

// The keys an item of a type may carry, D1..D5 by their names first.
std::vector<std::string> ItemKeys(Int16 type, const std::array<std::string, 5>& names) {
  std::vector<std::string> keys = {"name", "type", "up_node", "down_node"};
  for (std::size_t d = 0; d < names.size(); ++d) {
    if (!names[d].empty()) keys.push_back(names[d]);
    if (names[d].empty() || (type == kPipe && d == 2)) keys.emplace_back(kRawNames[d]);
    if (const FormerKey* former = FindFormerKey(type, static_cast<int>(d) + 1)) {
      keys.push_back(units::Key(former->meaning, former->quantity, units::System::kUs));
    }
  }
  if (type == kPipe) keys.insert(keys.end(), {kRoughnessFtKey, kFrictionKey, PipeLawCoefKey(PipeLaw::kHazenWilliams),
                                               PipeLawCoefKey(PipeLaw::kChezyManning)});
  if (HasLaw(type)) keys.emplace_back("status");
  if (TakesMinorLosses(type)) keys.insert(keys.end(), {kMinorLossKey, kFittingsKey});
  if (TakesCheckValve(type)) keys.push_back(kCheckValveKey);
  if (type == kInOut) keys.insert(keys.end(), {kLevelKey, kSurfaceKey, kHeadKey, kTankLimitKey});
  if (type == kCurvePump) keys.insert(keys.end(), {kCurveKey, kPowerKey});
  if (type == kGpv) keys.push_back(kCurveKey);
  if (PumpLaw(type)) keys.insert(keys.end(), {kSpeedKey, kEfficiencyKey, kNpshKey});
  keys.emplace_back("vertices");
  return keys;
}

// The most of one fitting an item may count.
constexpr int kMostFittings = 100000;

// An item's minor_loss_k (0 or above), its fittings (an object of fitting
// keys and whole counts) and its check_valve (true or false), each where
// given.
void ReadMinorLosses(const Json& v, const std::string& at, EquipRecord& r) {
  if (const auto k = v.find(kMinorLossKey); k != v.end()) {
    r.MinorLossK = NumberAt(*k, at + "." + kMinorLossKey);
    if (r.MinorLossK < 0) throw NetworkJsonError(at + "." + kMinorLossKey + ": negative");
  }
  if (const auto f = v.find(kFittingsKey); f != v.end()) {
    const std::string where = at + "." + kFittingsKey;
    ObjectAt(*f, where);
    std::vector<std::string> keys;
    for (const Fitting& fitting : kFittings) keys.emplace_back(fitting.key);
    RefuseUnknownKeys(*f, keys, where, "the fittings");
    for (std::size_t i = 0; i < kFittings.size(); ++i) {
      const auto n = f->find(keys[i]);
      if (n == f->end()) continue;
      const double count = NumberAt(*n, where + "." + keys[i]);
      if (count != std::floor(count) || count < 0 || count > kMostFittings) {
        throw NetworkJsonError(where + "." + keys[i] + ": not a whole number from 0 to " + std::to_string(kMostFittings));
      }
      r.Fittings[i] = static_cast<int>(count);
    }
  }
  if (const auto c = v.find(kCheckValveKey); c != v.end()) {
    if (!c->is_boolean()) throw NetworkJsonError(at + "." + kCheckValveKey + ": not true or false");
    r.CheckValve = c->get<bool>();
  }
}

// The value of D<d+1> under its name, or under the name a JSON network
// used to give it; not both.
double FieldValue(const Json& v, Int16 type, std::size_t d, const std::string& name, const std::string& at) {
  const auto it = v.find(name);
  if (const FormerKey* key = FindFormerKey(type, static_cast<int>(d) + 1)) {
    const std::string former = units::Key(key->meaning, key->quantity, units::System::kUs);
    if (const auto old = v.find(former); old != v.end()) {
      if (it != v.end()) throw NetworkJsonError(at + "." + former + ": the same field as " + name + "; give one");
      return NumberAt(*old, at + "." + former);
    }
  }
  if (it == v.end()) throw NetworkJsonError(at + "." + name + ": missing");
  return NumberAt(*it, at + "." + name);
}

// A pipe's D3 from the relative roughness or the absolute roughness in ft
// (one of the two), or the stored D3 where the writer had to add it, which
// must agree with the ratio.
double PipeRoughness(const Json& v, double diameter, const std::string& at) {
  const auto relative = v.find("relative_roughness"), absolute = v.find(kRoughnessFtKey);
  const auto stored = v.find(kRawNames[2]);
  if (relative != v.end() && absolute != v.end()) {
    throw NetworkJsonError(at + "." + kRoughnessFtKey + ": given with relative_roughness; give one");
  }
  if (absolute != v.end()) {
    if (stored != v.end()) throw NetworkJsonError(at + ".D3: given with " + kRoughnessFtKey + "; give relative_roughness");
    const double ft = NumberAt(*absolute, at + "." + kRoughnessFtKey);
    if (!(diameter > 0)) {
      throw NetworkJsonError(at + "." + kRoughnessFtKey + ": needs a diameter above 0; give relative_roughness");
    }
    return ft / diameter;
  }
  if (relative == v.end()) {
    throw NetworkJsonError(at + ".relative_roughness: missing (or " + kRoughnessFtKey + ")");
  }
  const double ratio = NumberAt(*relative, at + ".relative_roughness");
  if (stored == v.end()) return ratio / law::kRoughnessInPerFt;
  const double d3 = NumberAt(*stored, at + "." + kRawNames[2]);
  if (RatioOf(d3).ratio != ratio) {
    throw NetworkJsonError(at + "." + kRawNames[2] + ": does not agree with relative_roughness");
  }
  return d3;
}

// A pipe's "friction" (KALVO's own law where not given) and the
// coefficient its law takes, which must be above 0; no other law's.
void ReadPipeLaw(const Json& v, const std::string& at, EquipRecord& r) {
  if (const auto it = v.find(kFrictionKey); it != v.end()) {
    const std::string word = it->is_string() ? it->get<std::string>() : std::string();
    const auto* law = std::find_if(std::begin(kPipeLaws), std::end(kPipeLaws),
                                   [&](PipeLaw l) { return word == PipeLawWord(l); });
    if (law == std::end(kPipeLaws)) {
      std::string words;
      for (PipeLaw l : kPipeLaws) words += std::string(words.empty() ? "" : ", ") + PipeLawWord(l);
      throw NetworkJsonError(at + "." + kFrictionKey + ": not one of " + words);
    }
    r.Law = *law;
  }
  for (PipeLaw l : kPipeLaws) {
    const char* key = PipeLawCoefKey(l);
    if (key == nullptr || !v.contains(key)) continue;
    if (l != r.Law) throw NetworkJsonError(at + "." + key + ": given for a " + PipeLawWord(r.Law) + " pipe");
    r.LawCoef = NumberAt(v.at(key), at + "." + key);
    if (!(r.LawCoef > 0)) throw NetworkJsonError(at + "." + key + ": not above 0");
  }
  if (const char* key = PipeLawCoefKey(r.Law); key != nullptr && !v.contains(key)) {
    throw NetworkJsonError(at + "." + key + ": missing (a " + PipeLawWord(r.Law) + " pipe's coefficient)");
  }
}

// Whether a pipe of this law takes a roughness.
bool TakesRoughness(PipeLaw l) { return PipeLawCoefKey(l) == nullptr; }

// An item's status; a control valve's "open" fixes it open, and without a
// status the run decides its state.
ItemStatus ReadStatus(const Json& v, const std::string& at, Int16 type) {
  const auto it = v.find("status");
  if (it == v.end()) return ItemStatus::kOpen;
  const std::string word = it->is_string() ? it->get<std::string>() : std::string();
  if (word == StatusWord(ItemStatus::kClosed)) return ItemStatus::kClosed;
  if (word == StatusWord(ItemStatus::kOpen)) return IsControlValve(type) ? ItemStatus::kHeldOpen : ItemStatus::kOpen;
  throw NetworkJsonError(at + ".status: not open or closed");
}

// A control valve's fields within their limits: its diameter above 0, its
// setting and open loss coefficient as its kind takes them.
void CheckControlFields(Int16 type, const double (&d)[5], const std::array<std::string, 5>& names, const std::string& at) {
  const EquipType* t = FindEquipType(type);
  if (t == nullptr || t->control == ControlKind::kNone) return;
  for (std::size_t f = 0; f < 5; ++f) {
    switch (FaultOf(d[f], t->fields[f].limit)) {
      case ValueFault::kNone: break;
      case ValueFault::kZero: throw NetworkJsonError(at + "." + names[f] + ": 0, not above 0");
      case ValueFault::kNegative: throw NetworkJsonError(at + "." + names[f] + ": negative");
      case ValueFault::kNotFinite: throw NetworkJsonError(at + "." + names[f] + ": not a finite number");
    }
  }
}

// An inlet/outlet's level_ft (and surface_pressure_psig) or head_ft, one of
// them and not with pressure_psig; D1 becomes the gauge pressure it gives at
// its node (elevation finds the node's elevation, or null without a node).
void ReadFixedBy(const Json& v, const std::string& at, EquipRecord& r, const LiquidRecord& liquid,
                 const std::function<const double*(const std::string&)>& elevation) {
  const bool level = v.contains(kLevelKey), head = v.contains(kHeadKey);
  if (level && head) throw NetworkJsonError(at + "." + kHeadKey + ": given with " + kLevelKey + "; give one");
  if (v.contains(kPressureKey)) {
    throw NetworkJsonError(at + "." + kPressureKey + ": given with " + (level ? kLevelKey : kHeadKey) + "; give one");
  }
  if (head && v.contains(kSurfaceKey)) throw NetworkJsonError(at + "." + kSurfaceKey + ": a tank's, given with " + kHeadKey);
  r.Fixed = level ? FixedBy::kLevel : FixedBy::kHead;
  r.FixedFt = NumberAt(v.at(level ? kLevelKey : kHeadKey), at + "." + (level ? kLevelKey : kHeadKey));
  if (level) {
    if (const auto s = v.find(kSurfaceKey); s != v.end()) r.SurfacePsig = NumberAt(*s, at + "." + kSurfaceKey);
    r.D1 = GivenFixedPressure(r, liquid.Density, 0);
  } else {
    const double* elev = elevation(r.DnNode);
    if (elev == nullptr) throw NetworkJsonError(at + "." + kHeadKey + ": its node " + NameUtf8(r.DnNode) + " is not among the nodes");
    r.D1 = GivenFixedPressure(r, liquid.Density, *elev);
  }
  if (!std::isfinite(r.D1)) throw NetworkJsonError(at + ": the pressure it gives is not a finite number");
}

// A curve of [gpm, value] points, flows from 0 up and rising; values as
// valueOk says ("why" the words of a value it refuses).
Curve ReadCurve(const Json& v, const std::string& at, bool (*valueOk)(double), const char* why) {
  if (!v.is_array() || v.empty()) throw NetworkJsonError(at + ": not an array of [gpm, value] points");
  Curve curve;
  for (std::size_t i = 0; i < v.size(); ++i) {
    const std::string where = at + "[" + std::to_string(i) + "]";
    const Json& p = v[i];
    if (!p.is_array() || p.size() != 2) throw NetworkJsonError(where + ": not a [gpm, value] pair");
    const CurvePoint point{NumberAt(p[0], where + "[0]"), NumberAt(p[1], where + "[1]")};
    if (point.flow < 0) throw NetworkJsonError(where + "[0]: a negative flow");
    if (!curve.empty() && !(point.flow > curve.back().flow)) throw NetworkJsonError(where + "[0]: the flows do not rise");
    if (!valueOk(point.value)) throw NetworkJsonError(where + "[1]: " + why);
    curve.push_back(point);
  }
  return curve;
}

// A number or a curve, under key.
template <typename Number, typename Points>
void ReadNumberOrCurve(const Json& v, const std::string& key, const std::string& at, Number number, Points points) {
  const auto it = v.find(key);
  if (it == v.end()) return;
  if (it->is_array()) points(*it, at + "." + key);
  else number(NumberAt(*it, at + "." + key), at + "." + key);
}

bool FractionOk(double x) { return x > 0 && x <= 1; }
bool NotNegative(double x) { return x >= 0; }
bool AnyHead(double) { return true; }

// A pump's data beyond D1..D5 (WritePump's keys).
void ReadPump(const Json& v, const std::string& at, EquipRecord& r) {
  if (!PumpLaw(r.EType)) return;
  PumpData& p = r.Pump.Edit();
  if (r.EType == kCurvePump) {
    const bool curve = v.contains(kCurveKey), power = v.contains(kPowerKey);
    if (curve == power) throw NetworkJsonError(at + ": a curve pump takes a " + kCurveKey + " or a " + kPowerKey + ", one of them");
    if (curve) {
      p.head = ReadCurve(v.at(kCurveKey), at + "." + kCurveKey, AnyHead, "");
      if (const std::string fault = CurveFault(p.head); !fault.empty()) {
        throw NetworkJsonError(at + "." + kCurveKey + ": " + fault);
      }
    } else {
      p.powerHp = NumberAt(v.at(kPowerKey), at + "." + kPowerKey);
      if (!(p.powerHp > 0)) throw NetworkJsonError(at + "." + kPowerKey + ": not above 0");
    }
  }
  if (const auto s = v.find(kSpeedKey); s != v.end()) {
    p.speed = NumberAt(*s, at + "." + kSpeedKey);
    if (!(p.speed > 0)) throw NetworkJsonError(at + "." + kSpeedKey + ": not above 0 (a pump at rest is status closed)");
  }
  ReadNumberOrCurve(
      v, kEfficiencyKey, at,
      [&](double x, const std::string& where) {
        if (!FractionOk(x)) throw NetworkJsonError(where + ": not above 0 and at most 1");
        p.efficiency = x;
      },
      [&](const Json& c, const std::string& where) {
        p.efficiencyCurve = ReadCurve(c, where, FractionOk, "an efficiency not above 0 and at most 1");
      });
  ReadNumberOrCurve(
      v, kNpshKey, at,
      [&](double x, const std::string& where) {
        if (x < 0) throw NetworkJsonError(where + ": negative");
        p.npshFt = x;
      },
      [&](const Json& c, const std::string& where) { p.npshCurve = ReadCurve(c, where, NotNegative, "negative"); });
}

void ReadItem(const Json& v, const std::string& at, EquipRecord& r, NetworkPositions& positions,
              const LiquidRecord& liquid, const std::function<const double*(const std::string&)>& elevation) {
  ObjectAt(v, at);
  r.EType = ReadType(v, at);
  const auto names = DataFieldNames(r.EType);
  RefuseUnknownKeys(v, ItemKeys(r.EType, names), at, KindWithArticle(r.EType));
  r.EName = StringAt(Member(v, "name", at), at + ".name");
  r.UpNode = StringAt(Member(v, "up_node", at), at + ".up_node");
  r.DnNode = StringAt(Member(v, "down_node", at), at + ".down_node");
  ReadVertices(v, at, r.EName, positions);
  double d[5] = {0, 0, 0, 0, 0};
  const bool fixedOtherwise = r.EType == kInOut && (v.contains(kLevelKey) || v.contains(kHeadKey));
  for (std::size_t f = 0; f < 5; ++f) {
    if (r.EType == kPipe && f == 2) continue;
    if (fixedOtherwise && f == 0) continue;  // ReadFixedBy
    const EquipType* kind = FindEquipType(r.EType);
    if (!names[f].empty() && kind != nullptr && kind->fields[f].optional && !v.contains(names[f])) {
      d[f] = 0;
    } else if (!names[f].empty()) {
      d[f] = FieldValue(v, r.EType, f, names[f], at);
    } else if (const auto it = v.find(kRawNames[f]); it != v.end()) {
      d[f] = NumberAt(*it, at + "." + kRawNames[f]);
    }
  }
  if (r.EType == kPipe) {
    ReadPipeLaw(v, at, r);
    if (TakesRoughness(r.Law)) {
      d[2] = PipeRoughness(v, d[0], at);
    } else {
      for (const std::string& key : {std::string("relative_roughness"), kRoughnessFtKey, std::string(kRawNames[2])}) {
        if (v.contains(key)) {
          throw NetworkJsonError(at + "." + key + ": a " + PipeLawWord(r.Law) + " pipe has " + PipeLawCoefKey(r.Law) +
                                 ", no roughness");
        }
      }
    }
  }
  r.D1 = d[0], r.D2 = d[1], r.D3 = d[2], r.D4 = d[3], r.D5 = d[4];
  CheckControlFields(r.EType, d, names, at);
  r.Status = ReadStatus(v, at, r.EType);
  ReadMinorLosses(v, at, r);
  if (fixedOtherwise) ReadFixedBy(v, at, r, liquid, elevation);
  if (const auto it = v.find(kTankLimitKey); r.EType == kInOut && it != v.end()) {
    const std::string word = it->is_string() ? it->get<std::string>() : std::string();
    if (word != "full" && word != "empty") throw NetworkJsonError(at + "." + kTankLimitKey + ": not \"full\" or \"empty\"");
    r.Limit = word == "full" ? TankLimit::kFull : TankLimit::kEmpty;
  }
  ReadPump(v, at, r);
  if (r.EType == kGpv) {
    // A general purpose valve's head loss curve, [gpm, ft] points.
    r.LossCurve = ReadCurve(Member(v, kCurveKey.c_str(), at), at + "." + kCurveKey, AnyHead, "");
    if (const std::string fault = LossCurveFault(*r.LossCurve); !fault.empty()) {
      throw NetworkJsonError(at + "." + kCurveKey + ": " + fault);
    }
  }
}

void ReadTypeCounts(const Json& counts, Network& n) {
  std::vector<std::string> keys;
  for (const EquipType& t : kEquipTypes) keys.emplace_back(t.countKey);
  ObjectAt(counts, "type_counts");
  RefuseUnknownKeys(counts, keys, "type_counts", "the type counts");
  auto count = [&](const std::string& key) {
    const double x = NumberAt(Member(counts, key.c_str(), "type_counts"), "type_counts." + key);
    if (x != std::floor(x) || x < -2147483648.0 || x > 2147483647.0) {
      throw NetworkJsonError("type_counts." + key + ": not a whole number");
    }
    return static_cast<int>(x);
  };
  for (const EquipType& t : kEquipTypes) n.*(t.counter) = count(std::string(t.countKey));
}

// "inp_sections": the INP sections the network does not model, by heading,
// each an array of its lines. Only the sections an INP file's reader keeps;
// a line that would break in two or open another section in the INP file
// written again is refused.
std::vector<KeptSection> ReadKeptSections(const Json& v) {
  ObjectAt(v, "inp_sections");
  std::vector<KeptSection> sections;
  for (const auto& [heading, lines] : v.items()) {
    const std::string at = "inp_sections." + heading;
    const auto* known = std::find(std::begin(kInpSectionNames), std::end(kInpSectionNames), heading);
    if (known == std::end(kInpSectionNames) ||
        !IsKeptInpSection(static_cast<InpSection>(known - std::begin(kInpSectionNames)))) {
      throw NetworkJsonError(at + ": not a section an INP file keeps as lines");
    }
    if (!lines.is_array()) throw NetworkJsonError(at + ": not an array");
    KeptSection& k = sections.emplace_back(KeptSection{heading, {}});
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::string where = at + "[" + std::to_string(i) + "]";
      // A kept line is as long as the INP file had it.
      std::string line = StringAt(lines[i], where, std::string::npos);
      if (line.find('\n') != std::string::npos) throw NetworkJsonError(where + ": a line end inside a line");
      // The INP reader's first field, quoted or not, opening with '['.
      std::size_t first = line.find_first_not_of(" \t\r");
      if (first != std::string::npos && line[first] == '"') ++first;
      if (first < line.size() && line[first] == '[') throw NetworkJsonError(where + ": a section heading");
      k.lines.push_back(std::move(line));
    }
  }
  return sections;
}

// "inp_flow_unit": one of the INP file's flow unit words, as the file's
// [OPTIONS] names it after reading (upper case).
SourceFile ReadFlowUnit(const Json& v) {
  const std::string word = StringAt(v, "inp_flow_unit");
  if (const std::optional<InpFlowUnits> u = InpFlowUnitsNamed(word)) return SourceUnits(*u);
  std::string known;
  for (const std::string_view w : kInpFlowUnitWords) known += (known.empty() ? "" : ", ") + std::string(w);
  throw NetworkJsonError("inp_flow_unit: \"" + NameUtf8(word) + "\" is not a flow unit of an INP file (" + known + ")");
}

// The text after a UTF-8 byte-order mark, if it starts with one.
std::string_view PastByteOrderMark(std::string_view text) {
  constexpr std::string_view kMark = "\xEF\xBB\xBF";
  return text.starts_with(kMark) ? text.substr(kMark.size()) : text;
}

}  // namespace

bool LooksLikeJson(std::string_view bytes) {
  for (char c : PastByteOrderMark(bytes)) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    return c == '{' || c == '[';
  }
  return false;
}

void ReadNetworkJson(std::string_view text, Network& net) {
  text = PastByteOrderMark(text);
  Json doc;
  try {
    doc = Json::parse(text.begin(), text.end());
  } catch (const Json::exception& e) {
    // A syntax error, or a number beyond the double range.
    // The library's words name the byte where the text stops being JSON.
    std::string what = e.what();
    const auto at = what.find("parse error");
    throw NetworkJsonError("not JSON: " + (at == std::string::npos ? what : what.substr(at)));
  }
  ObjectAt(doc, "the document");
  static const std::string kKeys[] = {"liquid",      kDemandModelKey, "nodes",       "equipment",
                                      "type_counts", "inp_flow_unit", "inp_sections"};
  RefuseUnknownKeys(doc, kKeys, "", "a network");
  auto fresh = std::make_unique<Network>();
  Network& n = *fresh;
  ReadLiquid(doc, n.Liquid);
  if (doc.contains(kDemandModelKey)) ReadDemandModel(doc, n.Demand);

  const Json& nodes = Member(doc, "nodes", "network");
  if (!nodes.is_array()) throw NetworkJsonError("nodes: not an array");
  const Json& equipment = Member(doc, "equipment", "network");
  if (!equipment.is_array()) throw NetworkJsonError("equipment: not an array");
  if (nodes.size() > 2147483646u || equipment.size() > 2147483646u) throw NetworkJsonError("network: too many records");
  SizeRecordTables(n, static_cast<int>(nodes.size()), static_cast<int>(equipment.size()));

  int k = 0;
  for (const Json& v : nodes) {
    ++k;
    ReadNode(v, "nodes[" + std::to_string(k - 1) + "]", n.Node[k], n.Positions);
  }
  n.NumNodes = k;
  k = 0;
  // The nodes' elevations by name, made only for a reservoir given by its
  // head; the first record of a name, as the compiler takes it.
  std::unordered_map<std::string, double> elevations;
  auto elevation = [&](const std::string& name) -> const double* {
    if (elevations.empty()) {
      for (int i = n.NumNodes; i >= 1; --i) elevations[n.Node[i].NodeName] = n.Node[i].NodeElev;
    }
    const auto it = elevations.find(name);
    return it == elevations.end() ? nullptr : &it->second;
  };
  for (const Json& v : equipment) {
    ++k;
    ReadItem(v, "equipment[" + std::to_string(k - 1) + "]", n.Equip[k], n.Positions, n.Liquid, elevation);
    if (int* counter = TypeCounter(n, n.Equip[k].EType)) ++*counter;
  }
  n.NumEquip = k;
  // A control valve's own state would meet the way rules of a tank full or
  // empty at its end: refused.
  std::unordered_map<std::string, int> limited;
  for (int j = 1; j <= n.NumEquip; ++j) {
    if (n.Equip[j].EType == kInOut && n.Equip[j].Limit != TankLimit::kNone) limited.emplace(n.Equip[j].DnNode, j);
  }
  for (int j = 1; j <= n.NumEquip && !limited.empty(); ++j) {
    if (!IsControlValve(n.Equip[j].EType)) continue;
    for (const std::string* end : {&n.Equip[j].UpNode, &n.Equip[j].DnNode}) {
      if (const auto at = limited.find(*end); at != limited.end()) {
        throw NetworkJsonError("equipment[" + std::to_string(j - 1) + "]: " + KindWithArticle(n.Equip[j].EType) +
                               " at the node of a tank full or empty (" + NameUtf8(n.Equip[at->second].EName) +
                               ") cannot be held yet");
      }
    }
  }
  if (const auto counts = doc.find("type_counts"); counts != doc.end()) ReadTypeCounts(*counts, n);
  if (const auto unit = doc.find("inp_flow_unit"); unit != doc.end()) n.Source = ReadFlowUnit(*unit);
  if (const auto kept = doc.find("inp_sections"); kept != doc.end()) n.Source.sections = ReadKeptSections(*kept);

  // Everything read: only now does the network change.
  net.Liquid = std::move(n.Liquid);
  net.Demand = n.Demand;
  TakeRecordCounts(net, n);
  for (int i = 1; i <= n.NumNodes; ++i) net.Node[i] = std::move(n.Node[i]);
  for (int j = 1; j <= n.NumEquip; ++j) net.Equip[j] = std::move(n.Equip[j]);
  net.Positions = std::move(n.Positions);
  net.Source = std::move(n.Source);
  net.NotCompiled = 1;
}

}  // namespace kalvo
