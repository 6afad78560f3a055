// Data files that are streams: standard input, and pipes named by a path
// (/dev/stdin on a pipe, a FIFO, a shell's <(...)), read whole.
#pragma once

#include <cstddef>
#include <string>

namespace kalvo {

// The bytes of standard input up to its end, at most limit. A read that
// fails throws CommandFailure with status 2.
std::string ReadStandardInput(std::size_t limit);

// Whether a path names a pipe (following links).
bool IsPipe(const std::string& path);

// The bytes of the pipe a path names, up to its end, at most limit. One
// that cannot be opened or read throws CommandFailure with status 2.
std::string ReadPipe(const std::string& path, std::size_t limit);

}  // namespace kalvo
