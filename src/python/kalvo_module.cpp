// The engine for Python (the package kalvo wraps it): one network held in
// memory, changed record by record through the JSON network reader, compiled
// again only when its topology changes, solved with the interpreter's lock
// released, and its results as columns that NumPy reads without copying.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <charconv>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "compile/compiler.h"
#include "core/cp437.h"
#include "core/datafile.h"
#include "core/equipment_types.h"
#include "core/numtext.h"
#include "core/records.h"
#include "draw/drawing.h"
#include "engine/draw_loader.h"
#include "core/errors.h"
#include "engine/network_export.h"
#include "engine/network_run.h"
#include "exchange/finite_values.h"
#include "exchange/network_json.h"
#include "host/safe_write.h"
#include "report/results_formats.h"
#include "report/run_warnings.h"

namespace py = pybind11;

namespace kalvo::python {

namespace {

using Json = nlohmann::ordered_json;

// The exception classes of the package, handed over when it is imported.
struct ErrorClasses {
  py::object data, compile, solve;
};
ErrorClasses& Errors() {
  static ErrorClasses* classes = new ErrorClasses();  // kept past the interpreter's end
  return *classes;
}

// Raises an exception of class cls with message and the attributes given.
[[noreturn]] void Raise(const py::object& cls, const std::string& message,
                        std::initializer_list<std::pair<const char*, py::object>> attributes = {}) {
  py::object error = cls(NameUtf8(message));
  for (const auto& [key, value] : attributes) error.attr(key) = value;
  PyErr_SetObject(cls.ptr(), error.ptr());
  throw py::error_already_set();
}

// A file that cannot be written, in the command line's words.
[[noreturn]] void RaiseWriteError(const std::string& path, const RunTimeError& e) {
  const std::string why = e.what();
  PyErr_SetString(PyExc_OSError, (NameUtf8(path) + ": cannot write output file (error " + std::to_string(e.number) +
                                  ", " + std::string(ErrorMeaning(e.number)) + ")" +
                                  (why == kFileErrorText ? "" : ": " + why))
                                     .c_str());
  throw py::error_already_set();
}

py::object NoneOr(const std::string& s) { return s.empty() ? py::none() : py::object(py::str(s)); }

// A failed read: the command line's message, and where the reader said the
// file is damaged: "NAME: line 12, item P3, length: ..." gives the line and
// the field, "NAME: damaged JSON network: nodes[2].name: ..." the field.
[[noreturn]] void RaiseDataError(const CommandFailure& e, const std::string& name) {
  py::object line = py::none(), field = py::none();
  const std::string& m = e.message;
  if (m.rfind(name + ": ", 0) == 0) {
    std::string rest = m.substr(name.size() + 2);
    const std::string json = "damaged JSON network: ";
    if (rest.rfind(json, 0) == 0) {
      const std::string what = rest.substr(json.size());
      const auto colon = what.find(": ");
      if (colon != std::string::npos) field = py::str(what.substr(0, colon));
    } else if (rest.rfind("line ", 0) == 0) {
      const std::string where = rest.substr(0, rest.find(": "));
      std::size_t at = 0;
      for (std::size_t start = 0; start <= where.size(); start = at + 2) {
        at = where.find(", ", start);
        if (at == std::string::npos) at = where.size();
        const std::string part = where.substr(start, at - start);
        if (start == 0) {
          line = py::int_(std::stoll(part.substr(5)));
        } else if (part.rfind("item ", 0) != 0 && part.rfind("node ", 0) != 0) {
          field = py::str(NameUtf8(part));
        }
      }
    }
  }
  Raise(Errors().data, m, {{"line", line}, {"field", field}});
}

// One record as JSON, in the layout the network's JSON gives it: a network
// of that one record written by the writer.
template <typename Fill>
Json RecordJson(const char* table, Fill fill) {
  Network one;
  fill(one);
  return Json::parse(NetworkJson(one))[table][0];
}

// The fields Python hands over, as JSON.
Json ParseFields(const std::string& text) {
  try {
    return Json::parse(text);
  } catch (const Json::exception& e) {
    Raise(Errors().data, std::string("not JSON: ") + e.what());
  }
}

// One node or item read by the JSON network reader, alone in a network
// (with the nodes given, which a reservoir's head needs: the reader checks
// that its node is there).
Network ReadRecord(const Json& record, const char* table, const std::string& what, Json nodes = Json::array()) {
  if (!record.is_object()) Raise(Errors().data, what + ": not a dictionary of fields");
  Json doc = {{"liquid", {{"name", ""}, {"density_lb_ft3", 1}, {"viscosity_cp", 1}}},
              {"nodes", std::move(nodes)},
              {"equipment", Json::array()}};
  doc[table].push_back(record);
  Network one;
  try {
    ReadNetworkJson(doc.dump(), one);
  } catch (const NetworkJsonError& e) {
    // "equipment[0].diameter_in: missing" is "P1: diameter_in: missing".
    std::string m = e.what();
    const std::string at = std::string(table) + "[0]";
    py::object field = py::none();
    if (m.rfind(at, 0) == 0) {
      m = m.substr(at.size());
      if (!m.empty() && m[0] == '.') {
        m = m.substr(1);
        field = py::str(m.substr(0, m.find(": ")));
      }
      m = what + ": " + m;
    }
    Raise(Errors().data, m, {{"field", field}});
  }
  return one;
}

// The compiler's checks of single records on a network of the record alone:
// an end name missing, a value outside its range. Raises CompileError with
// the compiler's words.
class RecordRefusal : public CompileReporter {
 public:
  void Stage(CompileStage /*stage*/) override {}
  void Message(const CompileMessage& m) override {
    if (found || m.kind != MessageKind::kRefusal) return;
    if (m.what == CompileEvent::kBadValue || m.what == CompileEvent::kEmptyUpNode ||
        m.what == CompileEvent::kEmptyDnNode) {
      found = true;
      text = MessageLine(m);
      name = m.name;
      field = m.field;
    }
  }
  bool found = false;
  std::string text, name, field;
};

void CheckRecord(Network& one) {
  if (one.NumEquip == 0) {
    // A record without a type, which the compiler checks nothing of, so
    // that the compiler gets as far as the values.
    EquipRecord none;
    none.EName = "\x01";
    SizeRecordTables(one, one.NumNodes, 1);
    one.Equip[1] = none;
    one.NumEquip = 1;
  }
  RecordRefusal refusal;
  CompileModel(one, refusal, kAnyCount);
  if (refusal.found) {
    Raise(Errors().compile, refusal.text,
          {{"name", NoneOr(NameUtf8(refusal.name))}, {"field", NoneOr(NameUtf8(refusal.field))}});
  }
}

// A column of a results table: numbers (null as NaN), yes or no, or text.
struct Column {
  // kSomeFlags: yes or no in some rows, absent from the others.
  enum Kind { kNumber, kFlag, kSomeFlags, kText } kind = kNumber;
  std::vector<double> numbers;
  std::vector<unsigned char> flags, present;
  std::vector<std::optional<std::string>> texts;  // none where a row lacks it
};

struct Table {
  std::vector<std::string> order;
  std::map<std::string, Column> columns;
};

// The tables of a results JSON read as they are parsed, without a
// document: each row of "nodes" and "equipment" adds its values to the
// columns of its keys. A column's kind is that of its values (text wins,
// then numbers; yes or no only where every value is one).
class TablesReader : public nlohmann::json_sax<nlohmann::json> {
 public:
  Table nodes, items;

