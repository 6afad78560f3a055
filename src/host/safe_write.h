// Whole-file reads and writes of data files, with host failures turned into
// the program's error numbers.
//
// A write never destroys a good file: the bytes go to a temporary file in
// the target's directory, which is flushed to the disk and then renamed over
// the target. On any failure the old file is untouched and the temporary
// file is removed.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace kalvo {

// The steps of a write, in order. kWrite happens once per chunk written.
enum class WriteStep { kCreate, kWrite, kSync, kClose, kRename };

// Called before each step; a non-zero errno value makes that step fail with
// it, as if the system had reported it. For tests.
using WriteFaultHook = std::function<int(WriteStep)>;

// Called before a read opens its file; a non-zero errno value makes the open
// fail with it, as if the system had reported it. For tests.
using OpenFaultHook = std::function<int()>;

// Bytes handed to the system per write call.
constexpr std::size_t kWriteChunk = 64 * 1024;

// Largest data file read: no cap but memory (a million-node file is about
// 120 MB). A read that memory cannot hold raises std::bad_alloc.
constexpr std::size_t kMaxDataFileBytes = static_cast<std::size_t>(-1);

// The error number for a failed file operation on a host errno value:
// 53 the file or a directory of its path does not exist, or the name is a
// directory or no ordinary file; 64 a name the file system refuses (too
// long, bad characters); 61 disk full; 70 permission denied or read-only;
// 75 any other access failure.
int FileErrorNumber(int err);

// Writes bytes as the whole new contents of hostPath (see above). An existing
// file keeps its permission bits; one that may not be written is refused
// with 70. Throws RunTimeError.
void SafeWriteFile(const std::string& hostPath, std::string_view bytes,
                   const WriteFaultHook& fault = nullptr);

// Writes bytes to an existing file that is no ordinary file (a device such
// as /dev/null, a pipe, a terminal) as it stands: such a file cannot be
// replaced, only written. Throws RunTimeError.
void WriteDeviceFile(const std::string& hostPath, std::string_view bytes);

// Reads a whole ordinary file, at most limit bytes. A name that is no
// ordinary file (a directory, a device, a pipe) is file-not-found, so the
// read never blocks. Throws RunTimeError.
std::string ReadWholeFile(const std::string& hostPath, std::size_t limit = kMaxDataFileBytes,
                          const OpenFaultHook& fault = nullptr);

}  // namespace kalvo
