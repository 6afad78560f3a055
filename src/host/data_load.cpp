#include "host/data_load.h"

#include <memory>

#include "core/datafile.h"

namespace kalvo {

void LoadDataFile(const std::string& hostPath, Network& net, const OpenFaultHook& fault) {
  std::string bytes;
  try {
    bytes = ReadWholeFile(hostPath, kMaxDataFileBytes, fault);
  } catch (const RunTimeError& e) {
    throw DataLoadError(e, false);
  }
  LoadDataBytes(bytes, net);
}

void LoadDataBytes(const std::string& bytes, Network& net) {
  // Parsed whole before anything reaches the network; the contents are large
  // enough to live on the heap.
  std::unique_ptr<DataFileContents> contents;
  try {
    contents = std::make_unique<DataFileContents>(ParseDataFile(bytes));
  } catch (const DataFileDamage& e) {
    throw DataLoadError(e, true, e.Text());
  } catch (const RunTimeError& e) {
    throw DataLoadError(e, true);
  }
  ApplyDataFile(*contents, net);
}

}  // namespace kalvo