  bool null() override { return Put(Value{}); }
  bool boolean(bool b) override { return Put(Value{Value::kFlag, b ? 1.0 : 0.0, {}}); }
  bool number_integer(number_integer_t x) override { return Put(Value{Value::kNumber, static_cast<double>(x), {}}); }
  bool number_unsigned(number_unsigned_t x) override {
    return Put(Value{Value::kNumber, static_cast<double>(x), {}});
  }
  bool number_float(number_float_t x, const string_t& /*text*/) override { return Put(Value{Value::kNumber, x, {}}); }
  bool string(string_t& s) override { return Put(Value{Value::kText, 0, std::move(s)}); }
  bool binary(binary_t& /*bytes*/) override { return Put(Value{}); }
  bool start_object(std::size_t /*size*/) override {
    ++depth_;
    if (depth_ == 3 && table_ != nullptr) ++rows_;
    return true;
  }
  bool end_object() override {
    if (depth_-- == 3 && table_ != nullptr) Pad(*table_, rows_);
    return true;
  }
  bool start_array(std::size_t /*size*/) override {
    ++depth_;
    if (depth_ == 2) {
      table_ = key_ == "nodes" ? &nodes : key_ == "equipment" ? &items : nullptr;
      rows_ = 0;
    }
    return true;
  }
  bool end_array() override {
    if (depth_-- == 2 && table_ != nullptr) Finish(*table_);
    if (depth_ == 1) table_ = nullptr;
    return true;
  }
  bool key(string_t& k) override {
    key_ = std::move(k);
    return true;
  }
  bool parse_error(std::size_t /*at*/, const std::string& /*token*/, const nlohmann::detail::exception& e) override {
    throw std::runtime_error(std::string("results JSON: ") + e.what());
  }

 private:
  struct Value {
    enum Kind { kNone, kNumber, kFlag, kText } kind = kNone;
    double number = 0;
    std::string text;
  };

