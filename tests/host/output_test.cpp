// Outputs written as a plain shell redirection would write them: the links
// followed (and refused where a protected kernel refuses them), the owner,
// group and mode of a replaced file, hard links, the file-size limit, and
// the printer's waits that give way to a recorded signal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "core/errors.h"
#include "core/interrupt.h"
#include "host/file_printer.h"
#include "host/safe_write.h"

namespace kalvo {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;

class OutputTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kalvo_output_" + std::to_string(::getpid()) + "_" +
                                        testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    ClearRecordedSignal();
    fs::remove_all(dir_);
  }

  std::string P(const std::string& name) const { return (dir_ / name).string(); }

  static std::string Read(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void Put(const std::string& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

  // The temporary files left in the folder.
  int TempFiles() const {
    int n = 0;
    for (const auto& e : fs::directory_iterator(dir_)) n += e.path().filename().string().starts_with(".kalvo-save-");
    return n;
  }

  fs::path dir_;
};

// The error number and what() of a write, or 0.
struct Outcome {
  int number = 0;
  std::string why;
};
Outcome WriteOutcome(const std::string& path, const std::string& bytes) {
  try {
    WriteOutputFile(path, bytes);
  } catch (const RunTimeError& e) {
    return {e.number, e.what()};
  }
  return {};
}

TEST_F(OutputTest, BrokenLinksAreErrorsAndStayLinks) {
  fs::create_symlink("nowhere", P("dangling"));
  fs::create_symlink("self", P("self"));
  fs::create_symlink("b", P("a"));
  fs::create_symlink("a", P("b"));
  fs::create_symlink("missing-dir/file", P("into-nothing"));
  struct Case {
    const char* name;
    int number;
    const char* why;
  };
  for (const Case& c : {Case{"dangling", kErrFileNotFound, "a link to a file that does not exist"},
                        Case{"self", kErrFileNotFound, "a loop of links"},
                        Case{"a", kErrFileNotFound, "a loop of links"},
                        Case{"into-nothing", kErrFileNotFound, kFileErrorText}}) {
    SCOPED_TRACE(c.name);
    const Outcome o = WriteOutcome(P(c.name), "new");
    EXPECT_EQ(o.number, c.number);
    EXPECT_EQ(o.why, c.why);
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(P(c.name))));
  }
  EXPECT_EQ(TempFiles(), 0);
}

TEST_F(OutputTest, LinksKeepPointingAtTheFileTheyName) {
  fs::create_directories(dir_ / "real");
  Put(P("real/target"), "old");
  fs::create_symlink("real/target", P("link"));
  fs::create_symlink("link", P("link-to-link"));
  fs::create_directory_symlink("real", P("dirlink"));
  for (const char* name : {"link", "link-to-link", "dirlink/target"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(WriteOutcome(P(name), name).number, 0);
    EXPECT_EQ(Read(P("real/target")), name);
  }
  // A new file through a link to a folder is made in that folder.
  EXPECT_EQ(WriteOutcome(P("dirlink/new"), "x").number, 0);
  EXPECT_EQ(Read(P("real/new")), "x");
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(P("link"))));
  EXPECT_EQ(TempFiles(), 0);
}

// A link planted by another user in a sticky folder everyone may write is
// never followed, whatever the kernel's own protection; one of this user
// or of the folder's owner is.
TEST_F(OutputTest, LinkPlantedByAnotherUserInASharedFolderIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to plant a link as another user";
  const fs::path shared = dir_ / "shared";
  fs::create_directories(shared);
  chmod(shared.c_str(), 01777);
  Put(P("victim"), "secret");
  ASSERT_EQ(symlink(P("victim").c_str(), (shared / "planted").c_str()), 0);
  ASSERT_EQ(lchown((shared / "planted").c_str(), kNobody, kNoGroup), 0);
  ASSERT_EQ(symlink(P("victim").c_str(), (shared / "mine").c_str()), 0);

  const Outcome o = WriteOutcome((shared / "planted").string(), "replaced");
  EXPECT_EQ(o.number, kErrPermissionDenied);
  EXPECT_EQ(o.why, "a link in a shared folder that belongs to another user");
  EXPECT_EQ(Read(P("victim")), "secret");
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(shared / "planted")));

  // The printer's file is found the same way: nothing is appended there.
  try {
    FilePrinter printer((shared / "planted").string());
    printer.Write("report");
    printer.Finish();
    ADD_FAILURE() << "the printer followed the planted link";
  } catch (const RunTimeError& e) {
    EXPECT_EQ(e.number, kErrDeviceIO);
    EXPECT_STREQ(e.what(), "a link in a shared folder that belongs to another user");
  }
  EXPECT_EQ(Read(P("victim")), "secret");

  // The same link where the folder is not sticky, or the link is this user's.
  EXPECT_EQ(WriteOutcome((shared / "mine").string(), "mine").number, 0);
  EXPECT_EQ(Read(P("victim")), "mine");
  chmod(shared.c_str(), 0777);
  EXPECT_EQ(WriteOutcome((shared / "planted").string(), "not sticky").number, 0);
  EXPECT_EQ(Read(P("victim")), "not sticky");
}

