#include "cli/results_formats.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/network_run.h"
#include "core/cp437.h"
#include "core/text.h"
#include "report/listing_lines.h"

namespace kalvo::cli {

namespace {

using Json = nlohmann::ordered_json;


bool ValidNode(const Network& net, int n) { return n >= 1 && n <= CompNodeCount(net); }

std::string Trimmed(std::string_view s) { return std::string(Trim(s)); }

// One node of the results, as both the JSON and the CSV carry it.
struct NodeRow {
  std::string name;
  double elevation, pressure, netFlow, flowError;
  bool fixed;
};

NodeRow NodeAt(const Network& net, int n) {
  const bool fixed = n > net.Comp.NumUnknown;
  return {NameUtf8(net.Comp.NodeTab[n]), net.Node[n].NodeElev, NodeGaugePressure(net, n), net.Node[n].NetFlow,
          fixed ? 0.0 : net.Sol.FlowErr[n], fixed};
}

// The data fields of an equipment record by type, under their meanings.
using Field = std::pair<const char*, double>;
std::vector<Field> DataFields(const Network& net, int j) {
  const auto names = DataFieldNames(net.Equip[j].EType);
  const double d[5] = {net.Equip[j].D1, net.Equip[j].D2, net.Equip[j].D3, net.Equip[j].D4, net.Equip[j].D5};
  std::vector<Field> fields;
  for (int k = 0; k < 5; ++k) {
    if (names[k] != nullptr) fields.emplace_back(names[k], d[k]);
  }
  return fields;
}

// Every data field name, in the CSV's column order.
constexpr std::array<const char*, 10> kDataColumns = {
    "diameter_in",      "length_ft",         "relative_roughness", "cv",             "block_pressure_psia",
    "pressure_50_psia", "pressure_100_psia", "pressure_150_psia",  "rated_flow_gpm", "pressure_psig"};

// One equipment record of the results. An inlet/outlet's upstream end is
// outside the network, so it has no upstream pressure and no difference.
struct EquipRow {
  std::string name, type, up, down;
  double flow;
  std::optional<double> upPressure, downPressure, deltaP;
  std::vector<Field> data;
};

std::optional<double> PressureAt(const Network& net, int n) {
  if (!ValidNode(net, n)) return std::nullopt;
  return NodeGaugePressure(net, n);
}

EquipRow EquipAt(const Network& net, int j) {
  const char* type = TypeWord(net.Equip[j].EType);
  EquipRow row{NameUtf8(net.Equip[j].EName), type != nullptr ? type : "none", NameUtf8(net.Equip[j].UpNode),
               NameUtf8(net.Equip[j].DnNode), net.Item[j].Flow, {}, {}, {},
               DataFields(net, j)};
  row.downPressure = PressureAt(net, net.Comp.DnNodeNo[j]);
  if (net.Equip[j].EType != kInOut) {
    row.upPressure = PressureAt(net, net.Comp.UpNodeNo[j]);
    if (row.upPressure && row.downPressure) {
      // A drop for pipes and valves, a rise for pumps, as the listings show.
      row.deltaP = net.Equip[j].EType == kPump ? *row.downPressure - *row.upPressure
                                         : *row.upPressure - *row.downPressure;
    }
  }
  return row;
}

// The node of the largest error once there has been an iteration.
Json MaxErrNodeOrNull(const Network& net) {
  if (net.Sol.IterCount <= 0) return nullptr;
  return NameUtf8(MaxErrNodeName(net));
}

Json Number(double x) { return std::isfinite(x) ? Json(x) : Json(nullptr); }
Json Number(const std::optional<double>& x) { return x ? Number(*x) : Json(nullptr); }

// Writes one JSON document member by member in the layout of dump(2): each
// member or element on a line of its own, two spaces deeper per level, empty
// containers as "{}" and "[]". The library's serializer writes every value,
// so strings are escaped and numbers spelled as it does. Keys are plain
// ASCII words and stand as they are. Names are code page 437 bytes of the
// data file carried as UTF-8; anything that is not UTF-8 is replaced.
// The serializer class is in the library's detail namespace (3.11): its
// public interface has no call that writes one value into a string of ours,
// and a whole document costs more than the rest of a solve of LARGE.NET.
class JsonWriter {
 public:
  explicit JsonWriter(std::string& out)
      : out_(out), values_(nlohmann::detail::output_adapter<char>(out), ' ', Json::error_handler_t::replace) {}

