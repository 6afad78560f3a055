#include "cli/commands.h"

#include <utility>

#include <filesystem>
#include <ostream>
#include <system_error>

#include "cli/network_run.h"
#include "core/errors.h"
#include "host/safe_write.h"

namespace kalvo::cli {

std::span<const CommandDef> Commands() {
  static constexpr CommandDef kCommands[] = {
      {"check", "Load and compile a network and print the compile messages", DefineCheck},
      {"solve", "Solve a network and print its results", DefineSolve},
      {"report", "Print the data listing (and the results listing) of a network", DefineReport},
      {"draw", "Draw a network (and its solution) as SVG", DefineDraw},
      {"export", "Write a network in another program's format (EPANET INP)", DefineExport},
  };
  return kCommands;
}

void Deliver(CommandIo& io, const std::string& inputFile, const std::string& outputFile, std::string&& bytes) {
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
  namespace fs = std::filesystem;
  std::error_code ec;
  if (fs::equivalent(inputFile, outputFile, ec)) {
    throw CommandFailure{kExitUsage, outputFile + ": cannot write output file over the data file it is made from"};
  }
  try {
    const fs::file_status target = fs::status(outputFile, ec);
    if (!ec && fs::exists(target) && !fs::is_regular_file(target) && !fs::is_directory(target)) {
      // /dev/null, /dev/stdout, a pipe: written as they stand, never replaced.
      WriteDeviceFile(outputFile, bytes);
    } else if (fs::is_symlink(fs::symlink_status(outputFile, ec))) {
      // The link stays; the file it names is replaced.
      const fs::path linked = fs::canonical(outputFile, ec);
      SafeWriteFile(ec ? outputFile : linked.string(), bytes);
    } else {
      SafeWriteFile(outputFile, bytes);
    }
  } catch (const RunTimeError& e) {
    throw CommandFailure{kExitUsage, outputFile + ": cannot write output file (error " +
                                         std::to_string(e.number) + ", " + ErrorMeaning(e.number) + ")"};
  }
}

void CompileForCommand(CommandIo& io, const std::string& path, Network& net) {
  const CompileResult compiled = CompileNetwork(net);
  if (!compiled.compiled) {
    throw CommandFailure{kExitNotSolved,
                         path + ": " + (compiled.messages.empty() ? "MODEL NOT COMPILED" : compiled.messages.back())};
  }
  for (std::size_t i = 0; i + 1 < compiled.messages.size(); ++i) Warn(io, path + ": " + compiled.messages[i]);
}

void Warn(CommandIo& io, const std::string& message) { io.err << "kalvo: " << message << '\n'; }

}  // namespace kalvo::cli