  // A scalar of a row (depth 3) goes to its column; anything deeper is no
  // column of the table.
  bool Put(Value v) {
    if (table_ == nullptr || depth_ != 3) return true;
    auto [it, fresh] = table_->columns.try_emplace(key_);
    Column& c = it->second;
    if (fresh) {
      table_->order.push_back(key_);
      c.kind = Column::kFlag;  // until a value says otherwise
    }
    const std::size_t row = rows_ - 1;
    Grow(c, row);
    c.present[row] = v.kind != Value::kNone;
    switch (v.kind) {
      case Value::kNone: break;
      case Value::kFlag: c.flags[row] = v.number != 0; c.numbers[row] = v.number; break;
      case Value::kNumber:
        c.numbers[row] = v.number;
        if (c.kind == Column::kFlag) c.kind = Column::kNumber;
        break;
      case Value::kText:
        c.texts[row] = std::move(v.text);
        c.kind = Column::kText;
        break;
    }
    return true;
  }

  static void Grow(Column& c, std::size_t row) {
    if (c.present.size() > row) return;
    c.present.resize(row + 1, 0);
    c.flags.resize(row + 1, 0);
    c.numbers.resize(row + 1, std::nan(""));
    c.texts.resize(row + 1);
  }
  static void Pad(Table& t, std::size_t rows) {
    for (auto& [key, c] : t.columns) Grow(c, rows - 1);
  }
  // The kinds settled: numbers keep NaN where a row has none; a column of
  // yes and no that some rows lack is a list; numbers in a text column are
  // written as text.
  void Finish(Table& t) const {
    for (auto& [key, c] : t.columns) {
      Grow(c, rows_ == 0 ? 0 : rows_ - 1);
      bool all = true;
      for (unsigned char p : c.present) all = all && p != 0;
      if (c.kind == Column::kFlag && !all) c.kind = Column::kSomeFlags;
      if (c.kind == Column::kText) {
        for (std::size_t k = 0; k < c.texts.size(); ++k) {
          if (c.present[k] && !c.texts[k]) c.texts[k] = ShortestNumber(c.numbers[k]);
        }
      }
      if (c.kind != Column::kText) c.texts.clear();
    }
  }

  int depth_ = 0;
  std::string key_;
  Table* table_ = nullptr;
  std::size_t rows_ = 0;
};

// A JSON text read into a SAX handler: the results' own text, read many
// times faster than the library's parser reads it (numbers by from_chars,
// strings copied in runs between escapes). Throws std::runtime_error on
// text that is not JSON.
class JsonScanner {
 public:
  JsonScanner(std::string_view text, nlohmann::json_sax<nlohmann::json>& sax) : p_(text.data()), end_(p_ + text.size()), sax_(sax) {}

  void Document() {
    Value();
    Blank();
    if (p_ != end_) Fail();
  }

 private:
  [[noreturn]] void Fail() const { throw std::runtime_error("results JSON: not JSON"); }
  void Blank() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }
  bool Take(char c) {
    Blank();
    if (p_ != end_ && *p_ == c) {
      ++p_;
      return true;
    }
    return false;
  }
  void Word(std::string_view w) {
    if (static_cast<std::size_t>(end_ - p_) < w.size() || std::string_view(p_, w.size()) != w) Fail();
    p_ += w.size();
  }
  unsigned Hex4() {
    if (end_ - p_ < 4) Fail();
    unsigned v = 0;
    for (int k = 0; k < 4; ++k, ++p_) {
      const char c = *p_;
      v = v * 16 + (c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : 16);
      if (v >= 0x10000) Fail();
    }
    return v;
  }
  std::string String() {
    if (!Take('"')) Fail();
    std::string out;
    for (;;) {
      const char* run = p_;
      while (p_ != end_ && *p_ != '"' && *p_ != '\\') ++p_;
      out.append(run, p_);
      if (p_ == end_) Fail();
      if (*p_++ == '"') return out;
      if (p_ == end_) Fail();
      switch (*p_++) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          char32_t cp = Hex4();
          if (cp >= 0xD800 && cp < 0xDC00) {
            Word("\\u");
            const unsigned low = Hex4();
            if (low < 0xDC00 || low >= 0xE000) Fail();
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          AppendUtf8(cp, out);
          break;
        }
        default: Fail();
      }
    }
  }
  void Value() {
    Blank();
    if (p_ == end_) Fail();
    switch (*p_) {
      case '{': {
        ++p_;
        sax_.start_object(std::size_t(-1));
        if (!Take('}')) {
          do {
            std::string k = String();
            sax_.key(k);
            if (!Take(':')) Fail();
            Value();
          } while (Take(','));
          if (!Take('}')) Fail();
        }
        sax_.end_object();
        return;
      }
      case '[': {
        ++p_;
        sax_.start_array(std::size_t(-1));
        if (!Take(']')) {
          do Value();
          while (Take(','));
          if (!Take(']')) Fail();
        }
        sax_.end_array();
        return;
      }
      case '"': {
        std::string v = String();
        sax_.string(v);
        return;
      }
      case 't': Word("true"); sax_.boolean(true); return;
      case 'f': Word("false"); sax_.boolean(false); return;
      case 'n': Word("null"); sax_.null(); return;
      default: {
        double x = 0;
        const auto [next, ec] = std::from_chars(p_, end_, x);
        if (ec != std::errc() || next == p_) Fail();
        p_ = next;
        sax_.number_float(x, {});
      }
    }
  }

