// libFuzzer target for the data file reader and the writer round trip. Any
// input that breaks the property of datafile_check.h aborts with the reason,
// so libFuzzer keeps it as a crash.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/datafile_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string fault = kalvo::fuzzcheck::CheckDataFileBytes(bytes);
  if (!fault.empty()) {
    std::fprintf(stderr, "data file property broken: %s\n", fault.c_str());
    std::abort();
  }
  return 0;
}
