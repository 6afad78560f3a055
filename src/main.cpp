// KALVO: the program on the real terminal, or its command line.
#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>
#include <new>
#include <string>

#include "screens/program.h"
#include "cli/cli.h"
#include "cli/network_run.h"
#include "term/ncurses_terminal.h"

namespace {

// The interactive program, with a network loaded first when one is named.
int RunInteractive(const std::string& network) {
  try {
    kalvo::NcursesTerminal terminal;
    return network.empty() ? kalvo::RunProgram(terminal)
                           : kalvo::RunProgram(terminal, kalvo::cli::ResolveNetPath(network));
  } catch (const std::exception& e) {
    // The terminal is restored by then; say why the program could not run.
    std::fprintf(stderr, "kalvo: %s\n", e.what());
    return 1;
  }
}

// No arguments, or one that is neither an option nor a subcommand: a data
// file for the interactive program.
bool WantsInteractive(int argc, char** argv) {
  if (argc == 1) return true;
  if (argc != 2) return false;
  const std::string arg = argv[1];
  return !arg.empty() && arg[0] != '-' && !kalvo::cli::IsCommandName(arg);
}

}  // namespace

int main(int argc, char** argv) {
  if (WantsInteractive(argc, argv)) return RunInteractive(argc == 2 ? argv[1] : "");
  try {
    return kalvo::cli::RunCommandLine(argc, argv, std::cout, std::cerr);
  } catch (const std::bad_alloc&) {
    // The command line holds a network of any size: memory is its limit.
    std::fprintf(stderr, "kalvo: out of memory: the network and its results do not fit in memory\n");
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kalvo: %s\n", e.what());
    return 2;
  }
}