  const char* p_;
  const char* end_;
  nlohmann::json_sax<nlohmann::json>& sax_;
};

}  // namespace

// A solved network: the network as the run left it, shared with the model
// until the model changes, and its tables made from the results' JSON when
// first asked for.
class Solution {
 public:
  Solution(std::shared_ptr<const Network> net, RunSummary run, units::System units,
           std::vector<std::string> compileMessages)
      : net_(std::move(net)), run_(std::move(run)), units_(units), compileMessages_(std::move(compileMessages)) {
    for (const RunWarning& w : run_.warnings) warnings_.push_back(NameUtf8(WarningText(*net_, w)));
    for (std::string& m : compileMessages_) m = NameUtf8(m);
  }

  bool converged() const { return run_.converged; }
  int iterations() const { return net_->Sol.IterCount; }
  const std::string& error() const { return run_.error; }
  // "us" or "si": the units of every value, as --units names them.
  std::string units() const { return units_ == units::System::kSi ? "si" : "us"; }
  const std::vector<std::string>& warnings() const { return warnings_; }
  const std::vector<std::string>& compileMessages() const { return compileMessages_; }
  const Network& network() const { return *net_; }
  const RunSummary& run() const { return run_; }

  // The whole results JSON of the command line's solve --format json.
  std::string Json() const {
    ResultsOptions options;
    options.format = "json";
    options.units = units_;
    return ResultsJson(*net_, run_, options);
  }

  // The run's own figures: every member of the JSON that is not a table.
  py::dict Details() const {
    ::nlohmann::ordered_json doc = ::nlohmann::ordered_json::parse(Json());
    doc.erase("nodes");
    doc.erase("equipment");
    return py::module_::import("json").attr("loads")(doc.dump());
  }

  const Table& Nodes() {
    Make();
    return nodes_;
  }
  const Table& Items() {
    Make();
    return items_;
  }

 private:
  void Make() {
    if (made_) return;
    TablesReader reader;
    const std::string text = Json();
    JsonScanner(text, reader).Document();
    nodes_ = std::move(reader.nodes);
    items_ = std::move(reader.items);
    made_ = true;
  }

  std::shared_ptr<const Network> net_;
  RunSummary run_;
  units::System units_;
  std::vector<std::string> compileMessages_, warnings_;
  bool made_ = false;
  Table nodes_, items_;
};

namespace {

// A column as a NumPy array: numbers and flags read in place (read-only,
// kept alive by the solution); texts, and flags that some rows lack (None
// there), as lists.
py::object ColumnObject(const Column& c, py::handle owner) {
  switch (c.kind) {
    case Column::kNumber: {
      py::array_t<double> a({static_cast<py::ssize_t>(c.numbers.size())}, {sizeof(double)}, c.numbers.data(), owner);
      a.attr("setflags")(py::arg("write") = false);
      return a;
    }
    case Column::kFlag: {
      py::array a(py::dtype("bool"), {static_cast<py::ssize_t>(c.flags.size())}, {sizeof(unsigned char)},
                  c.flags.data(), owner);
      a.attr("setflags")(py::arg("write") = false);
      return a;
    }
    case Column::kSomeFlags: {
      py::list values;
      for (std::size_t k = 0; k < c.flags.size(); ++k) {
        values.append(c.present[k] ? py::object(py::bool_(c.flags[k] != 0)) : py::object(py::none()));
      }
      return values;
    }
    case Column::kText: return py::cast(c.texts);
  }
  return py::none();
}

py::dict TableObject(const Table& t, py::handle owner) {
  py::dict d;
  for (const std::string& key : t.order) d[py::str(key)] = ColumnObject(t.columns.at(key), owner);
  return d;
}

// The unit systems by the command line's --units words; "" for none
// chosen: the system of the file the network was read from, as the command
// line takes it (ResultsSystem).
units::System UnitsNamed(const std::string& name, const SourceFile& source) {
  if (name.empty()) return ResultsSystem(source, std::nullopt);
  if (name == "us") return units::System::kUs;
  if (name == "si") return units::System::kSi;
  throw py::value_error("units: not \"us\", \"si\" or None");
}

}  // namespace

