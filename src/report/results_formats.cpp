#include "report/results_formats.h"

#include <algorithm>
#include <array>
#include <deque>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/flow_formulas.h"
#include "core/cp437.h"
#include "core/design_figures.h"
#include "core/equipment_types.h"
#include "core/fittings.h"
#include "core/text.h"
#include "report/listing_lines.h"

namespace kalvo {

namespace {

using Json = nlohmann::ordered_json;
using units::Quantity;
using units::System;


bool ValidNode(const Network& net, int n) { return n >= 1 && n <= CompNodeCount(net); }

std::string Trimmed(std::string_view s) { return std::string(Trim(s)); }

// One node of the results, as both the JSON and the CSV carry it.
// A column of the results: its meaning and its quantity make its key in
// either unit system ("flow" and a flow: "flow_gpm", "flow_m3h").
struct Column {
  std::string_view meaning;
  Quantity quantity;
  bool flag = false;  // a yes or no, as true or false
  std::string Key(System s) const { return units::Key(meaning, quantity, s); }
};

// A value of a column, in US units; a flag's value is 0 or 1.
struct Field {
  const Column* column;
  double value;
};

constexpr Column kName{"name", Quantity::kNone}, kType{"type", Quantity::kNone}, kUpNode{"up_node", Quantity::kNone},
    kDownNode{"down_node", Quantity::kNone}, kFlow{"flow", Quantity::kFlow},
    kUpPressure{"up_pressure", Quantity::kGaugePressure}, kDownPressure{"down_pressure", Quantity::kGaugePressure},
    kDeltaP{"delta_p", Quantity::kPressureDiff};
constexpr Column kNodeName{"name", Quantity::kNone}, kElevation{"elevation", Quantity::kLength},
    kNodePressure{"pressure", Quantity::kGaugePressure}, kNetFlow{"net_flow", Quantity::kFlow},
    kFlowError{"flow_error", Quantity::kFlow}, kFixed{"fixed", Quantity::kNone, true},
    kNodeHead{"head", Quantity::kHead}, kNodeAbsPressure{"pressure", Quantity::kAbsPressure};

// The data fields' columns: each type's fields that the results show, as
// the type table names them. A pipe's D3 holds the absolute roughness in ft
// per inch of diameter; in its place stand the absolute roughness and the
// relative roughness the law uses.
// Made once per kind: the CSV finds a cell's column by its address.
const std::array<Column, 5>& FieldColumns(const EquipType& type) {
  static std::deque<std::pair<const EquipType*, std::array<Column, 5>>> made;
  for (const auto& [kind, columns] : made) {
    if (kind == &type) return columns;
  }
  std::array<Column, 5> columns{};
  for (std::size_t d = 0; d < 5; ++d) columns[d] = {type.fields[d].meaning, type.fields[d].quantity};
  return made.emplace_back(&type, columns).second;
}
constexpr Column kRoughnessFt{"roughness", Quantity::kLength}, kRoughness{"relative_roughness", Quantity::kNone};
bool IsPipeRoughness(const EquipType& type, std::size_t d) { return type.code == kPipe && d == 2; }

// The design figures, in the CSV's column order after the data.
constexpr Column kVelocity{"velocity", Quantity::kVelocity}, kReynolds{"reynolds_number", Quantity::kNone},
    kFriction{"friction_factor", Quantity::kNone}, kLossHead100{"head_loss", Quantity::kHeadPer100},
    kLossPressure100{"head_loss", Quantity::kPressurePer100}, kLowFlow{"low_flow_range", Quantity::kNone, true},
    kValveLossPressure{"head_loss", Quantity::kPressureDiff}, kValveLossHead{"head_loss", Quantity::kHead},
    kPumpHead{"head", Quantity::kHead}, kPumpPower{"power", Quantity::kPower},
    kRatedFraction{"fraction_of_rated_flow", Quantity::kNone}, kMinorLossPsi{"minor_loss", Quantity::kPressureDiff},
    kMinorLossFt{"minor_loss", Quantity::kHead};

// The first of columns with column's meaning and unit, or column itself.
const Column* SharedColumn(const Column* column, const std::vector<const Column*>& columns) {
  for (const Column* c : columns) {
    if (c->meaning == column->meaning && c->quantity == column->quantity) return c;
  }
  return column;
}

// The CSV's equipment columns after the common ones: the data fields by
// type in table order, then the design figures.
// Made again only when a kind has been added since.
const std::vector<const Column*>& EquipmentColumns() {
  static std::vector<const Column*> c;
  static std::size_t kinds = 0;
  if (kinds == EquipKinds().size()) return c;
  kinds = EquipKinds().size();
  c.clear();
  for (const EquipType& t : EquipKinds()) {
    for (std::size_t d = 0; d < 5; ++d) {
      // A field of the same meaning and unit as an earlier kind's (a
      // throttle's diameter_in, a pipe's) shares its column.
      if (t.fields[d].shown && SharedColumn(&FieldColumns(t)[d], c) == &FieldColumns(t)[d]) c.push_back(&FieldColumns(t)[d]);
      if (IsPipeRoughness(t, d)) c.insert(c.end(), {&kRoughnessFt, &kRoughness});
    }
  }
  c.insert(c.end(), {&kVelocity, &kReynolds, &kFriction, &kLossHead100, &kLossPressure100, &kLowFlow,
                     &kValveLossPressure, &kValveLossHead, &kPumpHead, &kPumpPower, &kRatedFraction,
                     &kMinorLossPsi, &kMinorLossFt});
  return c;
}

struct NodeRow {
  std::string name;
  double elevation, pressure, netFlow, flowError;
  bool fixed;
  NodeFigures figures;
};

NodeRow NodeAt(const Network& net, int n) {
  const bool fixed = n > net.Comp.NumUnknown;
  return {NameUtf8(net.Comp.NodeTab[n]), net.Node[n].NodeElev, NodeGaugePressure(net, n), net.Node[n].NetFlow,
          fixed ? 0.0 : net.Sol.FlowErr[n], fixed, NodeFiguresOf(net, n)};
}

// The data fields of an equipment record by type, then its design figures.
std::vector<Field> DataFields(const Network& net, int j) {
  const EquipRecord& e = net.Equip[j];
  const EquipType* type = FindEquipType(e.EType);
  if (!type) return {};
  const double values[] = {e.D1, e.D2, e.D3, e.D4, e.D5};
  std::vector<Field> fields;
  for (std::size_t d = 0; d < 5; ++d) {
    if (type->fields[d].shown) fields.push_back({SharedColumn(&FieldColumns(*type)[d], EquipmentColumns()), values[d]});
    if (IsPipeRoughness(*type, d)) {
      fields.insert(fields.end(), {{&kRoughnessFt, e.D3 * e.D1}, {&kRoughness, law::kRoughnessInPerFt * e.D3}});
    }
  }
  switch (e.EType) {
    case kPipe: {
      const PipeFigures f = PipeFiguresOf(net, j);
      fields.insert(fields.end(), {{&kVelocity, f.velocityFtS},
                                   {&kReynolds, f.reynoldsNumber},
                                   {&kFriction, f.frictionFactor},
                                   {&kLossHead100, f.headLossFtPer100Ft},
                                   {&kLossPressure100, f.headLossPsiPer100Ft},
                                   {&kLowFlow, f.lowFlowRange ? 1.0 : 0.0}});
      // Beside the friction, the drop of the fittings and minor_loss_k.
      if (HasMinorLoss(e)) fields.insert(fields.end(), {{&kMinorLossPsi, f.minorLossPsi}, {&kMinorLossFt, f.minorLossFt}});
      break;
    }
    case kValve: {
      const ValveFigures f = ValveFiguresOf(net, j);
      fields.insert(fields.end(), {{&kValveLossPressure, f.headLossPsi}, {&kValveLossHead, f.headLossFt}});
      break;
    }
    case kPump: {
      const PumpFigures f = PumpFiguresOf(net, j);
      fields.insert(fields.end(),
                    {{&kPumpHead, f.headFt}, {&kPumpPower, f.powerHp}, {&kRatedFraction, f.fractionOfRatedFlow}});
      break;
    }
    default: break;
  }
  return fields;
}

double Converted(const Field& f, System s) { return units::Convert(f.value, f.column->quantity, s); }

// One equipment record of the results. An inlet/outlet's upstream end is
// outside the network, so it has no upstream pressure and no difference.
struct EquipRow {
  std::string name, type, up, down;
  double flow;
  std::optional<double> upPressure, downPressure, deltaP;
  std::vector<Field> data;
  std::string status{};  // "open" or "closed" for an item with a law, else empty
};

std::optional<double> PressureAt(const Network& net, int n) {
  if (!ValidNode(net, n)) return std::nullopt;
  return NodeGaugePressure(net, n);
}

EquipRow EquipAt(const Network& net, int j) {
  EquipRow row{NameUtf8(net.Equip[j].EName), std::string(TypeWord(net.Equip[j].EType, "none")),
               NameUtf8(net.Equip[j].UpNode),
               NameUtf8(net.Equip[j].DnNode), net.Item[j].Flow, {}, {}, {},
               DataFields(net, j)};
  // A check valve the run closed is closed as a closed item is.
  if (HasLaw(net.Equip[j].EType)) row.status = StatusWord(ClosedInSolution(net, j) ? ItemStatus::kClosed : ItemStatus::kOpen);
  row.downPressure = PressureAt(net, net.Comp.DnNodeNo[j]);
  if (net.Equip[j].EType != kInOut) {
    row.upPressure = PressureAt(net, net.Comp.UpNodeNo[j]);
    if (row.upPressure && row.downPressure) {
      // A drop for pipes and valves, a rise for pumps, as the listings show.
      row.deltaP = ListedDifference(net.Equip[j].EType, *row.upPressure, *row.downPressure);
    }
  }
  return row;
}

// The node of the largest error once there has been an iteration.
Json MaxErrNodeOrNull(const Network& net) {
  if (net.Sol.IterCount <= 0) return nullptr;
  return NameUtf8(CompNodeName(net, net.Sol.MaxErrNode));
}

Json Number(double x) { return std::isfinite(x) ? Json(x) : Json(nullptr); }

// Writes one JSON document member by member in the layout of dump(2): each
// member or element on a line of its own, two spaces deeper per level, empty
// containers as "{}" and "[]". The library's serializer writes every value,
// so strings are escaped and numbers spelled as it does. Keys are plain
// ASCII words and stand as they are. Names are code page 437 bytes of the
// data file carried as UTF-8; anything that is not UTF-8 is replaced.
// The serializer class is in the library's detail namespace (3.11): its
// public interface has no call that writes one value into a string of ours,
// and a whole document costs more than the rest of a solve of LARGE.NET.
// True when every byte of text is printable ASCII other than '"' and '\\'.
bool PlainAscii(std::string_view text) {
  for (const unsigned char c : text) {
    if (c < 0x20 || c > 0x7e || c == '"' || c == '\\') return false;
  }
  return true;
}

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
  // Opens an object as the next element of the array open now.
  void ObjectElement() {
    Element();
    Open('{');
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
  // A string member: one of printable ASCII without a quote or a backslash
  // stands as it is, which is what the serializer writes for it; any other
  // goes through the serializer.
  void Member(std::string_view key, const std::string& text) {
    if (!PlainAscii(text)) {
      Member(key, Json(text));
      return;
    }
    Key(key);
    out_ += '"';
    out_ += text;
    out_ += '"';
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

// The member key: an array with one object per item, its members written by
// writeMembers(item); a large array goes to the sink an object at a time.
// Record numbers 1..count as a range (a plain one: not every compiler
// takes the standard library's number ranges).
struct Records {
  struct Iterator {
    int n;
    int operator*() const { return n; }
    Iterator& operator++() {
      ++n;
      return *this;
    }
    bool operator!=(const Iterator& o) const { return n != o.n; }
  };
  int count;
  Iterator begin() const { return {1}; }
  Iterator end() const { return {count + 1}; }
};

template <typename Items, typename WriteMembers>
void ObjectArray(JsonWriter& w, TextSink& sink, std::string_view key, const Items& items, WriteMembers writeMembers) {
  w.Key(key);
  w.Open('[');
  for (const auto& item : items) {
    w.ObjectElement();
    writeMembers(item);
    w.Close('}');
    sink.Spill();
  }
  w.Close(']');
}

// A listing with the units of its columns on the line under its heading.
void AppendListing(std::string& out, const ResultsListing& list, const ListingRow& unitsLine) {
  if (!out.empty()) out += '\n';
  out += Trimmed(list.title) + '\n';
  out += ListingLine({{list.headingCol, list.heading}}) + '\n';
  out += ListingLine(unitsLine) + '\n';
  out += ListingLine({{list.headingCol, std::string(static_cast<std::size_t>(list.ruleLength), '-')}}) + '\n';
  for (const ListingRow& row : list.rows) out += VisibleText(ListingLine(row)) + '\n';
}

std::string LabelOf(Quantity q, System s) { return std::string(units::Label(q, s)); }

// A design figure as the details tables show it: six significant digits.
std::string FigureText(double x) {
  if (!std::isfinite(x)) return "-";
  std::array<char, 32> buf{};
  const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), x, std::chars_format::general, 6);
  return std::string(buf.data(), res.ptr);
}

// A table of design figures: a title, two heading lines (what, then its
// unit), a rule, and a row per item; the name in the first 10 columns, each
// figure in 12.
struct FigureTable {
  std::string title;
  std::vector<std::pair<std::string, std::string>> headings;  // what, unit
  std::vector<std::vector<std::string>> rows;
};

// Each cell padded to its column's width, or followed by one blank when it
// is as long or longer. A long name is cut so that its row ends within the
// wider of the rule and 80 columns; its full text is in the JSON.
void AppendFigureTable(std::string& out, const FigureTable& t) {
  const std::size_t rule = 10 + 12 * (t.headings.size() - 1);
  const std::size_t lineWidth = std::max<std::size_t>(rule, 80);
  auto line = [&](auto cell) {
    std::string rest;
    for (std::size_t i = 1; i < t.headings.size(); ++i) {
      std::string c = cell(i);
      if (c.size() < 12) c.resize(12, ' ');
      else c += ' ';
      rest += c;
    }
    rest.erase(rest.find_last_not_of(' ') + 1);
    std::string text = cell(0);
    const std::size_t room = lineWidth > rest.size() + 1 ? lineWidth - rest.size() - 1 : 0;
    if (text.size() > std::max<std::size_t>(room, 9)) text.resize(std::max<std::size_t>(room, 9));
    if (text.size() < 10) text.resize(10, ' ');
    else text += ' ';
    text += rest;
    text.erase(text.find_last_not_of(' ') + 1);
    out += text + '\n';
  };
  out += '\n' + t.title + '\n';
  line([&](std::size_t i) { return t.headings[i].first; });
  line([&](std::size_t i) { return t.headings[i].second; });
  out += std::string(rule, '-') + '\n';
  for (const auto& row : t.rows) line([&](std::size_t i) { return row[i]; });
}

void AppendDesignFigures(std::string& out, const Network& net, System s) {
  FigureTable pipes{"PIPE DESIGN FIGURES",
                    {{"EName", ""},
                     {"Velocity", LabelOf(Quantity::kVelocity, s)},
                     {"Reynolds", "number"},
                     {"Friction", "factor"},
                     {"Head loss", LabelOf(Quantity::kHeadPer100, s)},
                     {"Head loss", LabelOf(Quantity::kPressurePer100, s)},
                     {"Low flow", "range"}},
                    {}};
  FigureTable valves{"VALVE DESIGN FIGURES",
                     {{"EName", ""},
                      {"Head loss", LabelOf(Quantity::kPressureDiff, s)},
                      {"Head loss", LabelOf(Quantity::kHead, s)}},
                     {}};
  FigureTable pumps{"PUMP DESIGN FIGURES",
                    {{"EName", ""},
                     {"Head", LabelOf(Quantity::kHead, s)},
                     {"Power", LabelOf(Quantity::kPower, s)},
                     {"Flow", "of rated"}},
                    {}};
  // The pipes with fittings or minor_loss_k: their K and their minor loss
  // beside their friction loss; the check valves: their status and the
  // pressure difference a closed one holds back.
  FigureTable minor{"MINOR LOSS FIGURES",
                    {{"EName", ""},
                     {"K", "sum"},
                     {"Minor loss", LabelOf(Quantity::kPressureDiff, s)},
                     {"Minor loss", LabelOf(Quantity::kHead, s)},
                     {"Friction", LabelOf(Quantity::kPressureDiff, s)}},
                    {}};
  FigureTable checks{"CHECK VALVES",
                     {{"EName", ""}, {"Status", ""}, {"Held back", LabelOf(Quantity::kPressureDiff, s)}},
                     {}};
  for (int j = 1; j <= EquipCount(net); ++j) {
    const std::string& name = net.Equip[j].EName;
    if (net.Equip[j].CheckValve && HasLaw(net.Equip[j].EType)) {
      const bool shut = net.Item[j].Shut;
      const double held = ValidNode(net, net.Comp.UpNodeNo[j]) && ValidNode(net, net.Comp.DnNodeNo[j])
                              ? net.Sol.NodePress[net.Comp.DnNodeNo[j]] - net.Sol.NodePress[net.Comp.UpNodeNo[j]]
                              : 0;
      checks.rows.push_back({name, StatusWord(ClosedInSolution(net, j) ? ItemStatus::kClosed : ItemStatus::kOpen),
                             shut ? FigureText(units::Convert(held, Quantity::kPressureDiff, s)) : ""});
    }
    switch (net.Equip[j].EType) {
      case kPipe: {
        const PipeFigures f = PipeFiguresOf(net, j);
        if (HasMinorLoss(net.Equip[j])) {
          minor.rows.push_back({name, FigureText(MinorLossK(net.Equip[j], net.Equip[j].D1)),
                                FigureText(units::Convert(f.minorLossPsi, Quantity::kPressureDiff, s)),
                                FigureText(units::Convert(f.minorLossFt, Quantity::kHead, s)),
                                FigureText(units::Convert(f.headLossPsiPer100Ft * net.Equip[j].D2 / 100,
                                                          Quantity::kPressureDiff, s))});
        }
        pipes.rows.push_back({name, FigureText(units::Convert(f.velocityFtS, Quantity::kVelocity, s)),
                              FigureText(f.reynoldsNumber), FigureText(f.frictionFactor),
                              FigureText(units::Convert(f.headLossFtPer100Ft, Quantity::kHeadPer100, s)),
                              FigureText(units::Convert(f.headLossPsiPer100Ft, Quantity::kPressurePer100, s)),
                              f.lowFlowRange ? "yes" : "no"});
        break;
      }
      case kValve: {
        const ValveFigures f = ValveFiguresOf(net, j);
        valves.rows.push_back({name, FigureText(units::Convert(f.headLossPsi, Quantity::kPressureDiff, s)),
                               FigureText(units::Convert(f.headLossFt, Quantity::kHead, s))});
        break;
      }
      case kPump: {
        const PumpFigures f = PumpFiguresOf(net, j);
        pumps.rows.push_back({name, FigureText(units::Convert(f.headFt, Quantity::kHead, s)),
                              FigureText(units::Convert(f.powerHp, Quantity::kPower, s)),
                              FigureText(f.fractionOfRatedFlow)});
        break;
      }
      default: break;
    }
  }
  FigureTable nodes{"NODE DESIGN FIGURES",
                    {{"Node Name", ""},
                     {"Head", LabelOf(Quantity::kHead, s)},
                     {"Pressure", LabelOf(Quantity::kAbsPressure, s)}},
                    {}};
  for (int n = 1; n <= CompNodeCount(net); ++n) {
    const NodeFigures f = NodeFiguresOf(net, n);
    nodes.rows.push_back({net.Comp.NodeTab[n], FigureText(units::Convert(f.headFt, Quantity::kHead, s)),
                          FigureText(units::Convert(f.pressurePsia, Quantity::kAbsPressure, s))});
  }
  for (const FigureTable* t : {&pipes, &valves, &pumps, &nodes}) AppendFigureTable(out, *t);
  for (const FigureTable* t : {&minor, &checks}) {
    if (!t->rows.empty()) AppendFigureTable(out, *t);
  }
}

std::string CsvField(std::string_view s) {
  // A control character is data: quoted, so that no reader takes it for
  // the end of a record.
  if (s.find_first_of(",\"") == std::string_view::npos && std::none_of(s.begin(), s.end(), IsControl))
    return std::string(s);
  std::string q = "\"";
  for (char c : s) {
    if (c == '"') q += '"';
    q += c;
  }
  return q + '"';
}


void CsvLine(std::string& out, const std::vector<std::string>& fields) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i) out += ',';
    out += fields[i];
  }
  out += "\r\n";
}

}  // namespace

