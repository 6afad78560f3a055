#include "host/data_load.h"

#include <memory>
#include <utility>

namespace kalvo {

std::string ReadDataFileBytes(const std::string& hostPath, const OpenFaultHook& fault) {
  try {
    return ReadWholeFile(hostPath, kMaxDataFileBytes, fault);
  } catch (const RunTimeError& e) {
    throw DataLoadError(e, false);
  }
}

void LoadDataFile(const std::string& hostPath, Network& net, const OpenFaultHook& fault, int maxRecords) {
  LoadDataBytes(ReadDataFileBytes(hostPath, fault), net, maxRecords);
}

void LoadDataBytes(std::string bytes, Network& net, int maxRecords) {
  // Parsed whole before anything reaches the network; the contents are large
  // enough to live on the heap.
  std::unique_ptr<DataFileContents> contents;
  try {
    contents = std::make_unique<DataFileContents>(ParseDataFile(bytes, maxRecords));
  } catch (const DataFileDamage& e) {
    throw DataLoadError(e, true, e.Text(), e.overLimit);
  } catch (const RunTimeError& e) {
    throw DataLoadError(e, true);
  }
  std::string().swap(bytes);  // the bytes are not held beside the records
  ApplyDataFile(std::move(*contents), net);
}

}  // namespace kalvo
