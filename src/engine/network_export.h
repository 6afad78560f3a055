// A network written in the formats export knows: its data as JSON or as a
// data file, and an EPANET input file with the drawing's map.
#pragma once

#include <functional>
#include <string>

#include "core/network.h"

namespace kalvo {

// Told a message as the command line words it (without "kalvo: ").
using MessageHook = std::function<void(const std::string& message)>;

// The network's data as it stands, nothing compiled or solved: "json" its
// JSON, "net" a data file. A value that is not finite, or one a data file
// cannot store, throws CommandFailure with status 1 naming path or name.
std::string NetworkDataText(const Network& net, const std::string& to, const std::string& path,
                            const std::string& name);

// A compiled network (solved when solved) as an EPANET input file, its map
// the drawing's layout. A layout that fails is told to warn and the file
// is written without the map; each name written as another ID is told to
// notice. Throws CommandFailure with status 1 when a value is not finite or
// the network cannot be exported.
std::string NetworkInpText(const Network& net, const std::string& path, const std::string& name, bool solved,
                           const MessageHook& warn, const MessageHook& notice);

}  // namespace kalvo
