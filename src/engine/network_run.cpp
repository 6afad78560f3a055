/*
 * Takes a network from a path or standard input through loading, compiling and solving, and puts
 * what goes wrong into words for the command line. OpenNetwork settles the name and reads the
 * bytes, and ParseNetworkBytes picks the format from their content. CompileNetwork and
 * SolveNetwork then work on that same Network in place. Input that cannot be loaded throws
 * CommandFailure, while a refused compilation or a run without a solution comes back as a result
 * for the caller to test.
 */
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
#include "exchange/inp_network.h"
#include "exchange/inp_reader.h"
#include "host/data_load.h"
#include "host/paths.h"
#include "host/safe_write.h"
#include "solver/flow_laws.h"
#include "solver/network_solver.h"
#include "core/numtext.h"

namespace kalvo {

namespace {

// An error while looking, such as a folder missing on the way, counts as no file and does not
// throw.
bool IsFile(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

// An exact name wins over one with .NET added, and both win over a name in other letter case. When
// nothing fits, the given name goes back unchanged, so that the failure to open it is told under
// the name that was typed.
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
  // Returned, not thrown, so that LoadNetworkFile can still add to the message.
  if (!e.damage.empty()) return CommandFailure{kExitUsage, name + ": " + e.damage};
  return CommandFailure{kExitUsage, name + (e.damaged ? ": damaged data file (error " : ": cannot read data file (error ") +
                                        std::to_string(e.number) + ", " + std::string(ErrorMeaning(e.number)) + ")"};
}

}  // namespace

// The stream's name is tested first because it is no path to look up. Each source is read whole
// into memory before the parser sees it, since the format is known only from the content.
std::unique_ptr<Network> LoadNetworkFile(const std::string& path, const InputNotes& notes) {
  if (path == kStandardStream) return ParseNetworkBytes(ReadStandardInput(kMaxDataFileBytes), InputName(path), notes);
  // A pipe by name (/dev/stdin on a pipe, a shell's <(...)) is read as it
  // comes, like standard input.
  if (IsPipe(path)) return ParseNetworkBytes(ReadPipe(path, kMaxDataFileBytes), path, notes);
  std::string bytes;
  try {
    bytes = ReadDataFileBytes(path);
  } catch (const DataLoadError& e) {
    CommandFailure failure = LoadFailure(path, e);
    // A folder is refused as not found; say why, as the output side does.
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) failure.message += ": a folder, not a file";
    throw failure;
  }
  return ParseNetworkBytes(std::move(bytes), path, notes);
}

OpenedNetwork OpenNetwork(const std::string& given, const InputNotes& notes) {
  std::string path = ResolveNetPath(given);
  std::string name = InputName(path);
  auto net = LoadNetworkFile(path, notes);
  // The path is moved only now because loading and naming both needed it; callers get the resolved
  // path, not the one given.
  return {std::move(path), std::move(name), std::move(net)};
}

