#include "engine/stdin_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "engine/network_run.h"
#include "core/errors.h"

namespace kalvo {

namespace {

CommandFailure Unreadable(const std::string& name, int number) {
  return {kExitUsage,
          name + ": cannot read data file (error " + std::to_string(number) + ", " + std::string(ErrorMeaning(number)) + ")"};
}

// Reads fd to its end, at most limit bytes.
std::string ReadToEnd(int fd, std::size_t limit, const std::string& name) {
  std::string bytes;
  char buf[64 * 1024];
  while (bytes.size() < limit) {
    const ssize_t n = ::read(fd, buf, std::min(sizeof buf, limit - bytes.size()));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw Unreadable(name, kErrDeviceIO);
    }
    if (n == 0) break;
    bytes.append(buf, static_cast<std::size_t>(n));
  }
  return bytes;
}

}  // namespace

std::string ReadStandardInput(std::size_t limit) { return ReadToEnd(STDIN_FILENO, limit, "standard input"); }

bool IsPipe(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

std::string ReadPipe(const std::string& path, std::size_t limit) {
  // Opened without waiting for a writer (a FIFO nobody writes to reads as
  // empty instead of hanging), then read waiting for what the writer sends.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) throw Unreadable(path, errno == EACCES ? kErrPermissionDenied : kErrFileNotFound);
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) throw Unreadable(path, kErrDeviceIO);
  return ReadToEnd(fd, limit, path);
}

}  // namespace kalvo
