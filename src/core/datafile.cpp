#include "core/datafile.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <type_traits>
#include <utility>

#include "core/equipment_types.h"
#include "core/errors.h"
#include "core/fittings.h"
#include "core/places.h"
#include "core/numtext.h"
#include "core/records.h"
#include "core/text.h"

namespace kalvo {

namespace {

// Raising sites of the reader.
constexpr int kPlaceEndInItem = place::kModel + 101;       // input ended before an item
constexpr int kPlaceEndInQuote = place::kModel + 102;      // input ended inside a quoted item
constexpr int kPlaceLongQuoted = place::kModel + 103;      // quoted item over 255 characters
constexpr int kPlaceLongUnquoted = place::kModel + 104;    // unquoted item over 255 characters
constexpr int kPlaceLongNumber = place::kModel + 105;      // numeric item over 255 characters
constexpr int kPlaceAfterQuote = place::kModel + 106;      // text after a closing quote
constexpr int kPlaceBadNumber = place::kModel + 107;       // numeric item that is no number
constexpr int kPlaceNumberRange = place::kModel + 108;     // number beyond the double range
constexpr int kPlaceIntegerRange = place::kModel + 109;    // 16-bit field out of range
constexpr int kPlaceEquipCount = place::kModel + 110;      // NumEquip outside 0..100
constexpr int kPlaceNodeCount = place::kModel + 111;       // NumNodes outside 0..100

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// Reads items in order from the bytes. Every loop advances the position or
// stops, and every access is checked against the end, so any input ends in
// an item or a RunTimeError.
class ItemReader {
 public:
  explicit ItemReader(std::string_view in) : in_(in) {}

  // The item being read: where it starts, and its text as far as it goes.
  std::size_t ItemStart() const { return itemStart_; }
  std::string_view ItemText() const { return in_.substr(itemStart_, std::min(itemEnd_, in_.size()) - itemStart_); }
  // The line (from 1) of a position: CR LF, CR and LF each end a line.
  int LineOf(std::size_t pos) const {
    int line = 1;
    for (std::size_t i = 0; i < pos && i < in_.size(); ++i) {
      if (in_[i] == '\n' || (in_[i] == '\r' && (i + 1 >= in_.size() || in_[i + 1] != '\n'))) ++line;
    }
    return line;
  }

  std::string ReadString() {
    SkipBeforeItem();
    if (in_[pos_] == '"') return ReadQuoted();
    // Unquoted: up to the next comma or line end; trailing blanks are not
    // part of it, so blanks around commas read the same as none.
    const std::size_t start = pos_;
    while (pos_ < in_.size() && in_[pos_] != ',' && !IsLineEnd(in_[pos_])) ++pos_;
    itemEnd_ = pos_;
    std::size_t end = pos_;
    while (end > start && IsBlank(in_[end - 1])) --end;
    if (end - start > kMaxItemChars) throw RunTimeError(kErrIllegalFunctionCall, kPlaceLongUnquoted, "item too long");
    if (pos_ < in_.size() && in_[pos_] == ',') ++pos_;
    return std::string(in_.substr(start, end - start));
  }

  double ReadDouble() {
    SkipBeforeItem();
    const std::size_t start = pos_;
    while (pos_ < in_.size() && in_[pos_] != ',' && !IsBlank(in_[pos_]) && !IsLineEnd(in_[pos_])) ++pos_;
    itemEnd_ = pos_;
    const std::string_view token = in_.substr(start, pos_ - start);
    if (token.size() > kMaxItemChars) throw RunTimeError(kErrIllegalFunctionCall, kPlaceLongNumber, "item too long");
    // A number may end at a blank; a comma after the blanks belongs to it.
    std::size_t after = pos_;
    while (after < in_.size() && IsBlank(in_[after])) ++after;
    if (after < in_.size() && in_[after] == ',') pos_ = after + 1;
    return ParseNumber(token);
  }

