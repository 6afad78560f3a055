// Reads INP files with KALVO's reader, one whole process per file, as
// inp_read_compare.sh runs it against EPANET's EN_open: the file's bytes
// into memory, then ReadInp. Prints the reading time (the bytes already in
// memory) and what was read.
//   inp_read FILE...
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "exchange/inp_reader.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    std::ifstream in(argv[i], std::ios::binary | std::ios::ate);
    std::string text(static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0)), '\0');
    in.seekg(0);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    auto t1 = std::chrono::steady_clock::now();
    try {
      kalvo::InpModel m = kalvo::ReadInp(text);
      auto t2 = std::chrono::steady_clock::now();
      std::printf("%s: file %.3f s read %.3f s, %zu nodes %zu links\n", argv[i],
                  std::chrono::duration<double>(t1 - t0).count(), std::chrono::duration<double>(t2 - t1).count(),
                  m.NodeCount(), m.LinkCount());
    } catch (const kalvo::InpReadError& e) {
      std::printf("%s: %s\n", argv[i], e.what());
      return 1;
    }
  }
  return 0;
}
