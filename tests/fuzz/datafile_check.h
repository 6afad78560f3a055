// The property every byte sequence must have when given to the data file
// reader, shared by the fuzz target and the corpus replay test:
//   - the reader ends in contents it can load, or in a RunTimeError with one
//     of the reader's own error numbers; nothing else escapes;
//   - what it loads is inside the tables (counts 0..100, finite numbers,
//     items of at most 255 characters) and sets NotCompiled;
//   - unless the writer refuses the network, its text reads back as the same
//     network (numbers that need 17 digits within the 16 digits the file
//     keeps, every other value exactly) and is written again byte for byte.
#pragma once

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

#include "core/datafile.h"
#include "core/errors.h"
#include "core/network.h"
#include "core/places.h"

namespace kalvo::fuzzcheck {

// The shortest text that reads back as x, in scientific form: its number of
// significant digits and the decimal exponent of its first digit.
struct Shortest {
  int digits = 0;
  int exponent = 0;
};
inline Shortest ShortestText(double x) {
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
  Shortest s;
  const char* p = buf;
  for (; p != res.ptr && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') ++s.digits;
  if (p != res.ptr) std::from_chars(p + (p[1] == '+' ? 2 : 1), res.ptr, s.exponent);
  return s;
}

inline std::string Show(double x) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.17g", x);
  return buf;
}

// A number after one write and read. Values the file can hold in 16 digits
// come back exactly; the others may move by the rounding to 16 digits (half a
// unit in the 16th digit) and the read's own rounding (half an ulp), and keep
// their sign.
inline std::string CompareNumber(const char* what, int index, double before, double after) {
  if (before == after) return {};
  const Shortest s = ShortestText(before);
  if (s.digits > 16 && std::signbit(before) == std::signbit(after)) {
    const double halfDigit = 0.5 * std::pow(10.0, s.exponent - 15);
    // The spacing above after, except at the largest double, which has none.
    const double a = std::fabs(after);
    const double halfUlp = 0.5 * (a == DBL_MAX ? a - std::nextafter(a, 0.0) : std::nextafter(a, HUGE_VAL) - a);
    if (std::fabs(after - before) <= halfDigit + halfUlp) return {};
  }
  return std::string(what) + "[" + std::to_string(index) + "] " + Show(before) + " came back as " + Show(after);
}

inline std::string CompareText(const char* what, int index, const std::string& before, const std::string& after) {
  if (before == after) return {};
  return std::string(what) + "[" + std::to_string(index) + "] changed from \"" + before + "\" to \"" + after + "\"";
}

inline std::string CompareInt(const char* what, int index, Int16 before, Int16 after) {
  if (before == after) return {};
  return std::string(what) + "[" + std::to_string(index) + "] " + std::to_string(before) + " came back as " +
         std::to_string(after);
}

// The stored fields of a network after a write and a read.
inline std::string CompareStored(const Network& a, const Network& b) {
  std::string d;
  auto take = [&d](std::string s) {
    if (d.empty()) d = std::move(s);
  };
  take(CompareInt("NumEquip", 0, a.NumEquip, b.NumEquip));
  take(CompareInt("NumNodes", 0, a.NumNodes, b.NumNodes));
  take(CompareInt("NumInOut", 0, a.NumInOut, b.NumInOut));
  take(CompareInt("NumPipes", 0, a.NumPipes, b.NumPipes));
  take(CompareInt("NumPumps", 0, a.NumPumps, b.NumPumps));
  take(CompareInt("NumValves", 0, a.NumValves, b.NumValves));
  take(CompareInt("LiquidEntered", 0, a.Liquid.LiquidEntered, b.Liquid.LiquidEntered));
  take(CompareNumber("Density", 0, a.Liquid.Density, b.Liquid.Density));
  take(CompareNumber("Viscosity", 0, a.Liquid.Viscosity, b.Liquid.Viscosity));
  take(CompareText("LiquidName", 0, a.Liquid.LiquidName, b.Liquid.LiquidName));
  if (!d.empty()) return d;
  for (int i = 1; i <= a.NumEquip; ++i) {
    take(CompareText("EName", i, a.Equip[i].EName, b.Equip[i].EName));
    take(CompareText("UpNode", i, a.Equip[i].UpNode, b.Equip[i].UpNode));
    take(CompareText("DnNode", i, a.Equip[i].DnNode, b.Equip[i].DnNode));
    take(CompareNumber("D1", i, a.Equip[i].D1, b.Equip[i].D1));
    take(CompareNumber("D2", i, a.Equip[i].D2, b.Equip[i].D2));
    take(CompareNumber("D3", i, a.Equip[i].D3, b.Equip[i].D3));
    take(CompareNumber("D4", i, a.Equip[i].D4, b.Equip[i].D4));
    take(CompareNumber("D5", i, a.Equip[i].D5, b.Equip[i].D5));
    take(CompareInt("EType", i, a.Equip[i].EType, b.Equip[i].EType));
  }
  for (int i = 1; i <= a.NumNodes; ++i) {
    take(CompareText("NodeName", i, a.Node[i].NodeName, b.Node[i].NodeName));
    take(CompareNumber("NodeElev", i, a.Node[i].NodeElev, b.Node[i].NodeElev));
    take(CompareNumber("NetFlow", i, a.Node[i].NetFlow, b.Node[i].NetFlow));
  }
  return d;
}

// What the reader may hand over: records inside the tables, finite numbers,
// items no longer than the reader accepts.
inline std::string CheckLoaded(const Network& n) {
  if (n.NumEquip < 0 || n.NumEquip > kMaxRecords) return "NumEquip " + std::to_string(n.NumEquip) + " loaded";
  if (n.NumNodes < 0 || n.NumNodes > kMaxRecords) return "NumNodes " + std::to_string(n.NumNodes) + " loaded";
  if (n.NotCompiled != 1) return "NotCompiled not set by the load";
  auto number = [](const char* what, int i, double x) {
    return std::isfinite(x) ? std::string() : std::string(what) + "[" + std::to_string(i) + "] not finite";
  };
  auto text = [](const char* what, int i, const std::string& s) {
    return s.size() <= kMaxItemChars ? std::string()
                                     : std::string(what) + "[" + std::to_string(i) + "] longer than an item";
  };
  std::string d;
  auto take = [&d](std::string s) {
    if (d.empty()) d = std::move(s);
  };
  take(number("Density", 0, n.Liquid.Density));
  take(number("Viscosity", 0, n.Liquid.Viscosity));
  take(text("LiquidName", 0, n.Liquid.LiquidName));
  for (int i = 1; i <= n.NumEquip; ++i) {
    take(text("EName", i, n.Equip[i].EName));
    take(text("UpNode", i, n.Equip[i].UpNode));
    take(text("DnNode", i, n.Equip[i].DnNode));
    for (double x : {n.Equip[i].D1, n.Equip[i].D2, n.Equip[i].D3, n.Equip[i].D4, n.Equip[i].D5}) take(number("D1..D5", i, x));
  }
  for (int i = 1; i <= n.NumNodes; ++i) {
    take(text("NodeName", i, n.Node[i].NodeName));
    take(number("NodeElev", i, n.Node[i].NodeElev));
    take(number("NetFlow", i, n.Node[i].NetFlow));
  }
  return d;
}

// The reader's own failures: input past end, count out of range, overflow,
// damage; each raised from a place of the model's range.
inline std::string CheckReaderError(const RunTimeError& e) {
  const bool known = e.number == kErrInputPastEnd || e.number == kErrSubscriptOutOfRange ||
                     e.number == kErrOverflow || e.number == kErrIllegalFunctionCall;
  if (!known) return "reader raised error " + std::to_string(e.number) + " (" + e.what() + ")";
  if (e.place < place::kModel || e.place >= place::kModel + 1000)
    return "reader raised its error from place " + std::to_string(e.place);
  // Every failure says where: a line within the input, a field, a problem.
  const auto* damage = dynamic_cast<const DataFileDamage*>(&e);
  if (damage == nullptr) return "reader raised an error without its place in the file";
  if (damage->line < 1 || damage->where.empty() || damage->problem.empty())
    return "reader located its error badly: " + damage->Text();
  return {};
}

// The whole property for one input. Empty when it holds, otherwise what went
// wrong.
inline std::string CheckDataFileBytes(std::string_view bytes) {
  Network first;
  try {
    ApplyDataFile(ParseDataFile(bytes), first);
  } catch (const RunTimeError& e) {
    return CheckReaderError(e);
  } catch (const std::exception& e) {
    return std::string("reader let out ") + e.what();
  } catch (...) {
    return "reader let out an unknown exception";
  }
  if (std::string d = CheckLoaded(first); !d.empty()) return "loaded: " + d;

  try {
    if (FindUnwritableValue(first)) return {};  // the writer's own refusal
    const std::string written = FormatDataFile(first);
    Network second;
    try {
      ApplyDataFile(ParseDataFile(written), second);
    } catch (const RunTimeError& e) {
      return "written text does not read back: error " + std::to_string(e.number) + " at " +
             std::to_string(e.place) + " (" + e.what() + ")";
    }
    if (std::string d = CompareStored(first, second); !d.empty()) return "after writing and reading: " + d;
    if (FindUnwritableValue(second)) return "the network read back from the written text cannot be written";
    if (FormatDataFile(second) != written) return "written again, the text differs";
  } catch (const std::exception& e) {
    return std::string("writer round trip let out ") + e.what();
  } catch (...) {
    return "writer round trip let out an unknown exception";
  }
  return {};
}

}  // namespace kalvo::fuzzcheck
