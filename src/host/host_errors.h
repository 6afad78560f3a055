// Host failures as the error numbers users see: one table from errno values
// to what failed, read for files and for the file printer.
#pragma once

namespace kalvo {

// What a host errno value says went wrong.
enum class HostFailure { kNotFound, kBadName, kDiskFull, kDenied, kOther };

HostFailure ClassifyErrno(int err);

// The error number for a failed file operation: 53 the file or a directory of
// its path does not exist, or the name is a directory or no ordinary file;
// 64 a name the file system refuses (too long, bad characters); 61 disk full;
// 70 permission denied or read-only; 75 any other access failure.
int FileErrorNumber(int err);

// The error number for a failed write to the file printer: a full disk is
// its "out of paper" (27), a file at the process's size limit a full disk
// (61), anything else a device fault (57).
int PrinterErrorNumber(int err);

}  // namespace kalvo
