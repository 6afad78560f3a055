// The atomic write and the bounded read of host/safe_write: a failure at any
// step keeps the old file and leaves no stray one; host failures become the
// error numbers users see.
#include "host/safe_write.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>

#include "core/errors.h"
#include "core/interrupt.h"
#include "support/files.h"

namespace kalvo {
namespace {

using testing::ReadFile;
using testing::WriteFile;

namespace fs = std::filesystem;

const std::string& kExampleBytes = testing::kSmallNetworkBytes;

// Each test runs in an empty directory of its own.
class SafeWriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = fs::current_path();
    std::string tmpl = (fs::temp_directory_path() / "kalvo-write-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    fs::current_path(tmpl);
    dir_ = fs::current_path();
  }
  void TearDown() override {
    fs::current_path(home_);
    fs::remove_all(dir_);
  }
  std::set<std::string> DirNames() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.insert(e.path().filename().string());
    return names;
  }

  fs::path home_, dir_;
};

TEST_F(SafeWriteTest, FailureAtEveryStepLeavesTheOldFileAndNoStrayFile) {
  const std::string old = "old\r\n";
  const std::string big(3 * kWriteChunk + 17, 'x');  // several write calls
  for (WriteStep step : {WriteStep::kCreate, WriteStep::kWrite, WriteStep::kSync, WriteStep::kClose,
                         WriteStep::kRename}) {
    for (int failAt : {1, 3}) {
      SCOPED_TRACE(static_cast<int>(step));
      SCOPED_TRACE(failAt);
      WriteFile("T.NET", old);
      int seen = 0;
      try {
        SafeWriteFile("T.NET", big, [&](WriteStep s) { return s == step && ++seen == failAt ? ENOSPC : 0; });
        // Only the writes come more than once.
        EXPECT_TRUE(failAt > 1 && step != WriteStep::kWrite);
        EXPECT_EQ(ReadFile("T.NET"), big);
      } catch (const RunTimeError& e) {
        EXPECT_EQ(e.number, kErrDiskFull);
        EXPECT_EQ(ReadFile("T.NET"), old);
      }
      EXPECT_EQ(DirNames(), (std::set<std::string>{"T.NET"}));
    }
  }
}

// Contents made while they are written: a producer that gives up part way
// leaves the old file and no stray one; one that finishes gives the whole.
TEST_F(SafeWriteTest, ProducedContentsAreWholeOrNotAtAll) {
  const std::string piece(kWriteChunk + 5, 'p');
  auto pieces = [&](int count, bool giveUp) {
    return [&piece, count, giveUp](const ByteSink& sink) {
      for (int i = 0; i < count; ++i) sink(piece);
      if (giveUp) throw std::runtime_error("stopped");
    };
  };
  WriteFile("T.NET", "old");
  EXPECT_THROW(SafeWriteFile("T.NET", pieces(3, true)), std::runtime_error);
  EXPECT_EQ(ReadFile("T.NET"), "old");
  EXPECT_EQ(DirNames(), (std::set<std::string>{"T.NET"}));

  SafeWriteFile("T.NET", pieces(3, false));
  EXPECT_EQ(ReadFile("T.NET"), piece + piece + piece);
  SafeWriteFile("T.NET", pieces(1, false));
  EXPECT_EQ(ReadFile("T.NET"), piece);
  EXPECT_EQ(DirNames(), (std::set<std::string>{"T.NET"}));
}

// Every signal that ends a program by default, the real-time ones too,
// arriving in the middle of a write: the program ends by it, the temporary
// file is gone and the old file is whole.
TEST_F(SafeWriteTest, EveryEndingSignalDuringAWriteRemovesTheTemporaryFile) {
  for (const int sig : {SIGTERM, SIGQUIT, SIGPIPE, SIGUSR2, SIGPOLL, SIGPWR, SIGSTKFLT, SIGRTMIN, SIGRTMIN + 5,
                        SIGRTMAX}) {
    SCOPED_TRACE(sig);
    WriteFile("T.NET", "old");
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      RemoveTempFileOnSignals();
      SafeWriteFile("T.NET", [sig](const ByteSink& sink) {
        sink(std::string(kWriteChunk + 5, 'p'));
        raise(sig);
        sink("never");
      });
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    EXPECT_EQ(ReadFile("T.NET"), "old");
    EXPECT_EQ(DirNames(), (std::set<std::string>{"T.NET"}));
  }
  // Each of them is among those a step that must not be cut in two holds.
  EXPECT_EQ(EndingSignals().size(), 14u + static_cast<std::size_t>(SIGRTMAX - SIGRTMIN + 1));
}