// One network held by Python. Its records are shared with the solutions made
// from it until it changes again (copy on write); the compiled form and the
// analysed node equations are kept while only values change.
class Model {
 public:
  Model() : net_(std::make_shared<Network>()) {}
  explicit Model(std::unique_ptr<Network> net) : net_(std::move(net)) {}

  static Model Read(const std::string& path) {
    const std::string resolved = ResolveNetPath(path);
    try {
      return Model(LoadNetworkFile(resolved));
    } catch (const CommandFailure& e) {
      RaiseDataError(e, InputName(resolved));
    }
  }

  static Model Parse(const std::string& bytes, const std::string& name) {
    try {
      return Model(ParseNetworkBytes(bytes, name));
    } catch (const CommandFailure& e) {
      RaiseDataError(e, name);
    }
  }

  Model Copy() const {
    Idle();
    return Model(std::make_unique<Network>(*net_));
  }

  std::string NetworkJsonText() const {
    Idle();
    return NetworkJson(*net_);
  }

  std::vector<std::string> NodeNames() const {
    Idle();
    std::vector<std::string> names;
    for (int n = 1; n <= NodeCount(*net_); ++n) names.push_back(NameUtf8(net_->Node[n].NodeName));
    return names;
  }
  std::vector<std::string> ItemNames() const {
    Idle();
    std::vector<std::string> names;
    for (int j = 1; j <= EquipCount(*net_); ++j) names.push_back(NameUtf8(net_->Equip[j].EName));
    return names;
  }

  std::string Liquid() const {
    Idle();
    return RecordJsonText([&](Network& one) { one.Liquid = net_->Liquid; }, "liquid");
  }
  std::string Node(const std::string& name) {
    Idle();
    const int k = NodeSlot(name);
    return RecordJson("nodes", [&](Network& one) {
             SizeRecordTables(one, 1, 0);
             one.Node[1] = net_->Node[k];
             one.NumNodes = 1;
           }).dump();
  }
  std::string Item(const std::string& name) {
    Idle();
    const int j = ItemSlot(name);
    return RecordJson("equipment", [&](Network& one) {
             SizeRecordTables(one, 0, 1);
             one.Equip[1] = net_->Equip[j];
             one.NumEquip = 1;
             if (int* counter = TypeCounter(one, one.Equip[1].EType)) ++*counter;
           }).dump();
  }

  void SetLiquid(const std::string& text) {
    const Json liquid = ParseFields(text);
    Json doc = {{"liquid", liquid}, {"nodes", Json::array()}, {"equipment", Json::array()}};
    Network one;
    try {
      ReadNetworkJson(doc.dump(), one);
    } catch (const NetworkJsonError& e) {
      std::string m = e.what();
      py::object field = py::none();
      if (m.rfind("liquid.", 0) == 0) field = py::str(m.substr(7, m.find(": ") - 7));
      Raise(Errors().data, m, {{"field", field}});
    }
    CheckRecord(one);
    Network& net = Writable();
    net.Liquid = one.Liquid;
    SetGivenFixedPressures(net);
  }

  // Adds a node (replacing: "" for a new one) or changes node replacing.
  void PutNode(const std::string& text, const std::string& replacing) {
    const Json record = ParseFields(text);
    const std::string name = record.contains("name") && record["name"].is_string() ? record["name"].get<std::string>() : "";
    Network one = ReadRecord(record, "nodes", "node " + name);
    one.Liquid.LiquidEntered = 0;
    const NodeRecord node = one.Node[1];
    CheckRecord(one);
    const int old = replacing.empty() ? 0 : NodeSlot(replacing);
    const int same = FindSlot(nodeIndex_, name, true);
    if (same != 0 && same != old) RaiseDuplicate(CompileEvent::kDuplicateNode, node.NodeName);
    Network& net = Writable();
    if (old == 0) {
      AddNode(net, node, kAnyCount);
      Changed(true);
    } else {
      const bool renamed = net.Node[old].NodeName != node.NodeName;
      ReplaceNode(net, old, node);
      SetGivenFixedPressures(net);
      Changed(renamed);
    }
  }

