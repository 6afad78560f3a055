/*
 * Takes a network from the path a user typed to a solved model. The path is matched to a file, its
 * bytes are read as JSON or as a data file, and the records are then compiled and solved. Loading
 * hands the caller a new Network; compiling and solving change that same object in place, so they
 * must run in that order. A file that cannot be read or parsed ends in a thrown CommandFailure,
 * while a refused compile or a failed solve comes back as a result whose text the caller words and
 * acts on.
 */
#include "cli/network_run.h"

#include <cstdio>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "cli/network_json.h"
#include "cli/progress.h"
#include "compile/compiler.h"
#include "core/datafile.h"
#include "core/errors.h"
#include "host/paths.h"
#include "host/safe_write.h"
#include "solver/flow_laws.h"
#include "solver/network_solver.h"
#include "core/numtext.h"

namespace kalvo::cli {

namespace {

// Collects each message on one line, uncut; the stages are not shown.
class CollectingReporter : public CompileReporter {
 public:
  void Stage(CompileStage /*stage*/) override {}
  void Message(const CompileMessage& m) override { messages.push_back(MessageLine(m)); }
  // Kept in the order the compiler sent them; the draw command takes the last one as the refusal.
  std::vector<std::string> messages;
};

// The error_code overload makes a path that cannot be examined answer false instead of throwing; a
// folder is false too.
bool IsFile(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

// An exact name wins over an added .NET, and both win over a match by case. When nothing fits, the
// name comes back as typed, so the read error that follows quotes the user's own words.
std::string ResolveNetPath(const std::string& given) {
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

// Numbers without a case share one general phrase; the callers print the number beside it, so they
// can still be told apart.
std::string ErrorMeaning(int number) {
  switch (number) {
    case kErrIllegalFunctionCall: return "illegal function call";
    case kErrOverflow: return "overflow";
    case kErrOutOfMemory: return "out of memory";
    case kErrSubscriptOutOfRange: return "subscript out of range";
    case kErrDivisionByZero: return "division by zero";
    case kErrDeviceTimeout: return "device timeout";
    case kErrOutOfPaper: return "out of paper";
    case kErrBadFileNameOrNumber: return "bad file name or number";
    case kErrFileNotFound: return "file not found";
    case kErrDeviceIO: return "device I/O error";
    case kErrDiskFull: return "disk full";
    case kErrInputPastEnd: return "input past end of file";
    case kErrBadFileName: return "bad file name";
    case kErrPermissionDenied: return "permission denied";
    case kErrPathFileAccess: return "path/file access error";
    case kErrPathNotFound: return "path not found";
    default: return "run-time error";
  }
}

std::unique_ptr<Network> LoadNetworkFile(const std::string& path) {
  std::string bytes;
  try {
    bytes = ReadWholeFile(path);
  } catch (const RunTimeError& e) {
    throw CommandFailure{kExitUsage, path + ": cannot read data file (error " + std::to_string(e.number) +
                                         ", " + ErrorMeaning(e.number) + ")"};
  }
  auto net = std::make_unique<Network>();
  // The content decides, not the extension: a first non-blank { or [ means JSON. An empty file
  // therefore goes to the data file parser.
  if (LooksLikeJson(bytes)) {
    // A network written by a script (or by export --to json).
    try {
      ReadNetworkJson(bytes, *net);
    } catch (const NetworkJsonError& e) {
      throw CommandFailure{kExitUsage, path + ": damaged JSON network: " + e.what()};
    }
    return net;
  }
  try {
    // Parsed whole before anything reaches the network.
    auto contents = std::make_unique<DataFileContents>(ParseDataFile(bytes, kAnyCount));
    // Swapping with a temporary gives the buffer back, where clear() could keep its capacity.
    std::string().swap(bytes);  // the bytes are not held beside the records
    ApplyDataFile(std::move(*contents), *net);
  } catch (const RunTimeError& e) {
    throw CommandFailure{kExitUsage, path + ": damaged data file (error " + std::to_string(e.number) + ", " +
                                         ErrorMeaning(e.number) + ")"};
  }
  return net;
}

// A refusal is not thrown: compiled is false and the reason stands among the messages.
CompileResult CompileNetwork(Network& net) {
  CollectingReporter reporter;
  const CompileOutcome outcome = CompileModel(net, reporter, kAnyCount);
  return {outcome == CompileOutcome::Compiled, std::move(reporter.messages)};
}

std::string MaxErrNodeName(const Network& net) {
  return CompNodeName(net, net.Sol.MaxErrNode);
}

SolveResult SolveNetwork(Network& net, double tolerance, int maxIterations, const std::string& method) {
  const bool large = net.NumEquip > kMaxRecords || net.NumNodes > kMaxRecords;
  // Under "auto" either count above kMaxRecords is enough for Newton. Any word but "newton" and
  // "auto" gives the secant method, whatever the size.
  const Method how = method == "newton" || (method == "auto" && large) ? Method::kNewton : Method::kSecant;
  SolveResult result;
  try {
    ProgressLine progress;
    const auto onIteration = [&progress](const Network& n) {
      if (!progress.Due()) return;  // nothing is built between iterations otherwise
      char error[32];
      // Four significant digits, so 1234.56 shows as 1235; even an exponent form fits well within
      // 32 characters.
      std::snprintf(error, sizeof error, "%.4g", n.Sol.MaxErr);
      progress.Show("solving: iteration " + std::to_string(n.Sol.IterCount) + ", largest flow error " + error + " gpm");
    };
    switch (SolveToTolerance(net, tolerance, maxIterations, onIteration, how)) {
      case RunOutcome::kConverged:
        result.converged = result.started = true;
        break;
      case RunOutcome::kRefused:
        // The outcome says only that the solver refused, so the check is asked again for the
        // reason.
        result.failure = RefusalText(CheckSolvable(net));
        break;
      case RunOutcome::kMissingNode:
        // Matching again stops at the same node: the ones before it are
        // already in place.
        result.failure = "NO DATA FOR NODE " + net.Comp.NodeTab[MatchNodes(net)];
        break;
      case RunOutcome::kSingular:
        result.started = true;
        result.failure = "SINGULAR SYSTEM";
        break;
      case RunOutcome::kIterationLimit:
        // stoppedAtLimit sets this case apart from the other failures: the draw command still
        // draws such a run, but throws on the rest.
        result.started = result.stoppedAtLimit = true;
        result.failure = "no convergence within " + std::to_string(maxIterations) +
                         " iterations: Maximum Flowrate Error =" + NumText(net.Sol.MaxErr) + " GPM at Node " +
                         MaxErrNodeName(net);
        break;
    }
  } catch (const ArithmeticFailure& e) {
    // Only ArithmeticFailure becomes a result here; other exceptions pass through to the caller.
    result.started = true;
    result.failure = e.kind;
    // Kind K, place W and cause C read "K W: C"; without a place, "K: C".
    if (!e.where.empty()) result.failure += " " + e.where;
    if (!e.cause.empty()) result.failure += ": " + e.cause;
  }
  return result;
}

}  // namespace kalvo::cli
