// Whole-file reads and writes of data files, with host failures turned into
// the program's error numbers.
//
// A write never destroys a good file: the bytes go to a temporary file in
// the target's directory, which is flushed to the disk and then renamed over
// the target. On any failure the old file is untouched and the temporary
// file is removed.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "host/host_errors.h"  // FileErrorNumber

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

// The what() of a RunTimeError that has nothing to say beyond its number.
inline constexpr const char* kFileErrorText = "file error";

// The file a path to be written stands for, its links followed as a plain
// shell redirection follows them.
struct OutputTarget {
  std::string path;   // free of links, except a link naming a device or a pipe
  bool exists = false;
  struct stat st{};   // of the file, when it exists
};

// Follows every link of hostPath, refusing what a kernel that protects
// shared folders refuses, whatever its own setting: a link in a sticky
// folder that everyone may write (/tmp), owned neither by this user nor by
// the folder's owner (70, "a link in a shared folder that belongs to
// another user"); a FIFO there that belongs to neither, which no one may
// ever read (70, "a pipe in a shared folder that belongs to another user").
// A link whose file does not exist (53, "a link to a file
// that does not exist") and a loop of links, a link to itself among them
// (53, "a loop of links"), are errors: the link is never replaced. The
// what() of the error says so; other failures carry kFileErrorText. Throws
// RunTimeError.
OutputTarget ResolveOutputPath(const std::string& hostPath);

// Writes bytes as the whole new contents of hostPath (see above), its links
// followed by ResolveOutputPath. An existing file keeps its owner, its
// group, its permission bits less set-user-ID and set-group-ID, and its
// extended attributes and ACL; one that may not be written is refused with
// 70. The file is only ever replaced by a rename, never written in place,
// so that every name it has shows the whole old or the whole new contents:
// a file with other hard links, one whose owner or group this user cannot
// give a new file, and one in a folder this user may not write, are refused
// with 70 (the what() says why). A
// signal recorded in core/interrupt.h ends the write between chunks
// (Interrupted), the temporary file removed. Throws RunTimeError.
void SafeWriteFile(const std::string& hostPath, std::string_view bytes,
                   const WriteFaultHook& fault = nullptr);

// Where a write's bytes go, a piece at a time, and what hands them over:
// the contents made while they are written, so that they are never held
// whole. What the producer throws ends the write as a failure does (the
// temporary file removed, the old file untouched).
using ByteSink = std::function<void(std::string_view)>;
using ByteProducer = std::function<void(const ByteSink&)>;

// SafeWriteFile of the bytes produce hands over.
void SafeWriteFile(const std::string& hostPath, const ByteProducer& produce,
                   const WriteFaultHook& fault = nullptr);

// Writes bytes to an existing file that is no ordinary file (a device such
// as /dev/null, a pipe, a terminal) as it stands: such a file cannot be
// replaced, only written. A terminal gets the bytes through TerminalText
// (core/cp437.h), as standard output does. Throws RunTimeError.
void WriteDeviceFile(const std::string& hostPath, std::string_view bytes);
void WriteDeviceFile(const std::string& hostPath, const ByteProducer& produce);

// The output of a command: a device or a pipe written as it stands, any
// other name by SafeWriteFile. Throws RunTimeError.
void WriteOutputFile(const std::string& hostPath, std::string_view bytes);
void WriteOutputFile(const std::string& hostPath, const ByteProducer& produce);

// For a program without a terminal: every ending signal (EndingSignals() in
// core/interrupt.h) removes the temporary file of a write under way, then
// ends the program by the signal.
// A signal the caller ignores stays ignored. The handlers are put in place
// when the first temporary file is made.
void RemoveTempFileOnSignals();

// Removes the temporary file of a write under way, for a program that ends
// at once (a signal, memory run out where no exception can be thrown).
// Async-signal-safe.
void RemoveLiveTempFile();

// Reads a whole ordinary file, at most limit bytes. A name that is no
// ordinary file (a directory, a device, a pipe) is file-not-found, so the
// read never blocks. Throws RunTimeError.
std::string ReadWholeFile(const std::string& hostPath, std::size_t limit = kMaxDataFileBytes,
                          const OpenFaultHook& fault = nullptr);

}  // namespace kalvo