  void PutItem(const std::string& text, const std::string& replacing) {
    const Json record = ParseFields(text);
    const std::string name = record.contains("name") && record["name"].is_string() ? record["name"].get<std::string>() : "";
    // Its end node as it stands, if there is one: the record's pressure, if
    // given by a level or a head, is set below from the network's own liquid
    // and node.
    Json ends = Json::array();
    if (const auto down = record.find("down_node"); down != record.end() && down->is_string()) {
      if (const int k = FindSlot(nodeIndex_, down->get<std::string>(), true); k != 0) {
        ends.push_back(Json::parse(Node(down->get<std::string>())));
      }
    }
    Network one = ReadRecord(record, "equipment", "item " + name, std::move(ends));
    one.Liquid.LiquidEntered = 0;
    const EquipRecord item = one.Equip[1];
    CheckRecord(one);
    const int old = replacing.empty() ? 0 : ItemSlot(replacing);
    const int same = FindSlot(itemIndex_, name, false);
    if (same != 0 && same != old) RaiseDuplicate(CompileEvent::kDuplicateItem, item.EName);
    Network& net = Writable();
    const EquipHeader header{item.EName, item.EType, item.UpNode, item.DnNode};
    int j = old;
    bool topology = true;
    if (j == 0) {
      j = AddEquip(net, header, kAnyCount);
    } else {
      const EquipRecord& was = net.Equip[j];
      topology = was.EName != item.EName || was.EType != item.EType || was.UpNode != item.UpNode ||
                 was.DnNode != item.DnNode;
      if (topology) ReplaceEquip(net, j, header);
    }
    net.Equip[j] = item;
    SetGivenFixedPressure(net, j);
    Changed(topology);
  }

  void RemoveNodeNamed(const std::string& name) {
    const int k = NodeSlot(name);
    RemoveNode(Writable(), k);
    Changed(true);
  }
  void RemoveItemNamed(const std::string& name) {
    const int j = ItemSlot(name);
    RemoveEquip(Writable(), j);
    Changed(true);
  }

  std::shared_ptr<Solution> Solve(double tolerance, double pressureTolerance, int maxIterations,
                                  const std::string& method, const std::string& unitsName) {
    if (!(std::isfinite(tolerance) && tolerance > 0)) throw py::value_error("tolerance: not a number above 0");
    if (!(std::isfinite(pressureTolerance) && pressureTolerance > 0)) {
      throw py::value_error("pressure_tolerance: not a number above 0");
    }
    if (maxIterations < 1) throw py::value_error("max_iterations: less than 1");
    if (method != "auto" && method != "secant" && method != "newton") {
      throw py::value_error("method: not \"auto\", \"secant\" or \"newton\"");
    }
    const units::System units = UnitsNamed(unitsName, net_->Source);
    Network& net = Writable();
    Busy busy(*this);
    CompileResult compiled{true, {}, {}};
    SolveResult solved;
    bool compileNow = !compiled_;
    {
      py::gil_scoped_release unlocked;
      if (compileNow) {
        compiled = CompileNetwork(net);
        // The node equations are analysed by the first solve of this
        // compiled form and kept while only values change.
        run_ = std::make_unique<SolverRun>();
        run_->keepAnalysis = true;
      }
      if (compiled.compiled) {
        solved = SolveNetwork(net, *run_, RunTolerances{tolerance, pressureTolerance}, maxIterations, method);
      }
    }
    nodeIndex_.clear();
    itemIndex_.clear();
    if (!compiled.compiled) {
      compiled_ = false;
      const std::string refusal =
          compiled.messages.empty() ? RefusalText(Refusal::kNotCompiled) : compiled.messages.back().text;
      Raise(Errors().compile, refusal, {{"name", NoneOr(NameUtf8(compiled.refused))}, {"field", py::none()}});
    }
    if (compileNow) {
      // The compiler's warnings as the command line shows them, every one.
      compileMessages_.clear();
      for (const CompileNote& note : compiled.messages) {
        if (ShownCompileWarning(note)) compileMessages_.push_back(note.text);
      }
      compileWarnings_ = CompileWarningRecords(compiled.messages);
      compiled_ = true;
    }
    RunSummary run{solved.converged, solved.started, tolerance, solved.failure, {}, compileWarnings_};
    if (solved.converged) run.warnings = RunWarnings(net);
    if (const std::optional<std::string> bad = FindNonFiniteValue(net, run.hasResults, units)) {
      Raise(Errors().solve, run.converged || run.error.empty() ? *bad : run.error,
            {{"node", py::none()}, {"item", NoneOr(NameUtf8(solved.item))}, {"results", py::none()}});
    }
    auto solution = std::make_shared<Solution>(net_, std::move(run), units, compileMessages_);
    if (!solved.converged) {
      Raise(Errors().solve, solved.failure,
            {{"node", NoneOr(NameUtf8(solved.node))},
             {"item", NoneOr(NameUtf8(solved.item))},
             {"results", solved.started ? py::cast(solution) : py::none()}});
    }
    return solution;
  }