// The name is used only in messages; an extension plays no part in choosing the format. A data
// file is what remains when the bytes look like neither INP nor JSON, so unknown content is
// reported as a data file that failed to load. On a throw the half-filled network is freed with
// its pointer.
std::unique_ptr<Network> ParseNetworkBytes(std::string bytes, const std::string& name, const InputNotes& notes) {
  auto net = std::make_unique<Network>();
  if (LooksLikeInp(bytes)) {
    // An EPANET input file: read, then held in the network as far as its
    // kinds go; what is read otherwise than the file says is said.
    try {
      InpModel model = ReadInp(bytes);
      InpToNetwork(model, *net, model.warnings);
      std::stable_sort(model.warnings.begin(), model.warnings.end(),
                       [](const InpWarning& a, const InpWarning& b) { return a.line < b.line; });
      if (notes) {
        for (const InpWarning& w : model.warnings) {
          std::string where = w.line > 0 ? "line " + std::to_string(w.line) + ", " : std::string();
          notes(name + ": " + where + std::string(InpSectionName(w.section)) + ": " + w.text);
        }
      }
    } catch (const InpReadError& e) {
      throw CommandFailure{kExitUsage, name + ": " + e.what()};
    } catch (const InpConvertError& e) {
      throw CommandFailure{kExitUsage, name + ": " + e.what()};
    }
    return net;
  }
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

namespace {

// Collects the compiler's messages as CompileNotes; the stages are not shown.
class NoteRecorder : public CompileReporter {
 public:
  void Stage(CompileStage /*stage*/) override {}
  void Message(const CompileMessage& m) override {
    // The name is copied and the line worded at once, so that a note stands on its own after the
    // compiler's message is gone.
    notes.push_back({m.what, m.kind, m.withFlow, std::string(m.name), MessageLine(m)});
    // A later refusal replaces an earlier one, so the last one is kept.
    if (m.kind == MessageKind::kRefusal) refused = m.name;
  }
  std::vector<CompileNote> notes;
  std::string refused;
};

}  // namespace

// A refusal is not thrown: the first member of the result is false and the notes say why. The
// notes are moved out only after CompileModel has returned, when the reporter is no longer written
// to.
CompileResult CompileNetwork(Network& net) {
  NoteRecorder reporter;
  const CompileOutcome outcome = CompileModel(net, reporter, kAnyCount);
  return {outcome == CompileOutcome::Compiled, std::move(reporter.notes), std::move(reporter.refused)};
}

namespace {

// The first kWarningsShownPerKind lines of each kind (key) in order, then one
// line per kind with more, saying how many and where every one is listed.
class LinesPerKind {
 public:
  explicit LinesPerKind(std::string_view listedBy) : listedBy_(listedBy) {}
  // text is asked for only for a line that is shown.
  template <typename Text>
  void Add(std::string_view key, const Text& text) {
    // Kinds sit in a vector and are searched one by one, so that the closing lines follow the
    // order in which the kinds first appeared. The count runs on past the limit because Lines
    // needs the total.
    auto it = std::find_if(kinds_.begin(), kinds_.end(), [&](const auto& k) { return k.first == key; });
    if (it == kinds_.end()) it = kinds_.insert(kinds_.end(), {key, 0});
    if (++it->second <= kWarningsShownPerKind) lines_.push_back(text());
  }
  // Callable only on an rvalue, as it gives its lines away. Were the limit 3, five warnings of one
  // kind would give three lines and, after the lines of all kinds, one beginning "and 2 more of
  // the kind".
  std::vector<std::string> Lines() && {
    for (const auto& [kind, count] : kinds_) {
      if (count > kWarningsShownPerKind) {
        lines_.push_back("and " + std::to_string(count - kWarningsShownPerKind) + " more of the kind " +
                         std::string(kind) + " (" + std::string(listedBy_) + " lists every one)");
      }
    }
    return std::move(lines_);
  }

 private:
  // This and the keys in kinds_ are views, so the text behind them must outlive the collector.
  std::string_view listedBy_;
  std::vector<std::string> lines_;
  std::vector<std::pair<std::string_view, std::size_t>> kinds_;  // kind, how many of it so far
};

}  // namespace

bool ShownCompileWarning(const CompileNote& n) {
  // Of the warnings, only kNodeOneItem marked withFlow is held back.
  return n.kind == MessageKind::kWarning && !(n.what == CompileEvent::kNodeOneItem && n.withFlow);
}

std::vector<std::string> CompileWarningLines(const std::vector<CompileNote>& notes) {
  LinesPerKind lines("kalvo check");
  for (const CompileNote& n : notes) {
    if (ShownCompileWarning(n)) lines.Add(EventKey(n.what), [&] { return n.text; });
  }
  return std::move(lines).Lines();
}

// Neither filtered by ShownCompileWarning nor cut off per kind, so this can hold more than
// CompileWarningLines shows.
std::vector<CompileWarningRecord> CompileWarningRecords(const std::vector<CompileNote>& notes) {
  std::vector<CompileWarningRecord> records;
  for (const CompileNote& n : notes) {
    if (n.kind == MessageKind::kWarning) records.push_back({std::string(EventKey(n.what)), n.name, n.text});
  }
  return records;
}

// Words the outcome of StartRun alone: no iteration follows, and the run is dropped on return.
std::string StartProblem(Network& net) {
  SolverRun run;
  return StartText(net, StartRun(net, run));
}

// What kept a run going after its last iteration: the node error while it
// is above the tolerance, else the flow change, else the pressure change.
std::string GoOnText(const Network& net, const RunDetails& details, double tolerance) {
  // An error equal to the tolerance is not above it: with a tolerance of 0.5, a MaxErr of 0.8 is
  // named here, while one of 0.5 leaves the choice to the reason. kZeroError names the node error
  // whatever its size.
  if (tolerance < net.Sol.MaxErr || details.reason == GoOn::kZeroError) {
    return std::string(kMaxErrWords) + NumText(net.Sol.MaxErr) + " " + std::string(kMaxErrNodeWords) + MaxErrNodeName(net);
  }
  if (details.reason == GoOn::kFlowChange || details.reason == GoOn::kUnreachable) {
    const int j = details.lastChangeItem;
    // The first three characters of EquipmentWhereText are dropped because the sentence brings its
    // own "in"; item 0 stands for none.
    return "Maximum Flowrate Change =" + NumText(details.lastFlowChange) + " GPM in " +
           (j != 0 ? EquipmentWhereText(net, j).substr(3) : std::string("no item"));
  }
  return "Maximum Pressure Change =" + NumText(details.lastPressChange) + " PSI at Node " +
         CompNodeName(net, details.lastPressNode);
}

Method SolveMethod(const Network& net, const std::string& method) {
  const bool large = net.NumEquip > kMaxRecords || net.NumNodes > kMaxRecords;
  // With "auto", one count above kMaxRecords is enough for Newton. Any other word, even an unknown
  // one, gives the secant method without complaint.
  return method == "newton" || (method == "auto" && large) ? Method::kNewton : Method::kSecant;
}

namespace {

SolveResult Outcome(Network& net, const RunDetails& details, const RunTolerances& tolerances, int maxIterations);

}  // namespace

SolveResult SolveNetwork(Network& net, const RunTolerances& tolerances, int maxIterations,
                         const IterationCallback& onIteration, const std::string& method) {
  // This run lives only for the call; a caller that needs its state afterwards uses the overload
  // that takes one.
  SolverRun run;
  // The solver finishes before Outcome is entered, so Outcome reads the network as the last
  // iteration left it.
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
  // started is set in each case where the run got past its start, and stoppedAtLimit where the
  // solver gave up without an arithmetic failure or a singular system. A new outcome needs a case
  // of its own, since without one the result goes back as constructed.
  SolveResult result;
  switch (details.outcome) {
    case RunOutcome::kConverged:
      result.converged = result.started = true;
      break;
    case RunOutcome::kRefused:
    case RunOutcome::kMissingNode:
      result.failure = StartText(net, details.start);
      // Only the first of the nodes is named in the result, even if the start lists several.
      if (!details.start.nodes.empty()) result.node = CompNodeName(net, details.start.nodes.front());
      break;
    case RunOutcome::kFailed: {
      // The arithmetic can fail at the start or in a later iteration, and each keeps its failure
      // in a different place. The item is looked up before the two part, so that both can name it.
      const std::optional<ArithmeticFailure>& failure = details.start.Started() ? details.failure : details.start.failure;
      if (failure && failure->equip != 0 && IsEquipSlot(net, failure->equip)) result.item = net.Equip[failure->equip].EName;
      if (!details.start.Started()) {
        result.failure = StartText(net, details.start);
        break;
      }
      result.started = true;
      // Relies on failure being set whenever a started run ends as kFailed. The text grows as
      // kind, place, then a colon and the cause, with an empty part left out.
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
      // GoOnText compares the node error with the flow tolerance. The node named below is the one
      // with the largest error, even when the text blames a flow or pressure change.
      result.failure = "no convergence within " + std::to_string(maxIterations) + " iterations: " +
                       GoOnText(net, details, tolerances.flow);
      result.node = MaxErrNodeName(net);
      break;
    case RunOutcome::kStatusCycle: {
      result.started = result.stoppedAtLimit = true;
      const StatusChange& c = *details.cycling;
      result.failure = "no convergence: " + EquipmentWhereText(net, c.item).substr(3) + " keeps changing its status (" +
                       std::to_string(kMaxStatusChanges) + " changes, the last " + StatusChangeText(c) + ")";
      break;
    }
    case RunOutcome::kCutOff: {
      result.started = result.stoppedAtLimit = true;
      // The items closed against its flow, and apart from them the flow
      // control valves held at their setting, each named by what it is.
      std::string closed, held;
      // Both start true and are narrowed by each closed item. A check valve with a control valve
      // makes "the valves", because the first flag falls and the second holds; an item of another
      // type makes both false, giving "the items".
      bool checkValves = true, valves = true;
      for (const int j : details.cutOffBy) {
        const Int16 type = net.Equip[j].EType;
        // Only an active flow control valve counts as held; one in another state goes on to the
        // closed list. The continue keeps held valves from changing the wording for the closed
        // ones.
        if (ControlOf(type) == ControlKind::kFcv && net.Item[j].Valve == ValveState::kActive) {
          held += (held.empty() ? "" : ", ") + net.Equip[j].EName;
          continue;
        }
        closed += (closed.empty() ? "" : ", ") + net.Equip[j].EName;
        checkValves = checkValves && net.Equip[j].CheckValve;
        valves = valves && (net.Equip[j].CheckValve || IsControlValve(type));
      }
      std::string by;
      if (!closed.empty()) {
        by = std::string(checkValves ? "the check valves " : valves ? "the valves " : "the items ") + closed +
             ", closed against its flow";
      }
      // With A closed and B held this reads "... A, closed against its flow, and the flow control
      // valves B at their setting"; with neither, the message ends without a "by".
      if (!held.empty()) by += (by.empty() ? "" : ", and ") + std::string("the flow control valves ") + held + " at their setting";
      // The sign goes into the verb and the size into the number: a NetFlow of -20 is told as
      // supplying 20 GPM.
      const double q = net.Node[details.cutOffNode].NetFlow;
      result.failure = "no solution: node " + CompNodeName(net, details.cutOffNode) + (q > 0 ? " withdraws" : " supplies") +
                       NumText(std::fabs(q)) + " GPM but is cut off from every fixed pressure" +
                       (by.empty() ? std::string() : " by " + by);
      break;
    }
    case RunOutcome::kUnreachable: {
      result.started = result.stoppedAtLimit = true;
      // Item 0 means that no single item is to blame, so the node with the largest error is named
      // instead.
      const int j = details.unreachableItem;
      if (j != 0) result.item = net.Equip[j].EName;
      else result.node = MaxErrNodeName(net);
      const std::string where =
          j != 0 ? EquipmentWhereText(net, j).substr(3) : "the items at node " + MaxErrNodeName(net);
      result.failure = "tolerance unreachable: one rounding unit of pressure moves the flow of " + where + " by" +
                       NumText(details.unreachableFloor) + " GPM, more than the tolerance of" +
                       NumText(tolerances.flow) + " GPM";
      break;
    }
  }
  return result;
}

}  // namespace

std::vector<std::string> WarningLines(const Network& net, const std::vector<RunWarning>& warnings,
                                      SpelledWarnings* spelled) {
  LinesPerKind lines("the JSON");
  for (std::size_t i = 0; i < warnings.size(); ++i) {
    // Add calls this at once and only for a line it shows, so spelled gets no entry for a warning
    // past the limit. The index stored is the place in warnings, which lets a caller match the
    // text to its warning; spelled may be null.
    lines.Add(WarningKey(warnings[i].kind), [&] {
      std::string text = WarningText(net, warnings[i]);
      if (spelled) spelled->push_back({i, text});
      return text;
    });
  }
  return std::move(lines).Lines();
}

void RefuseNonFinite(const std::string& path, const Network& net, bool results, units::System system) {
  // Stops at the one value the search returns and leaves the network unchanged, so it can be
  // called just before any output is made.
  if (const std::optional<std::string> bad = FindNonFiniteValue(net, results, system)) {
    throw CommandFailure{kExitNotSolved, path + ": " + *bad};
  }
}

}  // namespace kalvo
