// EPANET's runner on an INP file, and its report read back: what the tests
// that compare KALVO's solution with EPANET's share.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "core/network.h"
#include "exchange/inp_writer.h"

namespace kalvo::testing {

// EPANET's results of one file, by its IDs: junction pressures (psi) and
// link flows (gpm), from a report of every node and link.
struct EpanetResults {
  int status = -1;
  std::string log;
  std::map<std::string, double> pressure, flow;
  // EPANET's report says its trials ran out (its statuses kept changing) or
  // the system was left unbalanced: its figures are no solution.
  bool unbalanced = false;
};

inline EpanetResults RunEpanet(const std::string& runner, const std::filesystem::path& inp) {
  namespace fs = std::filesystem;
  const fs::path rpt = fs::path(inp).replace_extension(".rpt"), log = fs::path(inp).replace_extension(".log");
  const std::string command = "'" + runner + "' '" + inp.string() + "' '" + rpt.string() + "' > '" + log.string() + "' 2>&1";
  EpanetResults r;
  r.status = std::system(command.c_str());
  std::stringstream text;
  text << std::ifstream(log).rdbuf();
  r.log = text.str();
  std::ifstream report(rpt);
  std::string line;
  enum { kNone, kNodes, kLinks } table = kNone;
  while (std::getline(report, line)) {
    if (line.find("Node Results") != std::string::npos) table = kNodes;
    if (line.find("Link Results") != std::string::npos) table = kLinks;
    if (line.find("Maximum trials exceeded") != std::string::npos || line.find("unbalanced") != std::string::npos) {
      r.unbalanced = true;
    }
    std::istringstream row(line);
    std::string id;
    double a, b, c;
    if (table == kNodes && row >> id >> a >> b >> c && line.find("Reservoir") == std::string::npos) r.pressure[id] = c;
    if (table == kLinks && row >> id >> a) r.flow[id] = a;
  }
  return r;
}

// The export with a report of every node and link to five decimals (flows
// to eight, for the largest flow units).
inline std::string InpWithFullReport(const Network& net) {
  std::string inp = WriteInp(net, false);
  const std::string report = "[REPORT]\n";
  inp.replace(inp.find(report), report.size(),
              report + "NODES ALL\nLINKS ALL\nPRESSURE PRECISION 5\nFLOW PRECISION 8\nHEAD PRECISION 5\n");
  return inp;
}

}  // namespace kalvo::testing