  // The network's bytes in a format export writes ("net", "json", "inp":
  // the network compiled for it first), onto path. What export would tell
  // on the error stream comes back as the list of its messages.
  std::vector<std::string> Write(const std::string& path, const std::string& format) {
    if (format != "net" && format != "json" && format != "inp") {
      throw py::value_error("format: not \"net\", \"json\" or \"inp\"");
    }
    Idle();
    std::vector<std::string> told;
    try {
      std::string bytes;
      if (format == "inp") {
        Network copy = *net_;
        const CompileResult compiled = CompileNetwork(copy);
        if (!compiled.compiled) {
          Raise(Errors().compile,
                compiled.messages.empty() ? RefusalText(Refusal::kNotCompiled) : compiled.messages.back().text,
                {{"name", NoneOr(NameUtf8(compiled.refused))}, {"field", py::none()}});
        }
        auto tell = [&told](const std::string& m) { told.push_back(NameUtf8(m)); };
        bytes = NetworkInpText(copy, path, path, false, tell, tell);
      } else {
        bytes = NetworkDataText(*net_, format, path, path);
      }
      WriteOutputFile(path, bytes);
    } catch (const CommandFailure& e) {
      Raise(e.status == kExitNotSolved ? Errors().compile : Errors().data, e.message);
    } catch (const RunTimeError& e) {
      RaiseWriteError(path, e);
    }
    return told;
  }

  // The drawing: of the solution when one is given, else of the network's
  // records.
  void Draw(const std::string& path, const std::shared_ptr<Solution>& solved, const std::string& format,
            const std::string& unitsName) {
    if (format != "svg" && format != "pdf" && format != "html") {
      throw py::value_error("format: not \"svg\", \"pdf\" or \"html\"");
    }
    Idle();
    DrawOptions options;
    options.title = path;
    options.format = format == "pdf" ? DrawFormat::kPdf : format == "html" ? DrawFormat::kHtml : DrawFormat::kSvg;
    options.units = DrawUnits(UnitsNamed(unitsName, net_->Source));
    Network copy = solved ? solved->network() : *net_;
    if (solved) {
      options.solved = solved->run().hasResults;
      options.converged = solved->converged();
      options.tolerance = solved->run().tolerance;
      for (const RunWarning& w : solved->run().warnings) {
        options.warnings.push_back({WarningText(copy, w), WarningName(copy, w), false});
      }
    } else {
      const CompileResult compiled = CompileNetwork(copy);
      if (!compiled.compiled) {
        for (const CompileNote& m : compiled.messages) options.messages.push_back({m.text, m.name, false});
        if (options.messages.empty()) options.messages.push_back({RefusalText(Refusal::kNotCompiled), "", true});
        options.messages.back().refusal = true;
      }
    }
    try {
      RefuseNonFinite(path, copy, options.solved);
      std::string bytes;
      {
        py::gil_scoped_release unlocked;
        bytes = DrawThroughModule(copy, options, path);
      }
      WriteOutputFile(path, bytes);
    } catch (const CommandFailure& e) {
      Raise(Errors().data, e.message);
    } catch (const RunTimeError& e) {
      RaiseWriteError(path, e);
    }
  }

 private:
  std::string RecordJsonText(const std::function<void(Network&)>& fill, const char* key) const {
    Network one;
    fill(one);
    return Json::parse(NetworkJson(one))[key].dump();
  }

  // Set while a solve runs without the interpreter's lock (read and set
  // only with it held): another thread's call on the same network then is
  // refused rather than racing the solve.
  struct Busy {
    explicit Busy(Model& m) : model(m) { model.busy_ = true; }
    ~Busy() { model.busy_ = false; }
    Model& model;
  };

  // The network to change: its own, no longer shared with a solution.
  void Idle() const {
    if (busy_) throw std::runtime_error("the network is being solved by another thread");
  }
  Network& Writable() {
    Idle();
    if (net_.use_count() > 1) net_ = std::make_shared<Network>(*net_);
    return *net_;
  }

  void Changed(bool topology) {
    nodeIndex_.clear();
    itemIndex_.clear();
    if (topology) {
      compiled_ = false;
      net_->NotCompiled = 1;
    }
  }

  // The slot of a record by its name as UTF-8, 0 when there is none.
  int FindSlot(std::unordered_map<std::string, int>& index, const std::string& name, bool node) {
    if (index.empty()) {
      if (node) {
        for (int n = NodeCount(*net_); n >= 1; --n) index[NameUtf8(net_->Node[n].NodeName)] = n;
      } else {
        for (int j = EquipCount(*net_); j >= 1; --j) index[NameUtf8(net_->Equip[j].EName)] = j;
      }
    }
    const auto it = index.find(name);
    return it == index.end() ? 0 : it->second;
  }
  int NodeSlot(const std::string& name) {
    const int k = FindSlot(nodeIndex_, name, true);
    if (k == 0) throw py::key_error("no node " + name);
    return k;
  }
  int ItemSlot(const std::string& name) {
    const int j = FindSlot(itemIndex_, name, false);
    if (j == 0) throw py::key_error("no item " + name);
    return j;
  }

