// The subcommands of the command line. Each one defines its options on its
// own CLI11 subcommand and hands back the function that carries it out once
// the arguments have been parsed. A new subcommand is one more definition
// function and one more entry in Commands().
#pragma once

#include <functional>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>

#include "cli/command_options.h"
#include "engine/network_run.h"  // SolveResult
#include "core/network.h"
#include "host/safe_write.h"  // ByteProducer

namespace CLI {
class App;
}

namespace kalvo::cli {

// Where a command writes. Standard output is held until the command ends,
// so that a failure with status 2 leaves it empty; results too large to be
// held go through stream, once every check before writing has passed.
struct CommandIo {
  std::string out;    // for stdout
  std::ostream& err;  // messages, written at once
  Verbosity verbosity = Verbosity::kNormal;
  // The program's standard output, for results written as they are made;
  // null: they are added to out.
  std::ostream* console = nullptr;
  // Set where a command's results may go to their destination as they are
  // made (the one data file of a command): the bytes produce hands over are
  // delivered at once, as Deliver delivers them. Unset: the command adds
  // its results to out.
  std::function<void(const ByteProducer& produce)> stream;
};

// Carries out a parsed command; returns the exit status or throws
// CommandFailure.
using CommandRun = std::function<int(CommandIo&)>;

struct CommandDef {
  const char* name;
  const char* summary;
  StatusLines statuses;  // what 0 and 1 mean for this command
  // Adds the options to the subcommand and returns what runs it.
  CommandRun (*define)(CLI::App& sub);
};

std::span<const CommandDef> Commands();

CommandRun DefineCheck(CLI::App& sub);
CommandRun DefineSolve(CLI::App& sub);
CommandRun DefineReport(CLI::App& sub);
CommandRun DefineDraw(CLI::App& sub);
CommandRun DefineExport(CLI::App& sub);

// Writes bytes to the file named by the user, atomically like a save, or
// to the command's standard output when the name is empty. The file is
// written as WriteOutputFile (host/safe_write.h) writes it: links followed
// as a plain redirection follows them, a device or a pipe written as it
// stands. The data file the bytes are made from (inputFile) is never
// replaced. A refused or failed write throws CommandFailure with status 2,
// naming the error and, for a refused link, why.
void Deliver(CommandIo& io, const std::string& inputFile, const std::string& outputFile, const std::string& bytes);
// The same for bytes made for the purpose: standard output takes them over
// rather than a copy (a large network's results are held once).
void Deliver(CommandIo& io, const std::string& inputFile, const std::string& outputFile, std::string&& bytes);
// The same for bytes made while they are written: a file's temporary copy,
// or standard output (io.console) a piece at a time, so that they are never
// held whole. Standard output that fails throws CommandFailure with status
// 2 ("cannot write standard output") and stops the producer.
void Deliver(CommandIo& io, const std::string& inputFile, const std::string& outputFile, const ByteProducer& produce);

// Compiles a loaded network; the warnings of a model that still compiles
// go to the error stream (Notice, as CompileWarningLines gives them), and
// into warnings when given. Returns nothing when it compiled, else the
// refusal: the message that ended the compilation, the solver's "MODEL NOT
// COMPILED" when there was none.
std::optional<std::string> CompileRefusal(CommandIo& io, const std::string& path, Network& net,
                                          std::vector<CompileWarningRecord>* warnings = nullptr);
// The same, a refusal throwing CommandFailure with status 1.
void CompileForCommand(CommandIo& io, const std::string& path, Network& net);

// Solves a compiled network with the command's settings, the iterations
// shown as IterationLines (cli/progress.h) shows them.
SolveResult SolveForCommand(CommandIo& io, const std::string& path, Network& net, const SolveSettings& settings);

// Refuses (CommandFailure, status 2) an output file that is the data file
// it would be made from.
void RefuseOverInput(const std::string& inputFile, const std::string& outputFile);

// What a command writes, by its format's name as the options give it
// ("text", "json", "csv", "svg", "pdf", "inp", "net", "report"), from the
// data files as typed. Refuses (CommandFailure, status 2), before anything
// is made: a binary format for standard output or an output file that is a
// terminal ("refusing to write PDF to a terminal; use -o FILE"); an output file that
// is one of the data files (RefuseOverInput); and one whose name ends in
// another format's extension, in any case (JSON under LOOP.NET would
// replace a data file with something no data file reader takes).
void RefuseMisnamedOutput(const std::string& format, const std::string& outputFile,
                          std::span<const std::string> nets);

// Prints an error as "kalvo: <message>" on the error stream, on one line:
// control characters shown by VisibleText.
void Warn(CommandIo& io, const std::string& message);
// The same for a message that is no error (a warning, a note), which
// --quiet leaves out.
void Notice(CommandIo& io, const std::string& message);
// Prints a warning about a solution as "kalvo: NET: warning: <text>" (a
// Notice, which --quiet leaves out); every warning of a run goes through here.
void WarnOf(CommandIo& io, const std::string& path, const std::string& text);

}  // namespace kalvo::cli
