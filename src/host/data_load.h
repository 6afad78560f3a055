// Loading a data file into the network: the one way every caller (the Load
// Data screen, a data file named at the start, the command line) reads one.
#pragma once

#include <string>
#include <utility>

#include "core/datafile.h"  // kAnyCount
#include "core/errors.h"
#include "core/network.h"
#include "host/safe_write.h"  // OpenFaultHook

namespace kalvo {

// Why a load failed: the file could not be read (its error number is a file
// error: 53, 64, 70, ...), or it was read but does not hold a network (the
// number says what damage; see ParseDataFile).
struct DataLoadError : RunTimeError {
  DataLoadError(const RunTimeError& cause, bool damaged, std::string damage = {}, bool overLimit = false)
      : RunTimeError(cause), damaged(damaged), damage(std::move(damage)), overLimit(overLimit) {}
  bool damaged;
  std::string damage;  // where and what, for a damaged file: "line 12, item P3, length: ..."
  bool overLimit;      // more records than maxRecords (DataFileDamage::overLimit)
};

// Reads the whole file at hostPath, parses it and only then puts it into net
// (ApplyDataFile), so a file that cannot be read or is damaged leaves net as
// it was. Throws DataLoadError. maxRecords bounds the record counts as
// ParseDataFile's does: the screens' 100 unless told otherwise (the command
// line takes kAnyCount).
void LoadDataFile(const std::string& hostPath, Network& net, const OpenFaultHook& fault = nullptr,
                  int maxRecords = kMaxRecords);

// The whole file at hostPath as LoadDataFile reads it; a file that cannot
// be read throws DataLoadError (not damaged).
std::string ReadDataFileBytes(const std::string& hostPath, const OpenFaultHook& fault = nullptr);

// The same for bytes already read (standard input, a pipe): parsed whole,
// then put into net; a damaged file throws DataLoadError (damaged) and
// leaves net as it was. LoadDataFile parses through here. The bytes are
// freed before the records move into net, so a large network is not held
// twice.
void LoadDataBytes(std::string bytes, Network& net, int maxRecords = kMaxRecords);

}  // namespace kalvo