  [[noreturn]] void RaiseDuplicate(CompileEvent what, const std::string& name) {
    Raise(Errors().compile, MessageLine(CompileMessage{what, MessageKind::kRefusal, name}),
          {{"name", py::str(NameUtf8(name))}, {"field", py::none()}});
  }

  std::shared_ptr<Network> net_;
  std::unique_ptr<SolverRun> run_;  // of the compiled form, kept between solves
  bool busy_ = false;
  bool compiled_ = false;
  std::vector<std::string> compileMessages_;
  std::vector<CompileWarningRecord> compileWarnings_;  // of the compiled form, for the results' JSON
  std::unordered_map<std::string, int> nodeIndex_, itemIndex_;
};

}  // namespace kalvo::python

PYBIND11_MODULE(_kalvo, m) {
  using namespace kalvo::python;
  m.doc() = "The engine of the kalvo package (use the package, not this module).";
  m.attr("DEFAULT_TOLERANCE") = kalvo::kDefaultTolerance;
  m.attr("DEFAULT_PRESSURE_TOLERANCE") = kalvo::kDefaultPressureTolerance;
  m.attr("DEFAULT_MAX_ITERATIONS") = kalvo::kDefaultMaxIterations;
  py::list kinds;
  for (const kalvo::EquipType& t : kalvo::EquipKinds()) kinds.append(py::str(std::string(t.word)));
  m.attr("KINDS") = kinds;
  m.def(
      "set_error_classes",
      [](py::object data, py::object compile, py::object solve) { Errors() = {data, compile, solve}; },
      "The classes the engine raises for bad data, refused compilations and failed solves.");

  py::class_<Solution, std::shared_ptr<Solution>>(m, "Solution", "A solved network's results.")
      .def_property_readonly("converged", &Solution::converged)
      .def_property_readonly("iterations", &Solution::iterations)
      .def_property_readonly("error", &Solution::error)
      .def_property_readonly("units", &Solution::units)
      .def_property_readonly("warnings", &Solution::warnings)
      .def_property_readonly("compile_messages", &Solution::compileMessages)
      .def("json", &Solution::Json, "The results as the command line's solve --format json writes them.")
      .def("details", &Solution::Details, "The run's figures: the JSON's members besides the tables.")
      .def(
          "nodes", [](py::object self) { return TableObject(self.cast<Solution&>().Nodes(), self); },
          "The node table's columns by key.")
      .def(
          "items", [](py::object self) { return TableObject(self.cast<Solution&>().Items(), self); },
          "The equipment table's columns by key.")
      .def(
          "column",
          [](py::object self, const std::string& table, const std::string& key) -> py::object {
            Solution& solution = self.cast<Solution&>();
            const Table& t = table == "nodes" ? solution.Nodes() : solution.Items();
            const auto it = t.columns.find(key);
            if (it == t.columns.end()) return py::none();
            return ColumnObject(it->second, self);
          },
          "One column of the nodes' or the items' table, None when it has none of that key.");

  py::class_<Model>(m, "Model", "A network held in memory.")
      .def(py::init<>())
      .def_static("read", &Model::Read, py::arg("path"))
      .def_static("parse", &Model::Parse, py::arg("text"), py::arg("name"))
      .def("copy", &Model::Copy)
      .def("json", &Model::NetworkJsonText)
      .def("node_names", &Model::NodeNames)
      .def("item_names", &Model::ItemNames)
      .def("liquid", &Model::Liquid)
      .def("node", &Model::Node)
      .def("item", &Model::Item)
      .def("set_liquid", &Model::SetLiquid)
      .def("put_node", &Model::PutNode, py::arg("json"), py::arg("replacing") = "")
      .def("put_item", &Model::PutItem, py::arg("json"), py::arg("replacing") = "")
      .def("remove_node", &Model::RemoveNodeNamed)
      .def("remove_item", &Model::RemoveItemNamed)
      .def("solve", &Model::Solve, py::arg("tolerance"), py::arg("pressure_tolerance"), py::arg("max_iterations"),
           py::arg("method"), py::arg("units"))
      .def("write", &Model::Write, py::arg("path"), py::arg("format"))
      .def("draw", &Model::Draw, py::arg("path"), py::arg("solved"), py::arg("format"), py::arg("units"));
}
