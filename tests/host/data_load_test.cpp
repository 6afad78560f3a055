// Loading a data file: read and parsed whole before the network changes.
#include "host/data_load.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>

#include "support/examples.h"

namespace kalvo {
namespace {

// Every test starts from a network whose single node, KEPT, acts as a marker, and feeds the loader
// either a file written to a scratch folder or bytes in memory. Load turns a thrown DataLoadError
// into a returned object, null on success, so a test can inspect the error and then the network
// left behind. ExpectUnchanged looks for the marker, so it only makes sense before the first
// successful load.
class DataLoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's folder.
    dir_ = ::testing::TempDir() + "data_load_" + std::to_string(::getpid()) + "/";
    std::filesystem::create_directories(dir_);
    net_ = std::make_unique<Network>();
    net_->NumNodes = 1;
    net_->Node[1] = {"KEPT", 1, 2};
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Write(const std::string& name, const std::string& bytes) {
    // The unnamed stream is destroyed at the end of this statement, which closes the file before
    // its path is handed to the loader. Binary mode keeps the bytes as given.
    std::ofstream(dir_ + name, std::ios::binary) << bytes;
    return dir_ + name;
  }
  // The load's error, or nothing thrown.
  std::unique_ptr<DataLoadError> Load(const std::string& path, const OpenFaultHook& fault = nullptr) {
    try {
      LoadDataFile(path, *net_, fault);
    } catch (const DataLoadError& e) {
      // The copy outlives the handler. Other exception types pass through and fail the test.
      return std::make_unique<DataLoadError>(e);
    }
    return nullptr;
  }
  void ExpectUnchanged() {
    EXPECT_EQ(net_->NumNodes, 1);
    EXPECT_EQ(net_->Node[1].NodeName, "KEPT");
  }

  std::string dir_;
  std::unique_ptr<Network> net_;
};

TEST_F(DataLoadTest, AGoodFileReplacesTheNetwork) {
  const std::string bytes = testing::ReadExample("LOOP.NET");
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(Load(Write("LOOP.NET", bytes)), nullptr);
  const auto expected = testing::LoadExample("LOOP.NET");
  EXPECT_EQ(net_->NumNodes, expected->NumNodes);
  EXPECT_EQ(net_->NumEquip, expected->NumEquip);
  EXPECT_EQ(net_->Node[1], expected->Node[1]);
  EXPECT_EQ(net_->NotCompiled, 1);
}

TEST_F(DataLoadTest, FailuresSayWhichStepAndChangeNothing) {
  auto missing = Load(dir_ + "NONE.NET");
  ASSERT_NE(missing, nullptr);
  EXPECT_FALSE(missing->damaged);
  EXPECT_EQ(missing->number, kErrFileNotFound);
  ExpectUnchanged();

  // A.NET exists, so the error comes from the hook's errno, which works even for root.
  auto denied = Load(Write("A.NET", "1"), [] { return EACCES; });
  ASSERT_NE(denied, nullptr);
  EXPECT_FALSE(denied->damaged);
  EXPECT_EQ(denied->number, kErrPermissionDenied);
  ExpectUnchanged();

  auto damaged = Load(Write("B.NET", "2,3\r\n"));  // ends before the last item
  ASSERT_NE(damaged, nullptr);
  EXPECT_TRUE(damaged->damaged);
  EXPECT_EQ(damaged->number, kErrInputPastEnd);
  ExpectUnchanged();
}

// Bytes already read (standard input) take the same parse as a file: the
// same network, the same damage and its place, nothing changed on damage.
TEST_F(DataLoadTest, BytesAreParsedAsAFileIs) {
  const std::string loop = testing::ReadExample("LOOP.NET");
  // The cut must lose data: an example of 300 bytes or fewer would stay whole, load, and trip the
  // null check below.
  const std::string cut = loop.substr(0, 300);
  for (const std::string& bytes : {cut, std::string("garbage\r\n")}) {
    auto fromFile = Load(Write("CUT.NET", bytes));
    ASSERT_NE(fromFile, nullptr);
    std::unique_ptr<DataLoadError> fromBytes;
    try {
      LoadDataBytes(bytes, *net_);
    } catch (const DataLoadError& e) {
      fromBytes = std::make_unique<DataLoadError>(e);
    }
    ASSERT_NE(fromBytes, nullptr);
    EXPECT_TRUE(fromBytes->damaged);
    EXPECT_EQ(fromBytes->number, fromFile->number);
    EXPECT_FALSE(fromBytes->damage.empty());
    EXPECT_EQ(fromBytes->damage, fromFile->damage);
    ExpectUnchanged();
  }
  // This comes last because success replaces KEPT.
  LoadDataBytes(loop, *net_);
  EXPECT_EQ(net_->NumNodes, testing::LoadExample("LOOP.NET")->NumNodes);
}

}  // namespace
}  // namespace kalvo
