// The engine steps behind the subcommands, without a terminal: a data file
// read into a network, the model compiled with its messages collected, and a
// solution run to a tolerance with its outcome in the words of the screens.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "compile/compiler.h"
#include "core/network.h"
#include "core/units.h"
#include "report/results_formats.h"  // RunWarning
#include "solver/network_solver.h"

namespace kalvo {

// What a solve reaches and how long it may go on unless told otherwise:
// the flow tolerance in gpm, and the most iterations.
constexpr double kDefaultTolerance = 0.1;
constexpr int kDefaultMaxIterations = 1000;

// The name that stands for standard input as a data file, and for standard
// output after --output.
constexpr const char* kStandardStream = "-";

// Exit statuses of the command line.
enum ExitStatus : int {
  kExitDone = 0,      // done; a solution is within the tolerance
  kExitNotSolved = 1, // the network does not compile or cannot be solved
  kExitUsage = 2,     // bad arguments, or a file missing, unreadable or damaged
};

// The one message of memory run out anywhere on the command line, which
// then ends with status 2.
inline constexpr const char* kOutOfMemoryMessage = "out of memory: the network and its results do not fit in memory";

// A failure that ends the command: the message (without the "kalvo: "
// prefix) goes to stderr and the program exits with the status.
struct CommandFailure {
  int status = kExitUsage;
  std::string message;
};

// The data file for a name as typed: the path as given when it names a
// file, else the path with ".NET" added when that names one, else the path
// as given (which then fails to open as file-not-found). "-" stays "-",
// standard input.
std::string ResolveNetPath(const std::string& given);

// How a data file is named in messages and headings: the path, or
// "standard input" for "-".
std::string InputName(const std::string& path);

// What reading a network says besides the network: an INP file's warnings,
// one line each ("NAME: line 12, [TANKS]: ..."), for the command to show.
using InputNotes = std::function<void(const std::string&)>;

// Reads a data file as LoadDataFile does and parses it into a fresh network
// (ParseNetworkBytes); "-"
// reads standard input whole, as a path that names a pipe is read, and
// parses the bytes as ParseNetworkBytes does. A file that cannot be read or
// does not hold a network throws CommandFailure with status 2, naming the
// file and where it is damaged, or the error number and its meaning.
std::unique_ptr<Network> LoadNetworkFile(const std::string& path, const InputNotes& notes = {});

// A data file as typed: its path (ResolveNetPath), its name in messages
// (InputName) and the network read from it (LoadNetworkFile).
struct OpenedNetwork {
  std::string path, name;
  std::unique_ptr<Network> net;
};
OpenedNetwork OpenNetwork(const std::string& given, const InputNotes& notes = {});

// A data file's bytes already read parsed into a fresh network: an EPANET
// input file (told by its first section heading) through ReadInp and
// InpToNetwork, its warnings to notes; a JSON network (told by its first
// character) through ReadNetworkJson; else through LoadDataBytes, the parse
// LoadDataFile uses, with no bound on the counts but memory; name is what a
// failure is called.
std::unique_ptr<Network> ParseNetworkBytes(std::string bytes, const std::string& name,
                                           const InputNotes& notes = {});

// One message the compiler waited on: its event and kind, the name it
// names, and its words on one line with names in full (MessageLine).
struct CompileNote {
  CompileEvent what = CompileEvent::kCompiled;
  MessageKind kind = MessageKind::kDone;
  bool withFlow = false;  // kNodeOneItem: a dead end that delivers or supplies a flow
  std::string name;
  std::string text;
};
// What the compiler showed: one entry per message, in order.
struct CompileResult {
  bool compiled = false;
  std::vector<CompileNote> messages;
  std::string refused;  // the item or node the refusal names, if any
};
CompileResult CompileNetwork(Network& net);

// The compile warnings as lines for the error stream: a dead end with a
// flow is none (the ends of a tree's branches are its delivery points), and
// past kWarningsShownPerKind of a kind one line says how many more there are
// (check lists every one), as WarningLines does for a solution's. The JSON
// of a solve lists every warning (CompileWarningRecords).
std::vector<std::string> CompileWarningLines(const std::vector<CompileNote>& notes);
// Whether a compile note is a warning the error stream shows (a dead end
// with a flow is none): the one rule for every front end.
bool ShownCompileWarning(const CompileNote& note);
std::vector<CompileWarningRecord> CompileWarningRecords(const std::vector<CompileNote>& notes);

// The start step of a run as the command line reports it: "" when the
// network can be solved, else the message that says why not.
std::string StartProblem(Network& net);

// How a solution run ended.
struct SolveResult {
  bool converged = false;
  bool started = false;    // the nodes were matched: flows and pressures belong to this run
  bool stoppedAtLimit = false;  // it ran out of iterations: the flows are finite, only not converged
  std::string failure;     // the screens' words for a run that did not converge
  // The node and the item the failure names, where it names one.
  std::string node, item;
};
// How a solve given --method linearises the laws: "secant", "newton", or
// "auto" (Newton's step for a network with more records in a table than
// the screens hold).
Method SolveMethod(const Network& net, const std::string& method);
// onIteration, when given, is told after each iteration.
SolveResult SolveNetwork(Network& net, const RunTolerances& tolerances, int maxIterations,
                         const IterationCallback& onIteration = {}, const std::string& method = "auto");
// The same in the caller's run, which keeps what it may (SolverRun) for the
// next solve of the same compiled network.
SolveResult SolveNetwork(Network& net, SolverRun& run, const RunTolerances& tolerances, int maxIterations,
                         const std::string& method = "auto");

// The warnings as lines for the error stream: the first kWarningsShownPerKind
// of each kind in full, then one line per kind saying how many more there
// are, so that a large network's warnings stay readable. spelled, when
// given, gets the words of each warning shown, for the results to use.
constexpr std::size_t kWarningsShownPerKind = 10;
std::vector<std::string> WarningLines(const Network& net, const std::vector<RunWarning>& warnings,
                                      SpelledWarnings* spelled = nullptr);

// Throws CommandFailure with status 1 naming path and the value that
// FindNonFiniteValue finds in the unit system written.
void RefuseNonFinite(const std::string& path, const Network& net, bool results,
                     units::System system = units::System::kUs);

}  // namespace kalvo
