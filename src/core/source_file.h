// What a network read from an INP file keeps of the file beyond its
// records: the file's own flow unit, by which its results are shown unless
// the user chooses a unit system, and the sections the network does not
// model (water quality, energy, reporting, later times, map annotations),
// as their lines, so that an export writes them back. A .NET data file
// holds none of this; the JSON network carries the sections.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/units.h"

namespace kalvo {

// A section by its heading ("[ENERGY]") and its lines as they stand, without
// their line ends, in file order.
struct KeptSection {
  std::string heading;
  std::vector<std::string> lines;
  bool operator==(const KeptSection&) const = default;
};

struct SourceFile {
  std::string flowUnit;                       // the file's word ("LPS"); empty when no file named one
  units::System system = units::System::kUs;  // the file's own unit system, where flowUnit is given
  std::vector<KeptSection> sections;          // by first appearance in the file

  bool HasUnits() const { return !flowUnit.empty(); }
};

// The unit system of the results: the one chosen, else the file's own,
// else US.
inline units::System ResultsSystem(const SourceFile& source, std::optional<units::System> chosen) {
  if (chosen) return *chosen;
  return source.HasUnits() ? source.system : units::System::kUs;
}

}  // namespace kalvo