// A FIFO planted by another user in a sticky folder everyone may write,
// which no one reads, is refused at once, by -o and by the printer, named
// directly or through a link of this user's; this user's own FIFO there,
// and the same FIFO in a folder that is not sticky, are written as pipes.
TEST_F(OutputTest, PipePlantedByAnotherUserInASharedFolderIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to plant a pipe as another user";
  const fs::path shared = dir_ / "shared";
  fs::create_directories(shared);
  chmod(shared.c_str(), 01777);
  ASSERT_EQ(mkfifo((shared / "planted").c_str(), 0666), 0);
  ASSERT_EQ(chown((shared / "planted").c_str(), kNobody, kNoGroup), 0);
  ASSERT_EQ(symlink((shared / "planted").c_str(), P("to-planted").c_str()), 0);
  for (const std::string& path : {(shared / "planted").string(), P("to-planted")}) {
    SCOPED_TRACE(path);
    const Outcome o = WriteOutcome(path, "results");
    EXPECT_EQ(o.number, kErrPermissionDenied);
    EXPECT_EQ(o.why, "a pipe in a shared folder that belongs to another user");
    try {
      FilePrinter printer(path);
      printer.Write("report");
      printer.Finish();
      ADD_FAILURE() << "the printer opened the planted pipe";
    } catch (const RunTimeError& e) {
      EXPECT_EQ(e.number, kErrDeviceIO);
      EXPECT_STREQ(e.what(), "a pipe in a shared folder that belongs to another user");
    }
  }
  EXPECT_TRUE(fs::is_fifo(shared / "planted"));

  // A pipe that is written: a reader takes what comes.
  auto written = [&](const fs::path& pipe) {
    std::string got;
    std::thread reader([&] { got = Read(pipe.string()); });
    const Outcome o = WriteOutcome(pipe.string(), "to the pipe");
    reader.join();
    return o.number == 0 && got == "to the pipe";
  };
  ASSERT_EQ(mkfifo((shared / "mine").c_str(), 0600), 0);
  EXPECT_TRUE(written(shared / "mine"));
  chmod(shared.c_str(), 0777);
  EXPECT_TRUE(written(shared / "planted"));
}

// Owner, group and mode around a replace; set-user-ID and set-group-ID are
// not carried onto the new contents.
TEST_F(OutputTest, ReplaceKeepsOwnerGroupAndModeButNotSetIdBits) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give files to other users";
  struct Case {
    uid_t uid;
    gid_t gid;
    mode_t mode, expected;
  };
  const Case cases[] = {
      {kNobody, kNoGroup, 0664, 0664},  {0, 0, 0600, 0600},         {kNobody, 0, 0640, 0640},
      {0, kNoGroup, 04755, 0755},       {kNobody, kNoGroup, 02775, 0775}, {0, 0, 06777, 0777},
      {kNobody, kNoGroup, 01644, 01644},
  };
  int k = 0;
  for (const Case& c : cases) {
    const std::string file = P("f" + std::to_string(k++));
    SCOPED_TRACE(file);
    Put(file, "old");
    ASSERT_EQ(chown(file.c_str(), c.uid, c.gid), 0);
    ASSERT_EQ(chmod(file.c_str(), c.mode), 0);
    ASSERT_EQ(WriteOutcome(file, "new contents").number, 0);
    struct stat st{};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, c.uid);
    EXPECT_EQ(st.st_gid, c.gid);
    EXPECT_EQ(st.st_mode & 07777, c.expected);
    EXPECT_EQ(Read(file), "new contents");
  }
  EXPECT_EQ(TempFiles(), 0);
}

