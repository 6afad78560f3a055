// Test tool: loads a network file, compiles it, solves it to a tolerance and
// writes its INP export, its drawing and KALVO's own solution as JSON, for
// the round trip through EPANET and the drawing tests.
//
//   export_example NET OUTDIR [TOLERANCE]
//
// Writes OUTDIR/<stem>.inp, OUTDIR/<stem>.svg (the solution drawn),
// OUTDIR/<stem>-data.svg (the data drawn before solving) and
// OUTDIR/<stem>.json. Exit
// status 1 when the network does not compile or cannot be solved (a refusal,
// a singular system), 2 when the file cannot be read.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "compile/compiler.h"
#include "draw/drawing.h"
#include "exchange/inp_writer.h"
#include "core/datafile.h"
#include "core/errors.h"
#include "core/network.h"
#include "solver/network_solver.h"

namespace {

class SilentReporter : public kalvo::CompileReporter {
 public:
  void Stage(kalvo::CompileStage) override {}
  void Message(const kalvo::CompileMessage&) override {}
};

bool WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  return static_cast<bool>(out.flush());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: export_example NET OUTDIR [TOLERANCE]\n";
    return 2;
  }
  const std::filesystem::path file = argv[1], dir = argv[2];
  const double tolerance = argc > 3 ? std::stod(argv[3]) : 1E-4;
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::cerr << file << ": cannot be read\n";
    return 2;
  }
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  auto net = std::make_unique<kalvo::Network>();
  try {
    kalvo::ApplyDataFile(kalvo::ParseDataFile(bytes), *net);
  } catch (const kalvo::RunTimeError& e) {
    std::cerr << file << ": damaged data file (error " << e.number << ")\n";
    return 2;
  }
  SilentReporter reporter;
  if (kalvo::CompileModel(*net, reporter) != kalvo::CompileOutcome::Compiled) {
    std::cerr << file << ": does not compile\n";
    return 1;
  }
  // The drawing of the data alone, before the solution.
  kalvo::DrawOptions dataOptions;
  dataOptions.title = file.filename().string();
  const std::string dataSvg = kalvo::DrawNetwork(*net, dataOptions);

  // A run that stops at the iteration limit is still written (and drawn as
  // not converged): the round trip then shows how far it got.
  const kalvo::RunOutcome outcome = kalvo::SolveToTolerance(*net, tolerance, 500);
  const bool converged = outcome == kalvo::RunOutcome::kConverged;
  if (!converged && outcome != kalvo::RunOutcome::kIterationLimit) {
    std::cerr << file << ": does not solve\n";
    return 1;
  }
  if (!converged) {
    std::cerr << file << ": not converged to " << tolerance << " gpm after " << net->Sol.IterCount
              << " iterations, largest flow error " << net->Sol.MaxErr << " gpm\n";
  }
  const kalvo::InpExport ex = kalvo::ExportInp(*net, true);

  nlohmann::json nodes = nlohmann::json::array(), links = nlohmann::json::array();
  for (int n = 1; n <= net->Comp.NumCompNodes; ++n) {
    nodes.push_back({{"id", ex.nodeId[n]},
                     {"name", net->Comp.NodeTab[n]},
                     {"fixed", n > net->Comp.NumUnknown},
                     {"elevation", net->Node[n].NodeElev},
                     {"pressure", kalvo::NodeGaugePressure(*net, n)}});
  }
  for (int j = 1; j <= net->NumEquip; ++j) {
    links.push_back({{"id", ex.linkId[j]},
                     {"name", net->Equip[j].EName},
                     {"type", net->Equip[j].EType},
                     {"node", ex.nodeId[net->Comp.DnNodeNo[j]]},
                     {"flow", net->Item[j].Flow}});
  }
  const nlohmann::json doc = {{"network", file.filename().string()},
                              {"tolerance", tolerance},
                              {"iterations", net->Sol.IterCount},
                              {"converged", converged},
                              {"maxError", net->Sol.MaxErr},
                              {"psiPerFt", net->Sol.PsiPerFt},
                              {"nodes", nodes},
                              {"links", links}};

  const std::string stem = file.stem().string();
  std::filesystem::create_directories(dir);
  kalvo::DrawOptions options;
  options.title = file.filename().string();
  options.solved = true;
  options.converged = converged;
  options.tolerance = tolerance;
  if (!WriteFile(dir / (stem + ".inp"), ex.text) || !WriteFile(dir / (stem + ".json"), doc.dump(1) + "\n") ||
      !WriteFile(dir / (stem + ".svg"), kalvo::DrawNetwork(*net, options)) ||
      !WriteFile(dir / (stem + "-data.svg"), dataSvg)) {
    std::cerr << dir << ": cannot be written\n";
    return 2;
  }
  return 0;
}
