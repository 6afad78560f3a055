// The engine steps behind the subcommands, without a terminal: a data file
// read into a network, the model compiled with its messages collected, and a
// solution run to a tolerance with its outcome in the words of the screens.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/network.h"

namespace kalvo::cli {

// Exit statuses of the command line.
enum ExitStatus : int {
  kExitDone = 0,      // done; a solution is within the tolerance
  kExitNotSolved = 1, // the network does not compile or cannot be solved
  kExitUsage = 2,     // bad arguments, or a file missing, unreadable or damaged
};

// A failure that ends the command: the message (without the "kalvo: "
// prefix) goes to stderr and the program exits with the status.
struct CommandFailure {
  int status = kExitUsage;
  std::string message;
};

// The data file for a name as typed: the path as given when it names a
// file, else the path with ".NET" added when that names one, else the path
// as given (which then fails to open as file-not-found).
std::string ResolveNetPath(const std::string& given);

// The meaning of a run-time error number, as a phrase ("file not found").
std::string ErrorMeaning(int number);

// Reads and parses a data file into a fresh network. A file that cannot be
// read or does not hold a network throws CommandFailure with status 2,
// naming the file, the error number and its meaning.
std::unique_ptr<Network> LoadNetworkFile(const std::string& path);

// What the compiler showed: one entry per message it waited on (its words
// on one line, with names in full), in order.
struct CompileResult {
  bool compiled = false;
  std::vector<std::string> messages;
};
CompileResult CompileNetwork(Network& net);

// How a solution run ended.
struct SolveResult {
  bool converged = false;
  bool started = false;    // the nodes were matched: flows and pressures belong to this run
  bool stoppedAtLimit = false;  // it ran out of iterations: the flows are finite, only not converged
  std::string failure;     // the screens' words for a run that did not converge
};
// method: "secant", "newton", or "auto" (Newton's step for a network with
// more records in a table than the screens hold).
SolveResult SolveNetwork(Network& net, double tolerance, int maxIterations, const std::string& method = "auto");

// The name of compiled node MaxErrNode, or "" when it is out of range.
std::string MaxErrNodeName(const Network& net);

}  // namespace kalvo::cli