TEST_F(SafeWriteTest, WritesNewFilesWithTheUsualPermissions) {
  const mode_t mask = umask(022);
  SafeWriteFile("new.NET", kExampleBytes);
  umask(mask);
  EXPECT_EQ(ReadFile("new.NET"), kExampleBytes);
  EXPECT_EQ(fs::status("new.NET").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  SafeWriteFile("empty.NET", "");
  EXPECT_EQ(ReadFile("empty.NET"), "");
  fs::create_directory("sub");
  SafeWriteFile("sub/in.NET", "x");
  EXPECT_EQ(ReadFile("sub/in.NET"), "x");
}

TEST_F(SafeWriteTest, ErrorNumbersOfHostFailures) {
  const struct {
    int err;
    int number;
  } cases[] = {
      {ENOENT, kErrFileNotFound},     {ENOTDIR, kErrFileNotFound},   {EISDIR, kErrFileNotFound},
      {ENAMETOOLONG, kErrBadFileName}, {EILSEQ, kErrBadFileName},    {ENOSPC, kErrDiskFull},
      {EDQUOT, kErrDiskFull},         {EFBIG, kErrDiskFull},          {EACCES, kErrPermissionDenied},
      {EPERM, kErrPermissionDenied},  {EROFS, kErrPermissionDenied}, {EIO, kErrPathFileAccess},
      {EBUSY, kErrPathFileAccess},
  };
  for (const auto& c : cases) EXPECT_EQ(FileErrorNumber(c.err), c.number) << c.err;
  // Real failures reach the same numbers.
  auto numberOf = [](auto&& f) {
    try {
      f();
    } catch (const RunTimeError& e) {
      return static_cast<int>(e.number);
    }
    return 0;
  };
  EXPECT_EQ(numberOf([] { SafeWriteFile("nodir/x.NET", "x"); }), kErrFileNotFound);
  EXPECT_EQ(numberOf([] { SafeWriteFile(std::string(300, 'n') + ".NET", "x"); }), kErrBadFileName);
  EXPECT_EQ(numberOf([] { ReadWholeFile("missing.NET"); }), kErrFileNotFound);
  EXPECT_EQ(numberOf([] { ReadWholeFile(std::string(300, 'n') + ".NET"); }), kErrBadFileName);
  fs::create_directory("d.NET");
  EXPECT_EQ(numberOf([] { SafeWriteFile("d.NET", "x"); }), kErrFileNotFound);
  EXPECT_EQ(numberOf([] { ReadWholeFile("d.NET"); }), kErrFileNotFound);
  EXPECT_EQ(DirNames(), (std::set<std::string>{"d.NET"}));
}

TEST_F(SafeWriteTest, ReadStopsAtTheLimit) {
  WriteFile("long.NET", std::string(1000, 'a'));
  EXPECT_EQ(ReadWholeFile("long.NET", 100), std::string(100, 'a'));
  EXPECT_EQ(ReadWholeFile("long.NET").size(), 1000u);
}

TEST_F(SafeWriteTest, ReadTakesTheWholeFileWhateverItsSizeSays) {
  // Sizes around the room the read starts with (the file's size and one
  // byte) and a file of several reads; an empty file.
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{4095}, std::size_t{4096},
                                 std::size_t{300000}}) {
    std::string bytes(size, 'x');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + i % 26);
    WriteFile("sized.NET", bytes);
    EXPECT_EQ(ReadWholeFile("sized.NET"), bytes) << size;
    EXPECT_EQ(ReadWholeFile("sized.NET", size / 2), bytes.substr(0, size / 2)) << size;
  }
  // A file whose size is given as 0 and that holds more.
  const std::string status = ReadWholeFile("/proc/self/status");
  EXPECT_EQ(status.substr(0, 5), "Name:");
  EXPECT_NE(status.find("VmRSS"), std::string::npos);
}

}  // namespace
}  // namespace kalvo