  void Open(char bracket) {
    out_ += bracket;
    empty_[++depth_] = true;
  }
  void Close(char bracket) {
    const bool empty = empty_[depth_];
    --depth_;
    if (!empty) NewLine(depth_);
    out_ += bracket;
  }
  // Starts an element of the array open now.
  void Element() {
    if (!empty_[depth_]) out_ += ',';
    empty_[depth_] = false;
    NewLine(depth_);
  }
  // Starts a member of the object open now; its value follows.
  void Key(std::string_view key) {
    Element();
    out_ += '"';
    out_ += key;
    out_ += "\": ";
  }
  void Member(std::string_view key, const Json& value) {
    Key(key);
    values_.dump(value, false, false, 0);
  }

 private:
  void NewLine(int level) {
    out_ += '\n';
    out_.append(static_cast<std::size_t>(2 * level), ' ');
  }

  std::string& out_;
  nlohmann::detail::serializer<Json> values_;
  std::array<bool, 8> empty_{};  // per open level: nothing written in it yet
  int depth_ = 0;
};

void AppendListing(std::string& out, const ResultsListing& list) {
  if (!out.empty()) out += '\n';
  out += Trimmed(list.title) + '\n';
  out += ListingLine({{list.headingCol, list.heading}}) + '\n';
  out += ListingLine({{list.headingCol, std::string(static_cast<std::size_t>(list.ruleLength), '-')}}) + '\n';
  for (const ListingRow& row : list.rows) out += ListingLine(row) + '\n';
}

std::string CsvField(std::string_view s) {
  if (s.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(s);
  std::string q = "\"";
  for (char c : s) {
    if (c == '"') q += '"';
    q += c;
  }
  return q + '"';
}

std::string CsvNumber(const std::optional<double>& x) { return x ? ShortestNumber(*x) : std::string(); }

void CsvLine(std::string& out, const std::vector<std::string>& fields) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i) out += ',';
    out += fields[i];
  }
  out += "\r\n";
}

}  // namespace

const char* TypeWord(Int16 type) {
  switch (type) {
    case kPipe: return "pipe";
    case kValve: return "valve";
    case kPump: return "pump";
    case kInOut: return "inlet/outlet";
    case kNoType: return "none";
    default: return nullptr;
  }
}

std::array<const char*, 5> DataFieldNames(Int16 type) {
  switch (type) {
    case kPipe: return {"diameter_in", "length_ft", "relative_roughness", nullptr, nullptr};
    case kValve: return {"cv", nullptr, nullptr, nullptr, nullptr};
    case kPump:
      return {"block_pressure_psia", "pressure_50_psia", "pressure_100_psia", "pressure_150_psia", "rated_flow_gpm"};
    case kInOut: return {"pressure_psig", nullptr, nullptr, nullptr, nullptr};
    default: return {nullptr, nullptr, nullptr, nullptr, nullptr};
  }
}

std::string NameUtf8(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (const unsigned char c : name) {
    if (c < 0x80) {
      out += static_cast<char>(c);
      continue;
    }
    // Every glyph of the code page is in the Basic Multilingual Plane.
    const char32_t u = Cp437ToUnicode(c);
    if (u < 0x800) {
      out += static_cast<char>(0xC0 | (u >> 6));
    } else {
      out += static_cast<char>(0xE0 | (u >> 12));
      out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    }
    out += static_cast<char>(0x80 | (u & 0x3F));
  }
  return out;
}

std::string ShortestNumber(double x) {
  if (!std::isfinite(x)) return {};
  std::array<char, 32> buf{};
  const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), x);
  return std::string(buf.data(), res.ptr);
}

std::string ResultsText(const Network& net) {
  std::string out;
  AppendListing(out, EquipmentResultsListing(net, kPipe));
  AppendListing(out, EquipmentResultsListing(net, kValve));
  AppendListing(out, EquipmentResultsListing(net, kPump));
  AppendListing(out, InOutResultsListing(net));
  AppendListing(out, NodeResultsListing(net));
  return out;
}