const std::array<ResultsWriter, 3> kResultsWriters = {{
    {"text",
     [](TextSink& sink, const Network& net, const RunSummary&, const ResultsOptions& o) { WriteResultsText(sink, net, o); }},
    {"json", WriteResultsJson, true},
    {"csv",
     [](TextSink& sink, const Network& net, const RunSummary&, const ResultsOptions& o) { WriteResultsCsv(sink, net, o); }},
}};

std::vector<std::string> ResultsFormatNames() {
  std::vector<std::string> names;
  for (const ResultsWriter& w : kResultsWriters) names.emplace_back(w.name);
  return names;
}

const ResultsWriter& ResultsWriterFor(std::string_view name) {
  for (const ResultsWriter& w : kResultsWriters) {
    if (w.name == name) return w;
  }
  return kResultsWriters[0];
}

std::string NameUtf8(std::string_view name) { return Cp437ToUtf8(name, ControlCodes::kKept); }

void WriteResultsText(TextSink& sink, const Network& net, const ResultsOptions& options) {
  const System s = options.units;
  const ListingScale scale{units::Factor(Quantity::kFlow, s), units::Factor(Quantity::kGaugePressure, s)};
  // The units under the heading's words.
  const ListingRow equipmentUnits = {{14, LabelOf(Quantity::kFlow, s)},
                                     {34, LabelOf(Quantity::kGaugePressure, s)},
                                     {54, LabelOf(Quantity::kGaugePressure, s)},
                                     {66, LabelOf(Quantity::kPressureDiff, s)}};
  std::string& out = sink.text;
  // A listing for each kind that has one, as the screens' results menu
  // lists them (pipes, valves, pumps), then any kind added.
  for (const EquipType& kind : EquipKinds()) {
    if (kind.listingTitle.empty()) continue;
    AppendListing(out, EquipmentResultsListing(net, kind.code, scale), equipmentUnits);
    sink.Spill();
  }
  AppendListing(out, InOutResultsListing(net, scale),
                {{32, LabelOf(Quantity::kFlow, s)}, {52, LabelOf(Quantity::kGaugePressure, s)}});
  sink.Spill();
  AppendListing(out, NodeResultsListing(net, scale),
                {{23, LabelOf(Quantity::kGaugePressure, s)}, {41, LabelOf(Quantity::kFlow, s)}});
  sink.Spill();
  if (options.details) AppendDesignFigures(out, net, s);
  sink.Finish();
}

