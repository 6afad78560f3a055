// Record rules of the network tables: decimal conversion of typed texts, name
// search, deletion and the type counters.
#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

#include "core/records.h"

namespace kalvo {

namespace {
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

double DecimalValue(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  const std::size_t start = i;
  std::size_t digits = 0;
  while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return 0;
  // An exponent counts only when at least one digit follows it.
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    if (j < text.size() && IsDigit(text[j])) {
      while (j < text.size() && IsDigit(text[j])) ++j;
      i = j;
    }
  }
  const std::string_view number = text.substr(start, i - start);
  double value = 0;
  const auto res = std::from_chars(number.data(), number.data() + number.size(), value,
                                   std::chars_format::general);
  if (res.ec == std::errc::result_out_of_range) {
    // Too large keeps the largest finite value, too small becomes 0, so a
    // typed text never puts an infinity into the model.
    const bool tooLarge = [&] {
      const std::size_t e = number.find_first_of("eE");
      if (e == std::string_view::npos) return true;
      return number.size() > e + 1 && number[e + 1] != '-';
    }();
    value = tooLarge ? std::numeric_limits<double>::max() : 0.0;
  }
  return negative ? -value : value;
}

double WithoutRoundOff(double x) {
  if (!std::isfinite(x) || x == 0) return x;
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, 14);
  double rounded = x;
  if (res.ec == std::errc()) std::from_chars(buf, res.ptr, rounded);
  return rounded;
}

double FieldValue(const std::string& text, const FilledText& from) {
  return from.filled && text == from.text ? from.value : DecimalValue(text);
}

int FindNode(const Network& net, const std::string& name) {
  if (name.empty()) return 0;
  for (int k = 1; k <= net.NumNodes && k <= kMaxRecords; ++k)
    if (net.Node[k].NodeName == name) return k;
  return 0;
}

int FindEquip(const Network& net, const std::string& name) {
  if (name.empty()) return 0;
  for (int k = 1; k <= net.NumEquip && k <= kMaxRecords; ++k)
    if (net.Equip[k].EName == name) return k;
  return 0;
}

namespace {
// Moves records k+1..count down one slot and clears the freed last slot.
template <typename Record>
void RemoveRecord(Table<Record>& table, Int16& count, int k) {
  const int n = count;
  if (k < 1 || k > n || n > kMaxRecords) return;
  for (int i = k; i < n; ++i) table[i] = std::move(table[i + 1]);
  table[n] = Record{};
  --count;
}
}  // namespace

void RemoveNode(Network& net, int k) { RemoveRecord(net.Node, net.NumNodes, k); }

void RemoveEquip(Network& net, int k) { RemoveRecord(net.Equip, net.NumEquip, k); }

Int16* TypeCounter(Network& net, Int16 type) {
  switch (type) {
    case kPipe: return &net.NumPipes;
    case kValve: return &net.NumValves;
    case kPump: return &net.NumPumps;
    case kInOut: return &net.NumInOut;
    default: return nullptr;
  }
}

}  // namespace kalvo
