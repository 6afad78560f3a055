// KALVO: the program on the real terminal, or its command line.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <new>
#include <string>

#include "screens/program.h"
#include "cli/cli.h"
#include "engine/network_run.h"
#include "cli/terminal_stream.h"
#include "cli/words.h"
#include "core/text.h"
#include "host/safe_write.h"
#include "term/ncurses_terminal.h"

namespace {

// The interactive program, with a network loaded first when one is named.
int RunInteractive(const std::string& network) {
  try {
    kalvo::NcursesTerminal terminal;
    return network.empty() ? kalvo::RunProgram(terminal)
                           : kalvo::RunProgram(terminal, kalvo::ResolveNetPath(network));
  } catch (const std::exception& e) {
    // The terminal is restored by then; say why the program could not run.
    std::fprintf(stderr, "kalvo: %s\n", kalvo::VisibleText(e.what()).c_str());
    return 1;
  }
}

// The end of a command line that ran out of memory where an exception
// cannot pass (a library's destructor that allocates while memory running
// out unwinds): the same message and status as a std::bad_alloc caught in
// main, not an abort; any other reason ends as it would have.
std::terminate_handler gDefaultTerminate = nullptr;

[[noreturn]] void OnTerminate() {
  if (const std::exception_ptr current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const std::bad_alloc&) {
      kalvo::RemoveLiveTempFile();
      std::fprintf(stderr, "kalvo: %s\n", kalvo::kOutOfMemoryMessage);
      std::_Exit(2);
    } catch (...) {
    }
  }
  if (gDefaultTerminate != nullptr) gDefaultTerminate();
  std::abort();
}

}  // namespace

int main(int argc, char** argv) {
  // A file-size limit is a write that fails with EFBIG (disk full, error
  // 61), not the end of the program.
  std::signal(SIGXFSZ, SIG_IGN);
  // No arguments, or only an existing data file: the interactive program;
  // anything else is the command line, which names a word it does not know.
  if (kalvo::cli::OpensProgram(argc, argv)) return RunInteractive(argc == 2 ? argv[1] : "");
  kalvo::RemoveTempFileOnSignals();
  gDefaultTerminate = std::set_terminate(OnTerminate);
  try {
    const kalvo::cli::TerminalGuard out(std::cout, stdout, STDOUT_FILENO), err(std::cerr, stderr, STDERR_FILENO);
    return kalvo::cli::RunCommandLine(argc, argv, std::cout, std::cerr);
  } catch (const std::bad_alloc&) {
    // The command line holds a network of any size: memory is its limit.
    std::fprintf(stderr, "kalvo: %s\n", kalvo::kOutOfMemoryMessage);
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kalvo: %s\n", kalvo::VisibleText(e.what()).c_str());
    return 2;
  }
}
