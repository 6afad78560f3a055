#include "cli/network_json.h"

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "report/results_formats.h"
#include "core/cp437.h"
#include "core/equipment_types.h"
#include "core/flow_formulas.h"
#include "core/records.h"

namespace kalvo::cli {

namespace {

using Json = nlohmann::ordered_json;

// A stored value the type gives no meaning is written under its own name
// (DataFieldNames has none for it).
constexpr const char* kRawNames[5] = {"D1", "D2", "D3", "D4", "D5"};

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

// UTF-8 back to code page 437 bytes; where stands for the field's path.
std::string NameBytes(const std::string& utf8, const std::string& where) {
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
  if (out.size() > 255) throw NetworkJsonError(where + ": longer than 255 characters");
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

std::string StringAt(const Json& v, const std::string& where) {
  if (!v.is_string()) throw NetworkJsonError(where + ": not a string");
  return NameBytes(v.get<std::string>(), where);
}

const Json& ObjectAt(const Json& v, const std::string& where) {
  if (!v.is_object()) throw NetworkJsonError(where + ": not an object");
  return v;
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

}  // namespace

std::string NetworkJson(const Network& net) {
  Json doc = Json::object();
  doc["liquid"] = {{"name", NameUtf8(net.Liquid.LiquidName)},
                   {"density_lb_ft3", Number(net.Liquid.Density)},
                   {"viscosity_cp", Number(net.Liquid.Viscosity)},
                   {"entered", net.Liquid.LiquidEntered}};
  Json& nodes = doc["nodes"] = Json::array();
  for (int n = 1; n <= NodeCount(net); ++n) {
    nodes.push_back({{"name", NameUtf8(net.Node[n].NodeName)},
                     {"elevation_ft", Number(net.Node[n].NodeElev)},
                     {"net_flow_gpm", Number(net.Node[n].NetFlow)}});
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
    for (int k = 0; k < 5; ++k) {
      if (names[k].empty()) continue;
      item[names[k]] = Number(pipe && k == 2 ? roughness.ratio : d[k]);
    }
    if (pipe && !roughness.exact && std::isfinite(e.D3)) item[kRawNames[2]] = Number(e.D3);
    for (int k = 0; k < 5; ++k) {
      // -0.0 is kept too: it is written "-0" in a data file.
      if (names[k].empty() && (d[k] != 0 || std::signbit(d[k]))) item[kRawNames[k]] = Number(d[k]);
    }
    if (const auto at = net.Positions.vertices.find(e.EName); at != net.Positions.vertices.end()) {
      Json& points = item["vertices"] = Json::array();
      for (const MapPoint& p : at->second) points.push_back({Number(p.x), Number(p.y)});
    }
    equipment.push_back(std::move(item));
  }
  // The type counters, only where they disagree with the records (a data
  // file can carry such counters; the compiler refuses them).
  int byType[5] = {0, 0, 0, 0, 0};
  for (int j = 1; j <= EquipCount(net); ++j) {
    if (net.Equip[j].EType >= 1 && net.Equip[j].EType <= 4) ++byType[net.Equip[j].EType];
  }
  if (byType[kPipe] != net.NumPipes || byType[kValve] != net.NumValves || byType[kPump] != net.NumPumps ||
      byType[kInOut] != net.NumInOut) {
    doc["type_counts"] = {{"pipes", net.NumPipes}, {"valves", net.NumValves}, {"pumps", net.NumPumps},
                          {"inlet_outlets", net.NumInOut}};
  }
  return doc.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

bool LooksLikeJson(std::string_view bytes) {
  for (char c : bytes) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    return c == '{' || c == '[';
  }
  return false;
}

void ReadNetworkJson(std::string_view text, Network& net) {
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
  auto fresh = std::make_unique<Network>();
  Network& n = *fresh;

  const Json& liquid = ObjectAt(Member(doc, "liquid", "network"), "liquid");
  n.Liquid.LiquidName = StringAt(Member(liquid, "name", "liquid"), "liquid.name");
  n.Liquid.Density = NumberAt(Member(liquid, "density_lb_ft3", "liquid"), "liquid.density_lb_ft3");
  n.Liquid.Viscosity = NumberAt(Member(liquid, "viscosity_cp", "liquid"), "liquid.viscosity_cp");
  const auto entered = liquid.find("entered");
  if (entered != liquid.end()) {
    const double x = NumberAt(*entered, "liquid.entered");
    if (x != std::floor(x) || x < -32768 || x > 32767) throw NetworkJsonError("liquid.entered: not a 16-bit whole number");
    n.Liquid.LiquidEntered = static_cast<Int16>(x);
  } else {
    n.Liquid.LiquidEntered = 1;
  }

  const Json& nodes = Member(doc, "nodes", "network");
  if (!nodes.is_array()) throw NetworkJsonError("nodes: not an array");
  const Json& equipment = Member(doc, "equipment", "network");
  if (!equipment.is_array()) throw NetworkJsonError("equipment: not an array");
  if (nodes.size() > 2147483646u || equipment.size() > 2147483646u) throw NetworkJsonError("network: too many records");
  SizeRecordTables(n, static_cast<int>(nodes.size()), static_cast<int>(equipment.size()));

  int k = 0;
  for (const Json& v : nodes) {
    ++k;
    const std::string at = "nodes[" + std::to_string(k - 1) + "]";
    ObjectAt(v, at);
    NodeRecord& r = n.Node[k];
    r.NodeName = StringAt(Member(v, "name", at), at + ".name");
    r.NodeElev = NumberAt(Member(v, "elevation_ft", at), at + ".elevation_ft");
    r.NetFlow = NumberAt(Member(v, "net_flow_gpm", at), at + ".net_flow_gpm");
    ReadNodePosition(v, at, r.NodeName, n.Positions);
  }
  n.NumNodes = k;

  k = 0;
  for (const Json& v : equipment) {
    ++k;
    const std::string at = "equipment[" + std::to_string(k - 1) + "]";
    ObjectAt(v, at);
    EquipRecord& r = n.Equip[k];
    const Json& type = Member(v, "type", at);
    if (type.is_string()) {
      const std::string word = type.get<std::string>();
      int code = -1;
      for (int t = kNoType; t <= kInOut; ++t) {
        if (word == TypeWord(t)) code = t;
      }
      if (code < 0) throw NetworkJsonError(at + ".type: not pipe, valve, pump, inlet/outlet or none");
      r.EType = static_cast<Int16>(code);
    } else {
      const double x = NumberAt(type, at + ".type");
      if (x != std::floor(x) || x < -32768 || x > 32767) throw NetworkJsonError(at + ".type: not a type");
      r.EType = static_cast<Int16>(x);
    }
    r.EName = StringAt(Member(v, "name", at), at + ".name");
    r.UpNode = StringAt(Member(v, "up_node", at), at + ".up_node");
    r.DnNode = StringAt(Member(v, "down_node", at), at + ".down_node");
    ReadVertices(v, at, r.EName, n.Positions);
    double d[5] = {0, 0, 0, 0, 0};
    const auto names = DataFieldNames(r.EType);
    for (int f = 0; f < 5; ++f) {
      if (!names[f].empty()) {
        d[f] = NumberAt(Member(v, names[f].c_str(), at), at + "." + names[f]);
      } else if (const auto it = v.find(kRawNames[f]); it != v.end()) {
        d[f] = NumberAt(*it, at + "." + kRawNames[f]);
      }
    }
    if (r.EType == kPipe) {
      // The stored D3 where the writer had to add it, else the ratio over 12.
      const double ratio = d[2];
      if (const auto it = v.find(kRawNames[2]); it != v.end()) {
        d[2] = NumberAt(*it, at + "." + kRawNames[2]);
        if (RatioOf(d[2]).ratio != ratio) {
          throw NetworkJsonError(at + "." + kRawNames[2] + ": does not agree with relative_roughness");
        }
      } else {
        d[2] = ratio / law::kRoughnessInPerFt;
      }
    }
    r.D1 = d[0], r.D2 = d[1], r.D3 = d[2], r.D4 = d[3], r.D5 = d[4];
    if (int* counter = TypeCounter(n, r.EType)) ++*counter;
  }
  n.NumEquip = k;

  if (const auto counts = doc.find("type_counts"); counts != doc.end()) {
    ObjectAt(*counts, "type_counts");
    auto count = [&](const char* key) {
      const double x = NumberAt(Member(*counts, key, "type_counts"), std::string("type_counts.") + key);
      if (x != std::floor(x) || x < -2147483648.0 || x > 2147483647.0) {
        throw NetworkJsonError(std::string("type_counts.") + key + ": not a whole number");
      }
      return static_cast<int>(x);
    };
    n.NumPipes = count("pipes");
    n.NumValves = count("valves");
    n.NumPumps = count("pumps");
    n.NumInOut = count("inlet_outlets");
  }

  // Everything read: only now does the network change.
  net.Liquid = std::move(n.Liquid);
  TakeRecordCounts(net, n);
  for (int i = 1; i <= n.NumNodes; ++i) net.Node[i] = std::move(n.Node[i]);
  for (int j = 1; j <= n.NumEquip; ++j) net.Equip[j] = std::move(n.Equip[j]);
  net.Positions = std::move(n.Positions);
  net.NotCompiled = 1;
}

}  // namespace kalvo::cli
