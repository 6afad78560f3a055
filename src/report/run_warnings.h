// What a solution may hold that is not physical or outside the laws' range:
// each warning is its kind and the record it is about, and its words are
// made from the network when they are written, so that a large network's
// many warnings cost a few bytes each.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/network.h"

namespace kalvo {

enum class WarningKind { kCutOff, kLowPressure, kPumpReverse, kPumpRange, kPipeLowFlow, kNpsh };

struct RunWarning {
  WarningKind kind;
  int record;  // the compiled node (a pressure's warning) or the equipment record
};

// The warnings of a solved network: each part that the check valves the
// run closed cut off from every fixed pressure (by its first node: its
// pressures are none the network determines, and the results give none),
// the other nodes below 0 psia, then the items in record order.
std::vector<RunWarning> RunWarnings(const Network& net);

// "cut_off_by_closed", "low_pressure", "pump_reverse", "pump_range",
// "pipe_low_flow" or "npsh".
std::string_view WarningKey(WarningKind kind);
// True when the warning names a node, not an item.
bool NodeWarning(WarningKind kind);
// The node's or the item's name.
const std::string& WarningName(const Network& net, const RunWarning& warning);
// The words after "warning: ", figures to four significant digits.
std::string WarningText(const Network& net, const RunWarning& warning);
// WarningText appended to out.
void AppendWarningText(std::string& out, const Network& net, const RunWarning& warning);

// Words of warnings made already, each with the warning's place in its list,
// in increasing order of place: a writer that comes to one of them uses its
// words instead of making them again.
struct SpelledWarning {
  std::size_t place;
  std::string text;
};
using SpelledWarnings = std::vector<SpelledWarning>;

}  // namespace kalvo
