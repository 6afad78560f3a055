#include "engine/network_run.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "exchange/finite_values.h"
#include "exchange/network_json.h"
#include "compile/compiler.h"
#include "core/errors.h"
#include "engine/stdin_input.h"
#include "host/data_load.h"
#include "host/paths.h"
#include "host/safe_write.h"
#include "solver/flow_laws.h"
#include "solver/network_solver.h"
#include "core/numtext.h"

namespace kalvo {

namespace {

// Collects each message on one line, uncut; the stages are not shown.
class CollectingReporter : public CompileReporter {
 public:
  void Stage(CompileStage /*stage*/) override {}
  void Message(const CompileMessage& m) override {
    messages.push_back(MessageLine(m));
    if (m.kind == MessageKind::kRefusal) refused = m.name;
  }
  std::vector<std::string> messages;
  std::string refused;
};

bool IsFile(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

std::string ResolveNetPath(const std::string& given) {
  if (given == kStandardStream) return given;
  if (IsFile(given)) return given;
  if (IsFile(given + ".NET")) return given + ".NET";
  // As the file screens find names: the one file whose name differs only in
  // the case of its letters (loop finds loop.net as well as LOOP.NET).
  for (const std::string& candidate : {given, given + ".NET"}) {
    const FoundFile found = FindHostFile(candidate);
    if (found.match == NameMatch::kCaseless && IsFile(found.hostPath)) return found.hostPath;
  }
  return given;
}

std::string InputName(const std::string& path) { return path == kStandardStream ? "standard input" : path; }

namespace {

// A failed load as the command line names it: the damage's place and what
// is wrong when the reader knows them, else the error number and its meaning.
CommandFailure LoadFailure(const std::string& name, const DataLoadError& e) {
  if (!e.damage.empty()) return CommandFailure{kExitUsage, name + ": " + e.damage};
  return CommandFailure{kExitUsage, name + (e.damaged ? ": damaged data file (error " : ": cannot read data file (error ") +
                                        std::to_string(e.number) + ", " + std::string(ErrorMeaning(e.number)) + ")"};
}

}  // namespace

std::unique_ptr<Network> LoadNetworkFile(const std::string& path) {
  if (path == kStandardStream) return ParseNetworkBytes(ReadStandardInput(kMaxDataFileBytes), InputName(path));
  // A pipe by name (/dev/stdin on a pipe, a shell's <(...)) is read as it
  // comes, like standard input.
  if (IsPipe(path)) return ParseNetworkBytes(ReadPipe(path, kMaxDataFileBytes), path);
  std::string bytes;
  try {
    bytes = ReadDataFileBytes(path);
  } catch (const DataLoadError& e) {
    throw LoadFailure(path, e);
  }
  return ParseNetworkBytes(std::move(bytes), path);
}

OpenedNetwork OpenNetwork(const std::string& given) {
  std::string path = ResolveNetPath(given);
  std::string name = InputName(path);
  auto net = LoadNetworkFile(path);
  return {std::move(path), std::move(name), std::move(net)};
}

std::unique_ptr<Network> ParseNetworkBytes(std::string bytes, const std::string& name) {
  auto net = std::make_unique<Network>();
  if (LooksLikeJson(bytes)) {
    // A network written by a script (or by export --to json).
    try {
      ReadNetworkJson(bytes, *net);
    } catch (const NetworkJsonError& e) {
      throw CommandFailure{kExitUsage, name + ": damaged JSON network: " + e.what()};
    }
    return net;
  }
  try {
    LoadDataBytes(std::move(bytes), *net, kAnyCount);
  } catch (const DataLoadError& e) {
    throw LoadFailure(name, e);
  }
  return net;
}

CompileResult CompileNetwork(Network& net) {
  CollectingReporter reporter;
  const CompileOutcome outcome = CompileModel(net, reporter, kAnyCount);
  return {outcome == CompileOutcome::Compiled, std::move(reporter.messages), std::move(reporter.refused)};
}

std::string MaxErrNodeName(const Network& net) {
  return CompNodeName(net, net.Sol.MaxErrNode);
}

std::string StartProblem(Network& net) {
  SolverRun run;
  return StartText(net, StartRun(net, run));
}

Method SolveMethod(const Network& net, const std::string& method) {
  const bool large = net.NumEquip > kMaxRecords || net.NumNodes > kMaxRecords;
  return method == "newton" || (method == "auto" && large) ? Method::kNewton : Method::kSecant;
}

namespace {

SolveResult Outcome(Network& net, const RunDetails& details, const RunTolerances& tolerances, int maxIterations);

}  // namespace

SolveResult SolveNetwork(Network& net, const RunTolerances& tolerances, int maxIterations,
                         const IterationCallback& onIteration, const std::string& method) {
  SolverRun run;
  return Outcome(net, SolveToTolerance(net, run, tolerances, maxIterations, onIteration, SolveMethod(net, method)),
                 tolerances, maxIterations);
}

SolveResult SolveNetwork(Network& net, SolverRun& run, const RunTolerances& tolerances, int maxIterations,
                         const std::string& method) {
  return Outcome(net, SolveToTolerance(net, run, tolerances, maxIterations, {}, SolveMethod(net, method)),
                 tolerances, maxIterations);
}

namespace {

// How the run ended, in the words of the screens.
SolveResult Outcome(Network& net, const RunDetails& details, const RunTolerances& tolerances, int maxIterations) {
  SolveResult result;
  switch (details.outcome) {
    case RunOutcome::kConverged:
      result.converged = result.started = true;
      break;
    case RunOutcome::kRefused:
    case RunOutcome::kMissingNode:
      result.failure = StartText(net, details.start);
      if (!details.start.nodes.empty()) result.node = CompNodeName(net, details.start.nodes.front());
      break;
    case RunOutcome::kFailed: {
      const std::optional<ArithmeticFailure>& failure = details.start.Started() ? details.failure : details.start.failure;
      if (failure && failure->equip != 0 && IsEquipSlot(net, failure->equip)) result.item = net.Equip[failure->equip].EName;
      if (!details.start.Started()) {
        result.failure = StartText(net, details.start);
        break;
      }
      result.started = true;
      result.failure = details.failure->kind;
      if (!details.failure->where.empty()) result.failure += " " + details.failure->where;
      if (!details.failure->cause.empty()) result.failure += ": " + details.failure->cause;
      break;
    }
    case RunOutcome::kSingular:
      result.started = true;
      result.failure = "SINGULAR SYSTEM";
      break;
    case RunOutcome::kIterationLimit:
      result.started = result.stoppedAtLimit = true;
      result.failure = "no convergence within " + std::to_string(maxIterations) +
                       " iterations: Maximum Flowrate Error =" + NumText(net.Sol.MaxErr) + " GPM at Node " +
                       MaxErrNodeName(net);
      result.node = MaxErrNodeName(net);
      break;
    case RunOutcome::kUnreachable: {
      result.started = result.stoppedAtLimit = true;
      const int j = details.unreachableItem;
      if (j != 0) result.item = net.Equip[j].EName;
      else result.node = MaxErrNodeName(net);
      const std::string where =
          j != 0 ? EquipmentWhereText(net, j).substr(3) : "the items at node " + MaxErrNodeName(net);
      result.failure = "tolerance unreachable: one rounding unit of pressure moves the flow of " + where +
                       " by more than" + NumText(tolerances.flow) + " GPM";
      break;
    }
  }
  return result;
}

}  // namespace

std::vector<std::string> WarningLines(const Network& net, const std::vector<RunWarning>& warnings) {
  std::vector<std::string> lines;
  std::vector<std::pair<std::string_view, std::size_t>> kinds;  // kind, how many of it so far
  for (const RunWarning& w : warnings) {
    const std::string_view key = WarningKey(w.kind);
    auto it = std::find_if(kinds.begin(), kinds.end(), [&](const auto& k) { return k.first == key; });
    if (it == kinds.end()) it = kinds.insert(kinds.end(), {key, 0});
    if (++it->second <= kWarningsShownPerKind) lines.push_back(WarningText(net, w));
  }
  for (const auto& [kind, count] : kinds) {
    if (count > kWarningsShownPerKind) {
      lines.push_back("and " + std::to_string(count - kWarningsShownPerKind) + " more of the kind " + std::string(kind) +
                      " (the JSON lists every one)");
    }
  }
  return lines;
}

void RefuseNonFinite(const std::string& path, const Network& net, bool results) {
  if (const std::optional<std::string> bad = FindNonFiniteValue(net, results)) {
    throw CommandFailure{kExitNotSolved, path + ": " + *bad};
  }
}

}  // namespace kalvo
