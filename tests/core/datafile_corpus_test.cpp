// Replays the fuzz corpus kept in tests/fuzz/corpus, and the example
// networks, through the property the fuzz target checks: every input ends in
// a loaded network or the reader's own error, and a loaded network survives
// a write and a read unchanged and is written again byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/datafile_check.h"

namespace kalvo {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> FilesIn(const fs::path& dir) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.is_regular_file()) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

std::string Bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(DataFileCorpus, EveryCorpusFileKeepsTheProperty) {
  const fs::path dir = fs::path(KALVO_SOURCE_DIR) / "tests" / "fuzz" / "corpus";
  const std::vector<fs::path> files = FilesIn(dir);
  ASSERT_GE(files.size(), 50u) << "the corpus in " << dir << " is missing";
  int loaded = 0;
  for (const fs::path& f : files) {
    const std::string bytes = Bytes(f);
    EXPECT_EQ(fuzzcheck::CheckDataFileBytes(bytes), "") << f.filename();
    try {
      ParseDataFile(bytes);
      ++loaded;
    } catch (const RunTimeError&) {
    }
  }
  // The corpus reaches both ends: networks that load and damage that fails.
  EXPECT_GT(loaded, 0);
  EXPECT_LT(loaded, static_cast<int>(files.size()));
}

TEST(DataFileCorpus, ExampleNetworksLoadAndKeepTheProperty) {
  for (const fs::path& f : FilesIn(fs::path(KALVO_SOURCE_DIR) / "examples")) {
    if (f.extension() != ".NET") continue;
    SCOPED_TRACE(f.filename().string());
    const std::string bytes = Bytes(f);
    EXPECT_NO_THROW(ParseDataFile(bytes));
    EXPECT_EQ(fuzzcheck::CheckDataFileBytes(bytes), "");
  }
}

// The check itself must fail when the round trip loses something, or the
// replay above proves nothing.
TEST(DataFileCorpus, CheckTellsLostValuesFromTheFilesRounding) {
  const struct {
    const char* what;
    double before, after;
    bool same;
  } cases[] = {
      {"same value", 62.37, 62.37, true},
      {"zero's sign", -0.0, 0.0, true},
      {"17 digits rounded to 16", 0.30000000000000004, 0.3, true},
      {"below the largest double, read back as the largest", std::nextafter(DBL_MAX, 0.0), DBL_MAX, true},
      {"largest double taken down", DBL_MAX, 1.797693134862315e308, false},
      {"16-digit value changed by an ulp", 0.3, 0.30000000000000004, false},
      {"short value changed", 250, 250.00000000000003, false},
      {"17 digits off by more than the rounding", 0.30000000000000004, 0.2999999999999999, false},
      {"sign lost", 1e-300, -1e-300, false},
      {"tiny value lost", 5e-324, 0, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(fuzzcheck::CompareNumber("x", 0, c.before, c.after).empty(), c.same) << c.what;

  const struct {
    const char* what;
    const char* bytes;
    bool holds;
  } inputs[] = {
      {"canonical example", "1,1,0,1,0,0,1,62.37,1.12,\"Water\"\r\n\"P1\",\"A\",\"B\",4,250,.0000375,0,0,1\r\n\"A\",0,0\r\n",
       true},
      {"damage", "1,1,0,1,0,0,1,62.37,1.12,\"Water\"\r\n\"P1\",\"A\",\"B\",4,x,0,0,0,1", true},
      {"cut short", "1,1,0,1,0", true},
  };
  for (const auto& c : inputs) EXPECT_EQ(fuzzcheck::CheckDataFileBytes(c.bytes).empty(), c.holds) << c.what;
}

}  // namespace
}  // namespace kalvo