std::string ResultsText(const Network& net, const ResultsOptions& options) {
  TextSink sink;
  WriteResultsText(sink, net, options);
  return std::move(sink.text);
}

void WriteResultsJson(TextSink& sink, const Network& net, const RunSummary& run, const ResultsOptions& options) {
  const System s = options.units;
  // Each column's key is made once: a large network writes it for every row.
  std::unordered_map<const Column*, std::string> keys;
  auto key = [s, &keys](const Column& c) -> const std::string& {
    auto it = keys.find(&c);
    if (it == keys.end()) it = keys.emplace(&c, c.Key(s)).first;
    return it->second;
  };
  auto value = [s](const Column& c, double us) { return Number(units::Convert(us, c.quantity, s)); };
  auto optional = [s](const Column& c, const std::optional<double>& us) {
    return us ? Number(units::Convert(*us, c.quantity, s)) : Json(nullptr);
  };
  const Column maxError{"max_error", Quantity::kFlow}, tolerance{"tolerance", Quantity::kFlow},
      density{"density", Quantity::kDensity}, viscosity{"viscosity", Quantity::kViscosity};
  std::string& out = sink.text;
  if (!sink.flush) out.reserve(EquipCount(net) * 720 + CompNodeCount(net) * 260 + 512);
  JsonWriter w(out);
  w.Open('{');
  w.Member("converged", run.converged);
  w.Member("iterations", net.Sol.IterCount);
  w.Member(key(maxError), value(maxError, net.Sol.MaxErr));
  w.Member("max_error_node", MaxErrNodeOrNull(net));
  w.Member(key(tolerance), value(tolerance, run.tolerance));
  w.Member("error", run.error.empty() ? Json(nullptr) : Json(NameUtf8(run.error)));
  ObjectArray(w, sink, "warnings", run.warnings, [&](const RunWarning& warning) {
    w.Member("kind", std::string(WarningKey(warning.kind)));
    w.Member(NodeWarning(warning.kind) ? "node" : "item", NameUtf8(WarningName(net, warning)));
    w.Member("text", NameUtf8(WarningText(net, warning)));
  });
  ObjectArray(w, sink, "compile_warnings", run.compileWarnings, [&](const CompileWarningRecord& warning) {
    w.Member("kind", warning.kind);
    w.Member("node", NameUtf8(warning.node));
    w.Member("text", NameUtf8(warning.text));
  });
  w.Key("liquid");
  w.Open('{');
  w.Member("name", NameUtf8(net.Liquid.LiquidName));
  w.Member(key(density), value(density, net.Liquid.Density));
  w.Member(key(viscosity), value(viscosity, net.Liquid.Viscosity));
  w.Close('}');
  // Nodes and equipment only for a run that matched the nodes: the flows and
  // pressures are then this run's.
  const Records nodes{run.hasResults ? CompNodeCount(net) : 0};
  const Records equipment{run.hasResults ? EquipCount(net) : 0};
  ObjectArray(w, sink, "nodes", nodes, [&](int n) {
    NodeRow r = NodeAt(net, n);
    w.Member("name", std::move(r.name));
    w.Member(key(kElevation), value(kElevation, r.elevation));
    w.Member(key(kNodePressure), value(kNodePressure, r.pressure));
    w.Member(key(kNetFlow), value(kNetFlow, r.netFlow));
    w.Member(key(kFlowError), value(kFlowError, r.flowError));
    w.Member("fixed", r.fixed);
    w.Member(key(kNodeHead), value(kNodeHead, r.figures.headFt));
    w.Member(key(kNodeAbsPressure), value(kNodeAbsPressure, r.figures.pressurePsia));
  });
  ObjectArray(w, sink, "equipment", equipment, [&](int i) {
    EquipRow r = EquipAt(net, i);
    w.Member("name", std::move(r.name));
    w.Member("type", std::move(r.type));
    w.Member("up_node", std::move(r.up));
    w.Member("down_node", std::move(r.down));
    if (!r.status.empty()) w.Member("status", std::move(r.status));
    w.Member(key(kFlow), value(kFlow, r.flow));
    w.Member(key(kUpPressure), optional(kUpPressure, r.upPressure));
    w.Member(key(kDownPressure), optional(kDownPressure, r.downPressure));
    w.Member(key(kDeltaP), optional(kDeltaP, r.deltaP));
    for (const Field& f : r.data) {
      w.Member(key(*f.column), f.column->flag ? Json(f.value != 0) : Number(Converted(f, s)));
    }
  });
  w.Close('}');
  out += '\n';
  sink.Finish();
}

