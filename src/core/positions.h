// Where the engineer drew the network: the position of each node and the
// interior points of each item's line, in the map's own units (x to the
// right, y upwards), by name so that the compiler's and the solver's
// reordering of the records leaves them in place. Filled by the readers of
// formats that carry them (the JSON network's x, y and vertices; the INP
// file's coordinates and vertices); a .NET data file holds none. The
// drawing uses them as given and places what has none around them.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace kalvo {

// A point of a map: in the network's own units here, in points (1/72 in)
// in the drawing's layout.
struct MapPoint {
  double x = 0, y = 0;
  bool operator==(const MapPoint&) const = default;
};

struct NetworkPositions {
  std::map<std::string, MapPoint> node;                    // by node name (record bytes)
  std::map<std::string, std::vector<MapPoint>> vertices;   // by item name: interior points, up end to down end
  bool Empty() const { return node.empty() && vertices.empty(); }
};

}  // namespace kalvo
