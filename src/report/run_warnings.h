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

enum class WarningKind { kLowPressure, kPumpReverse, kPumpRange, kPipeLowFlow, kNpsh };

struct RunWarning {
  WarningKind kind;
  int record;  // the compiled node (a pressure's warning) or the equipment record
};

// The warnings of a solved network: the nodes below 0 psia, then the items
// in record order.
std::vector<RunWarning> RunWarnings(const Network& net);

// "low_pressure", "pump_reverse", "pump_range", "pipe_low_flow" or "npsh".
std::string_view WarningKey(WarningKind kind);
// True when the warning names a node, not an item.
bool NodeWarning(WarningKind kind);
// The node's or the item's name.
const std::string& WarningName(const Network& net, const RunWarning& warning);
// The words after "warning: ", figures to four significant digits.
std::string WarningText(const Network& net, const RunWarning& warning);
// WarningText appended to out.
void AppendWarningText(std::string& out, const Network& net, const RunWarning& warning);

}  // namespace kalvo
