// kalvo check NET...: load, compile and make every test a solve makes before
// its first iteration; the compile messages on stdout, a refusal on stderr.
#include <CLI/CLI.hpp>

#include <memory>

#include "cli/command_options.h"
#include "cli/commands.h"
#include "engine/network_run.h"
#include "cli/several_files.h"
#include "core/text.h"

namespace kalvo::cli {

CommandRun DefineCheck(CLI::App& sub) {
  auto nets = std::make_shared<std::vector<std::string>>();
  AddNetArguments(sub, *nets);
  return [nets](CommandIo& io) {
    return RunEachFile(io, *nets, Joining::kText, {}, [](CommandIo& fio, const std::string& path) {
      const std::string name = InputName(path);
      const auto network = LoadNetworkFile(path, [&](const std::string& t) { Notice(fio, t); });
      CompileResult result = CompileNetwork(*network);
      if (!result.compiled && !result.messages.empty()) {
        // The message that ended the compilation is the refusal.
        const std::string refusal = result.messages.back().text;
        result.messages.pop_back();
        for (const CompileNote& m : result.messages) fio.out += VisibleText(m.text) + '\n';
        Warn(fio, name + ": " + refusal);
        return static_cast<int>(kExitNotSolved);
      }
      for (const CompileNote& m : result.messages) fio.out += VisibleText(m.text) + '\n';
      if (!result.compiled) return static_cast<int>(kExitNotSolved);
      // Compiled is not yet solvable: every test before a solve's first
      // iteration.
      if (const std::string problem = StartProblem(*network); !problem.empty()) {
        Warn(fio, name + ": " + problem);
        return static_cast<int>(kExitNotSolved);
      }
      return static_cast<int>(kExitDone);
    });
  };
}

}  // namespace kalvo::cli