  Int16 ReadInt16() { return static_cast<Int16>(ReadWhole(-32768.0, 32767.0)); }
  // A record count: any int.
  int ReadCount() { return static_cast<int>(ReadWhole(-2147483648.0, 2147483647.0)); }
  bool AtEnd() {
    while (pos_ < in_.size() && (IsBlank(in_[pos_]) || IsLineEnd(in_[pos_]))) ++pos_;
    return pos_ >= in_.size();
  }
  std::size_t Remaining() const { return in_.size() - pos_; }

 private:
  // Blanks and line ends before an item are skipped; the input must not end
  // here, since an item is expected.
  void SkipBeforeItem() {
    while (pos_ < in_.size() && (IsBlank(in_[pos_]) || IsLineEnd(in_[pos_]))) ++pos_;
    itemStart_ = itemEnd_ = pos_;
    if (pos_ >= in_.size()) throw RunTimeError(kErrInputPastEnd, kPlaceEndInItem, "input past end");
  }

  std::string ReadQuoted() {
    const std::size_t start = pos_ + 1;
    const std::size_t close = in_.find('"', start);
    itemEnd_ = close == std::string_view::npos ? in_.size() : close + 1;
    if (close == std::string_view::npos) {
      if (in_.size() - start > kMaxItemChars)
        throw RunTimeError(kErrIllegalFunctionCall, kPlaceLongQuoted, "item too long");
      throw RunTimeError(kErrInputPastEnd, kPlaceEndInQuote, "input past end");
    }
    if (close - start > kMaxItemChars) throw RunTimeError(kErrIllegalFunctionCall, kPlaceLongQuoted, "item too long");
    pos_ = close + 1;
    while (pos_ < in_.size() && IsBlank(in_[pos_])) ++pos_;
    if (pos_ < in_.size()) {
      if (in_[pos_] == ',') ++pos_;
      else if (!IsLineEnd(in_[pos_])) throw RunTimeError(kErrIllegalFunctionCall, kPlaceAfterQuote, "text after quote");
    }
    return std::string(in_.substr(start, close - start));
  }

  // A decimal number as FileNumber reads it; what is no number, or beyond
  // the double range, raises.
  static double ParseNumber(std::string_view t) {
    double value = 0;
    switch (FileNumber(t, value)) {
      case FileNumberStatus::kOk: return value;
      case FileNumberStatus::kOverflow: throw RunTimeError(kErrOverflow, kPlaceNumberRange, "overflow");
      case FileNumberStatus::kNotANumber: break;
    }
    throw RunTimeError(kErrIllegalFunctionCall, kPlaceBadNumber, "not a number");
  }

  // A number rounded to the nearest whole number, ties to even (x - floor(x)
  // is exact), in lo..hi.
  double ReadWhole(double lo, double hi) {
    const double x = ReadDouble();
    double r = std::floor(x);
    const double frac = x - r;
    if (frac > 0.5 || (frac == 0.5 && std::fmod(r, 2.0) != 0)) r += 1;
    if (r < lo || r > hi) throw RunTimeError(kErrOverflow, kPlaceIntegerRange, "integer overflow");
    return r;
  }

  std::string_view in_;
  std::size_t pos_ = 0;
  std::size_t itemStart_ = 0, itemEnd_ = 0;
};

// The fewest bytes a record takes in a file: its items, each at least one
// character, and the commas between them. Reserving more than the bytes
// left could hold would let a false count take memory.
constexpr std::size_t kLeastEquipBytes = 2 * 9 - 1;
constexpr std::size_t kLeastNodeBytes = 2 * 3 - 1;

void AppendString(std::string& out, const std::string& s) {
  if (s.find('"') == std::string::npos) {
    out += '"';
    out += s;
    out += '"';
  } else {
    out += s;
  }
}

void AppendNumber(std::string& out, double x) { out += FileNumberText(x); }

// One line of the file: its items separated by commas, ended by CR LF.
class LineWriter {
 public:
  explicit LineWriter(std::string& out) : out_(out) {}
  LineWriter& Str(const std::string& s) {
    Comma();
    AppendString(out_, s);
    return *this;
  }
  LineWriter& Num(double x) {
    Comma();
    AppendNumber(out_, x);
    return *this;
  }
  void End() { out_ += "\r\n"; }

