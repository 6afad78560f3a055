/*
 * Gathers standard input in chunks of up to 64 KiB, looping because a pipe may return fewer bytes
 * than asked before its end.
 */
#include "cli/stdin_input.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "cli/network_run.h"
#include "core/errors.h"

namespace kalvo::cli {

std::string ReadStandardInput(std::size_t limit) {
  std::string bytes;
  char buf[64 * 1024];
  while (bytes.size() < limit) {
    const ssize_t n = ::read(STDIN_FILENO, buf, std::min(sizeof buf, limit - bytes.size()));
    if (n < 0) {
      // A signal that interrupts the read before any data arrives is no failure, so the read is
      // repeated.
      if (errno == EINTR) continue;
      throw CommandFailure{kExitUsage, "standard input: cannot read data file (error " + std::to_string(kErrDeviceIO) +
                                           ", " + ErrorMeaning(kErrDeviceIO) + ")"};
    }
    if (n == 0) break;
    bytes.append(buf, static_cast<std::size_t>(n));
  }
  return bytes;
}

}  // namespace kalvo::cli
