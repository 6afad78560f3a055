// A network's data as JSON, for scripts: the liquid, the nodes and the
// equipment, with the data fields under the names solve's JSON gives them,
// and the positions of the engineer's map (a node's x and y, an item's
// vertices) where the network has them.
// Read back, it gives the very records of the data file it came from, so
// that .NET -> JSON -> .NET is byte for byte the same.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "core/network.h"

namespace kalvo {

// The records of net (1..NumEquip, 1..NumNodes) and its liquid, in the
// layout of dump(2). Names are code page 437 carried as UTF-8.
std::string NetworkJson(const Network& net);

// A JSON network that cannot be read: what() is the path of the bad field
// and what is wrong with it ("equipment[12].diameter_in: not a number").
struct NetworkJsonError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Reads a JSON network into net (records, counts, type counters and the
// liquid; NotCompiled = 1). On an error net is left as it was.
void ReadNetworkJson(std::string_view text, Network& net);

// True when bytes look like a JSON document rather than a data file: the
// first character that is not white space is '{' or '['.
bool LooksLikeJson(std::string_view bytes);

}  // namespace kalvo