 private:
  void Comma() {
    if (!first_) out_ += ',';
    first_ = false;
  }
  std::string& out_;
  bool first_ = true;
};

// A string the reader takes back unchanged: quoted when it has no quote,
// otherwise unquoted, which needs no comma or line end anywhere, no blank at
// either end and no quote first.
bool StringWritable(const std::string& s) {
  if (s.size() > kMaxItemChars) return false;
  if (s.find('"') == std::string::npos) return true;
  if (s.front() == '"' || IsBlank(s.front()) || IsBlank(s.back())) return false;
  return s.find_first_of(",\r\n") == std::string::npos;
}

}  // namespace

std::string FileNumberText(double x) {
  std::string s = NumText(x);
  if (!s.empty() && s.front() == ' ') s.erase(0, 1);
  return s;
}

namespace {

// The words of field k (0-based) of an equipment record of the given type:
// a data field by its type's words in lower case, or as D1..D5.
std::string EquipFieldWords(int k, Int16 type) {
  static constexpr const char* kCommon[] = {"name", "upstream node", "downstream node"};
  if (k < 3) return kCommon[k];
  if (k == 8) return "type";
  const int d = k - 2;  // D1..D5
  const std::string_view words = FieldWords(type, d);
  if (words.empty()) return "D" + std::to_string(d);
  return Lower(words);
}

constexpr const char* kHeaderFields[] = {"equipment count", "node count", "inlet/outlet count", "pipe count",
                                         "pump count", "valve count", "liquid entered", "density",
                                         "viscosity", "name"};
constexpr const char* kNodeFields[] = {"name", "elevation", "net flow"};

// The type code of the record whose remaining items follow in r, or kNoType
// when it cannot be read: the field names of a damaged record depend on it.
Int16 TypeAhead(ItemReader r, int fieldsLeft) {
  try {
    for (int k = 0; k < fieldsLeft; ++k) r.ReadString();
    return r.ReadInt16();
  } catch (const RunTimeError&) {
    return kNoType;
  }
}

// maxRecords bounds the record counts; a count item is read as any int.
std::string ProblemText(const RunTimeError& e, std::string_view text, int maxRecords, bool count) {
  const std::string quoted = "\"" + std::string(text.substr(0, std::min<std::size_t>(text.size(), 40))) +
                             (text.size() > 40 ? "...\"" : "\"");
  switch (e.place) {
    case kPlaceEndInItem: return "the file ends before it";
    case kPlaceEndInQuote: return "the file ends inside a quoted text";
    case kPlaceLongQuoted:
    case kPlaceLongUnquoted:
    case kPlaceLongNumber: return "the item is longer than 255 characters";
    case kPlaceAfterQuote: return "text after the closing quote";
    case kPlaceBadNumber: return quoted + " is not a number";
    case kPlaceNumberRange: return quoted + " is too large";
    case kPlaceIntegerRange:
      return quoted + (count ? " is outside -2147483648 to 2147483647" : " is outside -32768 to 32767");
    case kPlaceEquipCount:
    case kPlaceNodeCount:
      return quoted + (maxRecords == kAnyCount ? std::string(" is below 0") : " is outside 0 to " + std::to_string(maxRecords));
    default: return quoted + " cannot be read";
  }
}

}  // namespace

DataFileDamage::DataFileDamage(const RunTimeError& e, int line, std::string where, std::string problem)
    : RunTimeError(e), line(line), where(std::move(where)), problem(std::move(problem)) {}

std::string DataFileDamage::Text() const {
  return "line " + std::to_string(line) + (where.empty() ? "" : ", " + where) + ": " + problem;
}

DataFileContents ParseDataFile(std::string_view bytes, int maxRecords) {
  // A UTF-8 byte-order mark, as some editors save a file, stands before no
  // item: the first one is a count.
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  DataFileContents f;
  ItemReader r(bytes);
  // Where the reader is, for the message of a damage.
  int header = 0, equip = 0, node = 0, field = 0;
  // Each read counts the item it has read into counter: while an item
  // fails, its counter is the item's place.
  auto read = [&r](int& counter, auto& to) {
    using T = std::remove_reference_t<decltype(to)>;
    if constexpr (std::is_same_v<T, std::string>) {
      to = r.ReadString();
    } else if constexpr (std::is_same_v<T, double>) {
      to = r.ReadDouble();
    } else if constexpr (std::is_same_v<T, int>) {
      to = r.ReadCount();
    } else {
      to = r.ReadInt16();
    }
    ++counter;
  };
  try {
    read(header, f.NumEquip);
    const std::size_t equipCountAt = r.ItemStart();
    const std::string_view equipCountText = r.ItemText();
    read(header, f.NumNodes);
    const std::size_t nodeCountAt = r.ItemStart();
    const std::string_view nodeCountText = r.ItemText();
    for (int* count : {&f.NumInOut, &f.NumPipes, &f.NumPumps, &f.NumValves}) read(header, *count);
    read(header, f.LiquidEntered);
    read(header, f.Density);
    read(header, f.Viscosity);
    read(header, f.LiquidName);
    if (f.NumEquip < 0 || f.NumEquip > maxRecords) {
      const RunTimeError e(kErrSubscriptOutOfRange, kPlaceEquipCount, "equipment count out of range");
      DataFileDamage damage(e, r.LineOf(equipCountAt), kHeaderFields[0], ProblemText(e, equipCountText, maxRecords, true));
      damage.overLimit = f.NumEquip > maxRecords;
      throw damage;
    }
    if (f.NumNodes < 0 || f.NumNodes > maxRecords) {
      const RunTimeError e(kErrSubscriptOutOfRange, kPlaceNodeCount, "node count out of range");
      DataFileDamage damage(e, r.LineOf(nodeCountAt), kHeaderFields[1], ProblemText(e, nodeCountText, maxRecords, true));
      damage.overLimit = f.NumNodes > maxRecords;
      throw damage;
    }
    f.equip.reserve(1 + std::min<std::size_t>(static_cast<std::size_t>(f.NumEquip), r.Remaining() / kLeastEquipBytes));
    for (equip = 1; equip <= f.NumEquip; ++equip) {
      EquipRecord& e = f.equip.emplace_back();
      field = 0;
      for (std::string* text : {&e.EName, &e.UpNode, &e.DnNode}) read(field, *text);
      for (double* d : {&e.D1, &e.D2, &e.D3, &e.D4, &e.D5}) read(field, *d);
      read(field, e.EType);
    }
    f.nodes.reserve(1 + std::min<std::size_t>(static_cast<std::size_t>(f.NumNodes), r.Remaining() / kLeastNodeBytes));
    for (node = 1; node <= f.NumNodes; ++node) {
      NodeRecord& n = f.nodes.emplace_back();
      field = 0;
      read(field, n.NodeName);
      read(field, n.NodeElev);
      read(field, n.NetFlow);
    }
  } catch (const DataFileDamage&) {
    throw;
  } catch (const RunTimeError& e) {
    const int line = r.LineOf(r.ItemStart());
    const std::string problem = ProblemText(e, r.ItemText(), maxRecords, equip == 0 && node == 0 && header < 6);
    std::string where;
    if (node > 0) {
      where = field == 0 ? "node record " + std::to_string(node) + ", name"
                         : "node " + f.nodes[node].NodeName + ", " + kNodeFields[field];
    } else if (equip > 0) {
      if (field == 0) {
        where = "item record " + std::to_string(equip) + ", name";
      } else {
        const Int16 type = field == 8 ? Int16{kNoType} : TypeAhead(r, 7 - field);
        where = "item " + f.equip[equip].EName + ", " + EquipFieldWords(field, type);
      }
    } else {
      where = header < 7 ? std::string(kHeaderFields[header]) : std::string("liquid, ") + kHeaderFields[header];
    }
    throw DataFileDamage(e, line, std::move(where), problem);
  }
  return f;
}

namespace {

template <typename Contents>
void Apply(Contents&& f, Network& net) {
  // Contents handed over are moved from. A table of theirs that is as large
  // as the network's own and holds no more than its records becomes the
  // network's table whole, so that a large file's records are neither
  // copied nor held twice; otherwise they move record by record (a vector's
  // element is an lvalue whatever the vector is).
  constexpr bool kMove = std::is_rvalue_reference_v<Contents&&>;
  auto takesWhole = [](const auto& from, const auto& to, int count) {
    return from.size() == static_cast<std::size_t>(count) + 1 && from.size() >= std::max(to.size(), SlotsFor(count));
  };
  bool equipTaken = false, nodesTaken = false;
  if constexpr (kMove) {
    if ((equipTaken = takesWhole(f.equip, net.Equip, f.NumEquip))) net.Equip.swap(f.equip);
    if ((nodesTaken = takesWhole(f.nodes, net.Node, f.NumNodes))) net.Node.swap(f.nodes);
  }
  TakeRecordCounts(net, f);
  net.NotCompiled = 1;
  net.Liquid.LiquidEntered = f.LiquidEntered;
  net.Liquid.Density = f.Density;
  net.Liquid.Viscosity = f.Viscosity;
  net.Liquid.LiquidName = f.LiquidName;
  for (int i = 1; !equipTaken && i <= f.NumEquip; ++i) {
    if constexpr (kMove) net.Equip[i] = std::move(f.equip[i]);
    else net.Equip[i] = f.equip[i];
  }
  for (int i = 1; !nodesTaken && i <= f.NumNodes; ++i) {
    if constexpr (kMove) net.Node[i] = std::move(f.nodes[i]);
    else net.Node[i] = f.nodes[i];
  }
}

}  // namespace

void ApplyDataFile(const DataFileContents& f, Network& net) { Apply(f, net); }

void ApplyDataFile(DataFileContents&& f, Network& net) {
  Apply(std::move(f), net);
  f.equip = {};
  f.nodes = {};
}

int FirstRecordOutsideDataFile(const Network& net) {
  for (int j = 1; j <= EquipCount(net); ++j) {
    const EquipType* t = FindEquipType(net.Equip[j].EType);
    if (t && !t->inDataFile) return j;
  }
  return 0;
}

std::optional<DataFileMisfit> WhatDataFileCannotHold(const Network& net) {
  if (const int j = FirstRecordOutsideDataFile(net)) return DataFileMisfit{j, "is " + KindWithArticle(net.Equip[j].EType)};
  for (int j = 1; j <= EquipCount(net); ++j) {
    const ItemStatus s = net.Equip[j].Status;
    if (s != ItemStatus::kOpen) return DataFileMisfit{j, std::string("is ") + StatusWord(s)};
    if (HasMinorLoss(net.Equip[j])) return DataFileMisfit{j, "has minor losses"};
    if (net.Equip[j].CheckValve) return DataFileMisfit{j, "has a check valve"};
    if (net.Equip[j].Law != PipeLaw::kKalvo) {
      return DataFileMisfit{j, std::string("follows the ") + PipeLawWord(net.Equip[j].Law) + " law"};
    }
    if (net.Equip[j].Fixed == FixedBy::kLevel) return DataFileMisfit{j, "is a tank given by its level"};
    if (net.Equip[j].Fixed == FixedBy::kHead) return DataFileMisfit{j, "is a reservoir given by its head"};
    if (net.Equip[j].Limit != TankLimit::kNone) {
      return DataFileMisfit{j, std::string("is a tank ") + (net.Equip[j].Limit == TankLimit::kFull ? "full" : "empty")};
    }
    // A pump's data beyond its D1..D5.
    const PumpData& p = *net.Equip[j].Pump;
    if (p.speed != 1) return DataFileMisfit{j, "has a speed"};
    if (p.efficiency != 0 || !p.efficiencyCurve.empty()) return DataFileMisfit{j, "has an efficiency"};
    if (p.npshFt != 0 || !p.npshCurve.empty()) return DataFileMisfit{j, "has an NPSH required"};
  }
  if (net.Liquid.VaporPsia != 0) return DataFileMisfit{0, "has a vapour pressure", false, true};
  for (int n = 1; n <= NodeCount(net); ++n) {
    if (net.Node[n].EmitterK != 0) return DataFileMisfit{n, "has an emitter", true};
    if (net.Demand.PressureDriven && net.Node[n].NetFlow > 0) return DataFileMisfit{n, "has a pressure-driven demand", true};
  }
  return std::nullopt;
}

std::optional<UnwritableValue> FindUnwritableValue(const Network& net) {
  using U = UnwritableValue;
  auto str = [](U::Record rec, int i, const char* field, const std::string& s) -> std::optional<U> {
    if (StringWritable(s)) return std::nullopt;
    return U{rec, i, field, s.size() > kMaxItemChars ? U::kTooLong : U::kQuote};
  };
  auto num = [](U::Record rec, int i, const char* field, double x) -> std::optional<U> {
    if (std::isfinite(x)) return std::nullopt;
    return U{rec, i, field, U::kNotFinite};
  };
  std::optional<U> bad;
  if ((bad = num(U::kLiquid, 0, "Density", net.Liquid.Density))) return bad;
  if ((bad = num(U::kLiquid, 0, "Viscosity", net.Liquid.Viscosity))) return bad;
  if ((bad = str(U::kLiquid, 0, "LiquidName", net.Liquid.LiquidName))) return bad;
  const int numEquip = EquipCount(net);
  for (int i = 1; i <= numEquip; ++i) {
    if ((bad = str(U::kEquipment, i, "EName", net.Equip[i].EName))) return bad;
    if ((bad = str(U::kEquipment, i, "UpNode", net.Equip[i].UpNode))) return bad;
    if ((bad = str(U::kEquipment, i, "DnNode", net.Equip[i].DnNode))) return bad;
    if ((bad = num(U::kEquipment, i, "D1", net.Equip[i].D1))) return bad;
    if ((bad = num(U::kEquipment, i, "D2", net.Equip[i].D2))) return bad;
    if ((bad = num(U::kEquipment, i, "D3", net.Equip[i].D3))) return bad;
    if ((bad = num(U::kEquipment, i, "D4", net.Equip[i].D4))) return bad;
    if ((bad = num(U::kEquipment, i, "D5", net.Equip[i].D5))) return bad;
  }
  const int numNodes = NodeCount(net);
  for (int i = 1; i <= numNodes; ++i) {
    if ((bad = str(U::kNode, i, "NodeName", net.Node[i].NodeName))) return bad;
    if ((bad = num(U::kNode, i, "NodeElev", net.Node[i].NodeElev))) return bad;
    if ((bad = num(U::kNode, i, "NetFlow", net.Node[i].NetFlow))) return bad;
  }
  return std::nullopt;
}

std::string FormatDataFile(const Network& net) {
  std::string out;
  const int header[] = {net.NumEquip, net.NumNodes,  net.NumInOut,     net.NumPipes,
                        net.NumPumps, net.NumValves, net.Liquid.LiquidEntered};
  std::size_t records = static_cast<std::size_t>(EquipCount(net)) + static_cast<std::size_t>(NodeCount(net));
  out.reserve(128 + records * 96);
  LineWriter first(out);
  for (int v : header) first.Num(v);
  first.Num(net.Liquid.Density).Num(net.Liquid.Viscosity).Str(net.Liquid.LiquidName).End();
  // Counts outside the tables cannot come from the screens or a load; they
  // are clamped so the writer never reads outside a table.
  const int numEquip = EquipCount(net);
  for (int i = 1; i <= numEquip; ++i) {
    const EquipRecord& e = net.Equip[i];
    LineWriter line(out);
    line.Str(e.EName).Str(e.UpNode).Str(e.DnNode);
    line.Num(e.D1).Num(e.D2).Num(e.D3).Num(e.D4).Num(e.D5).Num(e.EType).End();
  }
  const int numNodes = NodeCount(net);
  for (int i = 1; i <= numNodes; ++i) {
    LineWriter(out).Str(net.Node[i].NodeName).Num(net.Node[i].NodeElev).Num(net.Node[i].NetFlow).End();
  }
  return out;
}

}  // namespace kalvo