std::string ResultsJson(const Network& net, const RunSummary& run) {
  std::string out;
  out.reserve(EquipCount(net) * 480 + CompNodeCount(net) * 200 + 512);
  JsonWriter w(out);
  w.Open('{');
  w.Member("converged", run.converged);
  w.Member("iterations", net.Sol.IterCount);
  w.Member("max_error_gpm", Number(net.Sol.MaxErr));
  w.Member("max_error_node", MaxErrNodeOrNull(net));
  w.Member("tolerance_gpm", Number(run.tolerance));
  w.Member("error", run.error.empty() ? Json(nullptr) : Json(NameUtf8(run.error)));
  w.Key("liquid");
  w.Open('{');
  w.Member("name", NameUtf8(net.Liquid.LiquidName));
  w.Member("density_lb_ft3", Number(net.Liquid.Density));
  w.Member("viscosity_cp", Number(net.Liquid.Viscosity));
  w.Close('}');
  w.Key("nodes");
  w.Open('[');
  for (int n = 1; run.hasResults && n <= CompNodeCount(net); ++n) {
    NodeRow r = NodeAt(net, n);
    w.Element();
    w.Open('{');
    w.Member("name", std::move(r.name));
    w.Member("elevation_ft", Number(r.elevation));
    w.Member("pressure_psig", Number(r.pressure));
    w.Member("net_flow_gpm", Number(r.netFlow));
    w.Member("flow_error_gpm", Number(r.flowError));
    w.Member("fixed", r.fixed);
    w.Close('}');
  }
  w.Close(']');
  w.Key("equipment");
  w.Open('[');
  for (int i = 1; run.hasResults && i <= EquipCount(net); ++i) {
    EquipRow r = EquipAt(net, i);
    w.Element();
    w.Open('{');
    w.Member("name", std::move(r.name));
    w.Member("type", std::move(r.type));
    w.Member("up_node", std::move(r.up));
    w.Member("down_node", std::move(r.down));
    w.Member("flow_gpm", Number(r.flow));
    w.Member("up_pressure_psig", Number(r.upPressure));
    w.Member("down_pressure_psig", Number(r.downPressure));
    w.Member("delta_p_psi", Number(r.deltaP));
    for (const auto& [key, value] : r.data) w.Member(key, Number(value));
    w.Close('}');
  }
  w.Close(']');
  w.Close('}');
  out += '\n';
  return out;
}

std::string ResultsCsv(const Network& net) {
  std::string out;
  CsvLine(out, {"name", "elevation_ft", "pressure_psig", "net_flow_gpm", "flow_error_gpm", "fixed"});
  for (int n = 1; n <= CompNodeCount(net); ++n) {
    const NodeRow r = NodeAt(net, n);
    CsvLine(out, {CsvField(r.name), ShortestNumber(r.elevation), ShortestNumber(r.pressure),
                  ShortestNumber(r.netFlow), ShortestNumber(r.flowError), r.fixed ? "true" : "false"});
  }
  out += "\r\n";
  std::vector<std::string> header = {"name",          "type",          "up_node",          "down_node",
                                     "flow_gpm",      "up_pressure_psig", "down_pressure_psig", "delta_p_psi"};
  header.insert(header.end(), kDataColumns.begin(), kDataColumns.end());
  CsvLine(out, header);
  for (int i = 1; i <= EquipCount(net); ++i) {
    const EquipRow r = EquipAt(net, i);
    std::vector<std::string> fields = {CsvField(r.name),         CsvField(r.type),
                                       CsvField(r.up),           CsvField(r.down),
                                       ShortestNumber(r.flow),   CsvNumber(r.upPressure),
                                       CsvNumber(r.downPressure), CsvNumber(r.deltaP)};
    for (const char* column : kDataColumns) {
      std::string cell;
      for (const auto& [key, value] : r.data) {
        if (std::string_view(key) == column) cell = ShortestNumber(value);
      }
      fields.push_back(cell);
    }
    CsvLine(out, fields);
  }
  return out;
}

}  // namespace kalvo::cli
