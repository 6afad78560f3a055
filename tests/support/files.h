// Files for tests: a file's bytes read and written whole, and the small
// network the data file tests, the file screen and the host tests share.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace kalvo::testing {

// A pipe between an inlet and an outlet, as a data file.
inline const std::string kSmallNetworkBytes =
    "3,2,2,1,0,0,1,62.37,1.12,\"Water\"\r\n"
    "\"IN\",\"\",\"A\",50,0,0,0,0,4\r\n"
    "\"P1\",\"A\",\"B\",4,250,.0000375,0,0,1\r\n"
    "\"OUT\",\"\",\"B\",0,0,0,0,0,4\r\n"
    "\"A\",0,0\r\n"
    "\"B\",0,0\r\n";

// The bytes of a file; empty when it cannot be read.
inline std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteFile(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

}  // namespace kalvo::testing