// A file is only ever replaced whole, so that every name it has shows the
// old or the new contents and nothing between: another user's file this
// user may write (group-writable), whose owner a new file could not keep,
// and a file with other hard links, which a replacement would split, are
// refused and keep their contents, their links and their owner.
TEST_F(OutputTest, FilesThatOnlyAWriteInPlaceCouldKeepAreRefused) {
  Put(P("one"), "old contents");
  fs::create_hard_link(P("one"), P("two"));
  Outcome o = WriteOutcome(P("one"), "new");
  EXPECT_EQ(o.number, kErrPermissionDenied);
  EXPECT_NE(o.why.find("hard links"), std::string::npos) << o.why;
  EXPECT_EQ(Read(P("one")), "old contents");
  EXPECT_EQ(Read(P("two")), "old contents");
  EXPECT_EQ(fs::hard_link_count(P("one")), 2u);
  EXPECT_EQ(TempFiles(), 0);

  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
  const std::string file = P("theirs");
  Put(file, "a longer old content");
  ASSERT_EQ(chown(file.c_str(), 0, kNoGroup), 0);
  ASSERT_EQ(chmod(file.c_str(), 0664), 0);
  chmod(dir_.c_str(), 0777);
  const pid_t pid = fork();
  if (pid == 0) {
    // As nobody, in group nogroup.
    if (setgid(kNoGroup) != 0 || setuid(kNobody) != 0) _exit(3);
    const Outcome theirs = WriteOutcome(file, "new");
    _exit(theirs.number == kErrPermissionDenied && theirs.why.find("another owner") != std::string::npos ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  struct stat st{};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(st.st_gid, kNoGroup);
  EXPECT_EQ(Read(file), "a longer old content");
  EXPECT_EQ(TempFiles(), 0);
}

// The extended attributes of a replaced file, its ACL among them, are
// those of the old file: the ACL's mask does not become the group's bits.
TEST_F(OutputTest, ReplaceKeepsExtendedAttributesAndTheAcl) {
  const std::string file = P("acl");
  Put(file, "old");
  ASSERT_EQ(chmod(file.c_str(), 0640), 0);
  // user::rw- user:nobody:r-- group::--- mask::r-- other::---, as the
  // kernel stores it: a version, then (tag, permissions, id) entries.
  struct Entry {
    std::uint16_t tag, perm;
    std::uint32_t id;
  };
  const std::uint32_t version = 2;
  const Entry entries[] = {{0x01, 6, ~0u}, {0x02, 4, kNobody}, {0x04, 0, ~0u}, {0x10, 4, ~0u}, {0x20, 0, ~0u}};
  std::string acl(reinterpret_cast<const char*>(&version), sizeof version);
  acl.append(reinterpret_cast<const char*>(entries), sizeof entries);
  if (setxattr(file.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0 ||
      setxattr(file.c_str(), "user.origin", "plant 7", 7, 0) != 0) {
    GTEST_SKIP() << "no ACLs or user attributes on this file system: " << std::strerror(errno);
  }
  ASSERT_EQ(WriteOutcome(file, "new").number, 0);
  EXPECT_EQ(Read(file), "new");
  auto attribute = [&](const char* name) {
    std::string value(256, '\0');
    const ssize_t n = getxattr(file.c_str(), name, value.data(), value.size());
    value.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
    return value;
  };
  EXPECT_EQ(attribute("system.posix_acl_access"), acl);
  EXPECT_EQ(attribute("user.origin"), "plant 7");
  struct stat st{};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);  // the group bits are the mask's
  EXPECT_EQ(TempFiles(), 0);
}

// Under a file-size limit a write fails as a full disk (61): the old file
// stays and no temporary file is left; the printer says the same. In a
// child, since the limit is the process's.
TEST_F(OutputTest, FileSizeLimitIsADiskFull) {
  Put(P("out"), "old");
  const pid_t pid = fork();
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit none{0, 0};
    setrlimit(RLIMIT_FSIZE, &none);
    const int save = WriteOutcome(P("out"), "new").number;
    int printed = 0;
    try {
      FilePrinter printer(P("KALVO.PRN"));
      printer.Write("x");
      printer.Finish();
    } catch (const RunTimeError& e) {
      printed = e.number;
    }
    _exit(save == kErrDiskFull && printed == kErrDiskFull ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Read(P("out")), "old");
  EXPECT_EQ(TempFiles(), 0);
}

// A recorded signal ends a write between chunks: the old file stays, the
// temporary file goes.
TEST_F(OutputTest, RecordedSignalEndsAWriteAndRemovesItsTemporaryFile) {
  Put(P("out"), "old");
  RecordSignal(SIGTERM);
  try {
    SafeWriteFile(P("out"), std::string(3 * kWriteChunk, 'x'));
    ADD_FAILURE() << "the write went on";
  } catch (const Interrupted& e) {
    EXPECT_EQ(e.signal, SIGTERM);
  }
  EXPECT_EQ(Read(P("out")), "old");
  EXPECT_EQ(TempFiles(), 0);
}

// A pipe with no reader as the printer: the wait gives way to a signal
// recorded while it waits, and the print ends with Interrupted.
TEST_F(OutputTest, PrinterPipeWithoutReaderGivesWayToASignal) {
  const std::string fifo = P("KALVO.PRN");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  std::thread later([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    RecordSignal(SIGTERM);
  });
  const auto start = std::chrono::steady_clock::now();
  int ended = 0;
  try {
    FilePrinter printer(fifo);
    printer.Write("report\r\n");
    printer.Finish();
  } catch (const Interrupted& e) {
    ended = e.signal;
  }
  later.join();
  EXPECT_EQ(ended, SIGTERM);
  EXPECT_LT(std::chrono::steady_clock::now() - start, FilePrinter::kTimeout);
}

// A reader that stops reading: the printer waits for it, and gives way too.
TEST_F(OutputTest, PrinterPipeThatTakesNoMoreGivesWayToASignal) {
  const std::string fifo = P("KALVO.PRN");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  std::thread later([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    RecordSignal(SIGHUP);
  });
  int ended = 0;
  try {
    FilePrinter printer(fifo);
    printer.Write(std::string(1 << 20, 'x'));  // more than a pipe holds
  } catch (const Interrupted& e) {
    ended = e.signal;
  }
  later.join();
  close(reader);
  EXPECT_EQ(ended, SIGHUP);
}

}  // namespace
}  // namespace kalvo