std::string ResultsJson(const Network& net, const RunSummary& run, const ResultsOptions& options) {
  TextSink sink;
  WriteResultsJson(sink, net, run, options);
  return std::move(sink.text);
}

void WriteResultsCsv(TextSink& sink, const Network& net, const ResultsOptions& options) {
  const System s = options.units;
  auto number = [s](const Column& c, double us) { return ShortestNumber(units::Convert(us, c.quantity, s)); };
  std::string& out = sink.text;
  if (options.tables != CsvTables::kEquipment) {
    std::vector<std::string> header;
    for (const Column* c : {&kNodeName, &kElevation, &kNodePressure, &kNetFlow, &kFlowError, &kFixed, &kNodeHead,
                            &kNodeAbsPressure}) {
      header.push_back(c->Key(s));
    }
    CsvLine(out, header);
    for (int n = 1; n <= CompNodeCount(net); ++n) {
      const NodeRow r = NodeAt(net, n);
      CsvLine(out, {CsvField(r.name), number(kElevation, r.elevation), number(kNodePressure, r.pressure),
                    number(kNetFlow, r.netFlow), number(kFlowError, r.flowError), r.fixed ? "true" : "false",
                    number(kNodeHead, r.figures.headFt), number(kNodeAbsPressure, r.figures.pressurePsia)});
      sink.Spill();
    }
  }
  if (options.tables == CsvTables::kNodes) {
    sink.Finish();
    return;
  }
  if (options.tables == CsvTables::kBoth) out += "\r\n";
  std::vector<std::string> header;
  for (const Column* c : {&kName, &kType, &kUpNode, &kDownNode, &kFlow, &kUpPressure, &kDownPressure, &kDeltaP}) {
    header.push_back(c->Key(s));
  }
  for (const Column* c : EquipmentColumns()) header.push_back(c->Key(s));
  // Last, so that the columns before it keep their places.
  header.emplace_back("status");
  CsvLine(out, header);
  for (int i = 1; i <= EquipCount(net); ++i) {
    const EquipRow r = EquipAt(net, i);
    auto optional = [&](const Column& c, const std::optional<double>& us) {
      return us ? number(c, *us) : std::string();
    };
    std::vector<std::string> fields = {CsvField(r.name),
                                       CsvField(r.type),
                                       CsvField(r.up),
                                       CsvField(r.down),
                                       number(kFlow, r.flow),
                                       optional(kUpPressure, r.upPressure),
                                       optional(kDownPressure, r.downPressure),
                                       optional(kDeltaP, r.deltaP)};
    for (const Column* column : EquipmentColumns()) {
      std::string cell;
      for (const Field& f : r.data) {
        if (f.column == column) cell = column->flag ? (f.value != 0 ? "true" : "false") : ShortestNumber(Converted(f, s));
      }
      fields.push_back(cell);
    }
    fields.push_back(r.status);
    CsvLine(out, fields);
    sink.Spill();
  }
  sink.Finish();
}

std::string ResultsCsv(const Network& net, const ResultsOptions& options) {
  TextSink sink;
  WriteResultsCsv(sink, net, options);
  return std::move(sink.text);
}

}  // namespace kalvo
