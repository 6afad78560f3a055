/*
 * Holds the table of commands and the steps they share between loading a network and handing over
 * its results: refusing an unsuitable output name, compiling, solving and delivering.
 * RefuseMisnamedOutput belongs before the work, compiling before solving, and Deliver last. Most
 * refusals leave as CommandFailure, which RunCommandLine turns into a message and an exit status.
 * Text bound for standard output gathers in CommandIo::out, which RunCommandLine writes at the end
 * unless Deliver has already sent it to the console.
 */
#include "cli/commands.h"

#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <system_error>

#include "engine/network_run.h"
#include "cli/progress.h"
#include "core/errors.h"
#include "core/text.h"
#include "host/safe_write.h"

namespace kalvo::cli {

std::span<const CommandDef> Commands() {
  // Static storage keeps the returned span valid after the function ends.
  static constexpr CommandDef kCommands[] = {
      {"check", "Load and compile networks, print the compile messages and make the tests of a solve's start",
       {"every network compiles and its solve can start", "a network does not compile or its solve cannot start"},
       DefineCheck},
      {"solve", "Solve networks and print their results",
       {"every network is solved to the tolerance", "a network does not compile or cannot be solved"}, DefineSolve},
      {"report", "Print the data listing (and the results listing) of a network",
       {"the listing is written", "with --results, the network does not compile or cannot be solved"},
       DefineReport},
      {"draw", "Draw a network (and its solution) as SVG or PDF",
       {"the drawing is written",
        "the network does not compile, cannot be solved or drawn; a run stopped at --max-iterations is still "
        "drawn"},
       DefineDraw},
      {"export", "Write a network in another program's format (EPANET INP)",
       {"the file is written", "the network does not compile, cannot be solved (--solve) or exported"},
       DefineExport},
  };
  return kCommands;
}

void Deliver(CommandIo& io, const std::string& inputFile, const std::string& outputFile, std::string&& bytes) {
  // The bytes are taken over only when nothing is held yet, as assigning over held text would lose
  // it. Otherwise the copying overload appends them or writes the file.
  if (outputFile.empty() && io.out.empty()) {
    io.out = std::move(bytes);
    return;
  }
  Deliver(io, inputFile, outputFile, static_cast<const std::string&>(bytes));
}

void Deliver(CommandIo& io, const std::string& inputFile, const std::string& outputFile, const std::string& bytes) {
  if (outputFile.empty()) {
    io.out += bytes;
    return;
  }
  // The whole string goes out as a single piece, so a file gets the same input check and error
  // text as bytes made while writing.
  Deliver(io, inputFile, outputFile, [&bytes](const ByteSink& sink) { sink(bytes); });
}

void Deliver(CommandIo& io, const std::string& inputFile, const std::string& outputFile, const ByteProducer& produce) {
  if (outputFile.empty()) {
    if (io.console == nullptr) {
      produce([&io](std::string_view piece) { io.out += piece; });
      return;
    }
    // What the command held before goes first.
    std::ostream& out = *io.console;
    // Tested after each piece, so that a closed pipe stops the producer by the exception instead
    // of letting it make the rest for nothing.
    auto put = [&out](std::string_view piece) {
      out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
      if (!out) throw CommandFailure{kExitUsage, "cannot write standard output"};
    };
    put(io.out);
    // RunCommandLine writes whatever is still in out when the command ends, so text left here
    // would appear twice.
    io.out.clear();
    produce(put);
    // A buffered stream may accept every piece and fail only when flushed, hence one more test
    // after it.
    out.flush();
    if (!out) throw CommandFailure{kExitUsage, "cannot write standard output"};
    return;
  }
  // This must come before the write, which would otherwise replace the very data file the results
  // are made from.
  RefuseOverInput(inputFile, outputFile);
  try {
    WriteOutputFile(outputFile, produce);
  } catch (const RunTimeError& e) {
    // The exception's own text is added only when it says more than the general file error, which
    // the number and its meaning already cover.
    const std::string why = e.what();
    throw CommandFailure{kExitUsage, outputFile + ": cannot write output file (error " + std::to_string(e.number) +
                                         ", " + std::string(ErrorMeaning(e.number)) + ")" +
                                         (why == kFileErrorText ? "" : ": " + why)};
  }
}

std::optional<std::string> CompileRefusal(CommandIo& io, const std::string& path, Network& net,
                                          std::vector<CompileWarningRecord>* warnings) {
  const CompileResult compiled = CompileNetwork(net);
  // Filled before the outcome is tested, so the caller has the records after a refusal too.
  if (warnings != nullptr) *warnings = CompileWarningRecords(compiled.messages);
  if (!compiled.compiled) {
    return compiled.messages.empty() ? RefusalText(Refusal::kNotCompiled) : compiled.messages.back().text;
  }
  for (const std::string& line : CompileWarningLines(compiled.messages)) Notice(io, path + ": " + line);
  return std::nullopt;
}

void CompileForCommand(CommandIo& io, const std::string& path, Network& net) {
  // Tests whether there is a refusal, not its text: an empty message still throws.
  if (const std::optional<std::string> refusal = CompileRefusal(io, path, net)) {
    throw CommandFailure{kExitNotSolved, path + ": " + *refusal};
  }
}

// The network must be compiled already. The result is handed back untested, so a run that did not
// converge is the caller's to notice and turn into an exit status.
SolveResult SolveForCommand(CommandIo& io, const std::string& path, Network& net, const SolveSettings& settings) {
  return SolveNetwork(net, settings.tolerances, settings.maxIterations, IterationLines(io, path), settings.method);
}

void RefuseOverInput(const std::string& inputFile, const std::string& outputFile) {
  if (inputFile == kStandardStream) return;  // standard input is no file to replace
  std::error_code ec;
  // Compares the files and not their names, so a link or another spelling of the path is caught.
  // With the error code passed, an output that does not exist yet gives false instead of an
  // exception.
  if (std::filesystem::equivalent(inputFile, outputFile, ec)) {
    throw CommandFailure{kExitUsage, outputFile + ": cannot write output file over the data file it is made from"};
  }
}

namespace {

// The formats the commands write: the option's name, the words for what is
// written, the extension of its files ("" for none of its own) and the words
// for a file with that extension.
struct OutputFormat {
  std::string_view option, words, extension, fileWords;
  bool binary = false;
};
constexpr OutputFormat kOutputFormats[] = {
    {"text", "text", "", ""},
    {"report", "the report", "", ""},
    {"json", "JSON", ".json", "a JSON file's"},
    {"csv", "CSV", ".csv", "a CSV file's"},
    {"svg", "SVG", ".svg", "an SVG drawing's"},
    {"pdf", "PDF", ".pdf", "a PDF file's", true},
    {"html", "an HTML page", ".html", "an HTML page's"},
    {"inp", "an EPANET input file", ".inp", "an EPANET input file's"},
    {"net", "a data file", ".NET", "a data file's"},
};

// Whether the output file names a terminal (-o /dev/tty). Only a character
// device is opened to ask, without waiting and without becoming its
// controlling terminal.
bool NamesTerminal(const std::string& outputFile) {
  // A failed stat or open answers false, so only a confirmed terminal leads to a refusal.
  struct stat st{};
  if (::stat(outputFile.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  const int fd = ::open(outputFile.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  const bool terminal = ::isatty(fd) == 1;
  ::close(fd);
  return terminal;
}

// The pointer goes into the static table, which lets RefuseMisnamedOutput recognise its own entry
// by address.
const OutputFormat* FormatNamed(std::string_view option) {
  for (const OutputFormat& f : kOutputFormats) {
    if (f.option == option) return &f;
  }
  return nullptr;
}

}  // namespace

void RefuseMisnamedOutput(const std::string& format, const std::string& outputFile,
                          std::span<const std::string> nets) {
  const OutputFormat* own = FormatNamed(format);
  // A format name without an entry in kOutputFormats skips all the checks below, so a new format
  // needs its row there.
  if (own == nullptr) return;
  const bool toTerminal = outputFile.empty() ? ::isatty(STDOUT_FILENO) == 1 : NamesTerminal(outputFile);
  if (own->binary && toTerminal) {
    throw CommandFailure{kExitUsage, "refusing to write " + std::string(own->words) + " to a terminal; use -o FILE"};
  }
  if (outputFile.empty()) return;
  // The data file itself is the plainer message.
  for (const std::string& given : nets) RefuseOverInput(ResolveNetPath(given), outputFile);
  // Both sides are lowered because the table holds .NET in capitals for the message: loop.net and
  // LOOP.NET match alike.
  const std::string extension = Lower(std::filesystem::path(outputFile).extension().string());
  for (const OutputFormat& other : kOutputFormats) {
    // For json and LOOP.NET the json entry is passed over as its own and the net entry matches,
    // giving "refusing to write JSON to LOOP.NET, a data file's name; use a name that ends in
    // .json". A name such as out.dat matches no entry and is accepted.
    if (&other == own || other.extension.empty() || extension != Lower(other.extension)) continue;
    std::string message = "refusing to write " + std::string(own->words) + " to " + outputFile + ", " +
                          std::string(other.fileWords) + " name";
    // Text and the report have no extension of their own, so their message ends without a
    // suggestion.
    if (!own->extension.empty()) message += "; use a name that ends in " + std::string(own->extension);
    throw CommandFailure{kExitUsage, message};
  }
}

// One line whatever a name in it holds.
void Warn(CommandIo& io, const std::string& message) { io.err << "kalvo: " << VisibleText(message) << '\n'; }

// Only kQuiet drops the message; normal and verbose runs print it alike.
void Notice(CommandIo& io, const std::string& message) {
  if (io.verbosity != Verbosity::kQuiet) Warn(io, message);
}

void WarnOf(CommandIo& io, const std::string& path, const std::string& text) {
  Notice(io, path + ": warning: " + text);
}

}  // namespace kalvo::cli
