// The results of a solved network as text: the five results listings as the
// screens show them without their frames, one JSON object, or two CSV
// tables (nodes, then equipment).
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "core/network.h"

namespace kalvo::cli {

// What the run reports beside the network's own tables.
struct RunSummary {
  bool converged = false;
  bool hasResults = false;  // the run got as far as the flows: the tables are shown
  double tolerance = 0;
  std::string error;  // the failure in the screens' words; empty when converged
};

// Pipes, valves, pumps, inlet/outlets and nodes, each as its title, heading,
// rule and rows at their window columns, separated by one empty line.
std::string ResultsText(const Network& net);

// One JSON object, ended by a line feed. Numbers carry the shortest digits
// that read back as the value; a value that is not finite is null.
std::string ResultsJson(const Network& net, const RunSummary& run);

// The node table, one empty line, the equipment table; RFC 4180 (CR LF line
// ends, fields quoted when they hold a comma, quote or line break).
std::string ResultsCsv(const Network& net);

// A name of the network, code page 437 bytes, as UTF-8: ASCII as it stands,
// each byte from 0x80 up as its glyph ('\x82' becomes "\u00e9").
std::string NameUtf8(std::string_view name);

// The JSON word of an equipment type ("pipe", "valve", "pump",
// "inlet/outlet", "none" for 0), or null for a code no type has.
const char* TypeWord(Int16 type);

// The JSON names of D1..D5 for a type, null where the type gives the field
// no meaning.
std::array<const char*, 5> DataFieldNames(Int16 type);

// Shortest digits that read back as x ("62.37", "1e-05"); "" when x is not
// finite.
std::string ShortestNumber(double x);

}  // namespace kalvo::cli
