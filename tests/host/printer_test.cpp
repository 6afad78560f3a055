// The printer output model (columns, Tab, wrap, number items, line ends) and
// the printers behind it: the file printer of this host and the test ones.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/errors.h"
#include "host/file_printer.h"
#include "report/printer.h"

namespace kalvo {
namespace {

namespace fs = std::filesystem;

// One step of a printing script.
struct Op {
  // The kind selects which other field counts: col for kTab, text for kText, value for kNumber.
  // The remaining kinds use none of them.
  enum Kind { kTab, kText, kNumber, kEnd, kLineFeeds, kFormFeed } kind;
  int col = 0;
  std::string text;
  double value = 0;
};
// These small builders fill the unused fields with neutral values, so that a table row reads like
// a printing script.
Op Tab(int c) { return {Op::kTab, c, {}, 0}; }
Op Text(std::string t) { return {Op::kText, 0, std::move(t), 0}; }
Op Number(double v) { return {Op::kNumber, 0, {}, v}; }
Op End() { return {Op::kEnd, 0, {}, 0}; }
Op LineFeeds() { return {Op::kLineFeeds, 0, {}, 0}; }
Op FormFeed() { return {Op::kFormFeed, 0, {}, 0}; }

std::string Blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// Each row runs its script on a fresh printer and checks both the bytes and the column where the
// next character would go. Columns count from 1, so 80 characters leave column 81. An item wraps
// when it would pass column 80, unless it is longer than a whole line. For example, " 123.25 " has
// 8 characters and would end in column 83 from column 76, so it moves down and leaves column 9.
TEST(PrintOutput, Table) {
  struct Case {
    const char* what;
    std::vector<Op> ops;
    std::string bytes;
    // The column after the last step. For the three numbers, " 12.5 ", "-3 " and " .5 " take 6 + 3
    // + 4 = 13 characters, which leaves column 14.
    int column;
  };
  const std::string x80(80, 'x'), x81(81, 'x'), x10(10, 'x');
  const Case cases[] = {
      {"tab forward", {Tab(10), Text("A")}, Blanks(9) + "A", 11},
      {"tab to the current column", {Text("abc"), Tab(4), Text("d")}, "abcd", 5},
      {"tab backwards: line end, then blanks from column 1",
       {Text(x10), Tab(5), Text("y")}, x10 + "\r\n" + Blanks(4) + "y", 6},
      {"tab just behind the column", {Tab(20), Text("a"), Tab(20)}, Blanks(19) + "a\r\n" + Blanks(19), 20},
      {"text ending in column 80 fits", {Tab(71), Text(x10)}, Blanks(70) + x10, 81},
      {"text one past column 80 goes to the next line",
       {Tab(72), Text(x10)}, Blanks(71) + "\r\n" + x10, 11},
      {"after column 80 every text wraps", {Tab(71), Text(x10), Text("z")},
       Blanks(70) + x10 + "\r\nz", 2},
      {"80 characters from column 1 fit", {Text(x80)}, x80, 81},
      {"80 characters from column 2 wrap", {Text("a"), Text(x80)}, "a\r\n" + x80, 81},
      {"longer than 80: no line end", {Tab(5), Text(x81)}, Blanks(4) + x81, 86},
      {"after an overlong item the next tab starts a line", {Text(x81), Tab(10), Text("b")},
       x81 + "\r\n" + Blanks(9) + "b", 11},
      {"empty text writes nothing, even past column 80", {Text(x80), Text("")}, x80, 81},
      {"number item: NumText and a blank", {Number(12.5), Number(-3), Number(0.5)},
       " 12.5 -3  .5 ", 14},
      {"a number that does not fit wraps like text", {Tab(76), Number(123.25)},
       Blanks(75) + "\r\n 123.25 ", 9},
      {"a long number pushes the next tab onto the next line",
       {Tab(40), Number(1000.0 / 3), Tab(50), Text("next")},
       Blanks(39) + " 333.3333333333333 \r\n" + Blanks(49) + "next", 54},
      {"line end", {Text("ab"), End()}, "ab\r\n", 1},
      {"two line feeds: three line advances", {Text("ab"), End(), LineFeeds()}, "ab\r\n\n\n\r\n", 1},
      {"form feed line", {FormFeed(), Text("a")}, "\f\r\na", 2},
  };
  for (const Case& c : cases) {
    MemoryPrinter printer;
    PrintOutput out(printer);
    for (const Op& op : c.ops) {
      switch (op.kind) {
        case Op::kTab: out.Tab(op.col); break;
        case Op::kText: out.Text(op.text); break;
        case Op::kNumber: out.Number(op.value); break;
        case Op::kEnd: out.LineEnd(); break;
        case Op::kLineFeeds: out.TwoLineFeeds(); break;
        case Op::kFormFeed: out.FormFeedLine(); break;
      }
    }
    EXPECT_EQ(printer.data(), c.bytes) << c.what;
    EXPECT_EQ(out.Column(), c.column) << c.what;
  }
}

// ---- Test printers --------------------------------------------------------

TEST(FaultyPrinter, PassesBytesUpToTheFaultThenFailsOnEveryWrite) {
  // The chunks end at bytes 3, 5 and 6, so these limits cover a fault at the start, inside a
  // chunk, at both inner borders, and exactly at the end of the data.
  for (std::size_t failAt : {0u, 1u, 3u, 5u, 6u}) {
    SCOPED_TRACE(failAt);
    MemoryPrinter inner;
    FaultyPrinter printer(inner, failAt, kErrOutOfPaper);
    std::size_t thrown = 0;
    for (const char* chunk : {"abc", "de", "f"}) {
      // The try block sits inside the loop so that the writes after a fault are still attempted
      // and counted.
      try {
        printer.Write(chunk);
      } catch (const RunTimeError& e) {
        EXPECT_EQ(e.number, kErrOutOfPaper);
        ++thrown;
      }
    }
    // A chunk cut by the fault is passed on in part: with failAt 1, "a" arrives and the rest of
    // "abc" does not.
    EXPECT_EQ(inner.data(), std::string("abcdef").substr(0, failAt));
    // At 6 all the bytes fit and no write goes past the limit, so the printer has not failed yet.
    EXPECT_EQ(printer.failed(), failAt < 6);
    // Once failed, every later write fails too.
    const std::size_t chunksAfter = failAt < 3 ? 3 : failAt < 5 ? 2 : failAt < 6 ? 1 : 0;
    // With failAt 3 the whole of "abc" gets through and the other two writes throw; with failAt 5
    // just "f" does.
    EXPECT_EQ(thrown, chunksAfter);
  }
}

// A write that ends exactly at the limit succeeds, and the fault shows at Finish. With room for
// one more byte, Finish succeeds as well.
TEST(FaultyPrinter, FaultAtTheLastByteFailsTheFinish) {
  MemoryPrinter inner;
  FaultyPrinter exact(inner, 3, kErrDeviceIO);
  exact.Write("abc");
  EXPECT_THROW(exact.Finish(), RunTimeError);
  FaultyPrinter roomy(inner, 4, kErrDeviceIO);
  roomy.Write("abc");
  EXPECT_NO_THROW(roomy.Finish());
}

// ---- File printer ---------------------------------------------------------

class FilePrinterTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep tests that run at the same time out of each other's
    // directory.
    dir_ = fs::temp_directory_path() / ("kalvo_printer_" + std::to_string(::getpid()) + "_" +
                                        testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids are reused, so a directory left by an interrupted run may have this name; its
    // files would spoil the append test.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Binary mode keeps CR LF and control characters as written. A file that cannot be opened reads
  // as empty text.
  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // The error number a printer on path raises for one write and finish, or 0.
  static int ErrorOf(const std::string& path) {
    // Opening, writing and finishing all lie inside the try block, so the number is the same
    // whichever step reports the fault.
    try {
      FilePrinter printer(path);
      printer.Write("x\r\n");
      printer.Finish();
    } catch (const RunTimeError& e) {
      return e.number;
    }
    return 0;
  }

  fs::path dir_;
};

TEST_F(FilePrinterTest, AppendsEveryReportToTheFile) {
  const fs::path file = dir_ / "KALVO.PRN";
  std::ofstream(file, std::ios::binary) << "earlier\r\n";
  for (const char* report : {"first\r\n\f\r\n", "second\r\n\x1e\f\r\n"}) {
    // A new printer on the same path for each report, so the second must add to what the first one
    // left.
    FilePrinter printer(file.string());
    PrintOutput out(printer);
    out.Text(report);
    printer.Finish();
  }
  EXPECT_EQ(Read(file), "earlier\r\nfirst\r\n\f\r\nsecond\r\n\x1e\f\r\n");
}

TEST_F(FilePrinterTest, NothingPrintedCreatesNoFile) {
  const fs::path file = dir_ / "KALVO.PRN";
  {
    // The inner block destroys the printer before the check, so a file created on destruction
    // would be noticed too.
    FilePrinter printer(file.string());
    printer.Finish();
  }
  EXPECT_FALSE(fs::exists(file));
}

TEST_F(FilePrinterTest, FaultsMapToPrinterErrorNumbers) {
  fs::create_directories(dir_ / "KALVO.PRN");  // a directory cannot be printed on
  EXPECT_EQ(ErrorOf((dir_ / "KALVO.PRN").string()), kErrDeviceIO);
  EXPECT_EQ(ErrorOf((dir_ / "missing" / "KALVO.PRN").string()), kErrDeviceIO);
  // The device is not present on every system, so the check is left out where it is missing.
  if (fs::exists("/dev/full")) {
    // A full disk is the file printer's "out of paper".
    EXPECT_EQ(ErrorOf("/dev/full"), kErrOutOfPaper);
  }
}

TEST_F(FilePrinterTest, WhatWasPrintedBeforeAFaultStays) {
  const fs::path file = dir_ / "KALVO.PRN";
  FilePrinter filePrinter(file.string());
  FaultyPrinter printer(filePrinter, 10, kErrOutOfPaper);
  PrintOutput out(printer);
  out.Text("line 1");
  out.LineEnd();
  EXPECT_THROW(out.Text("line 2"), RunTimeError);
  // Finish goes to the file printer directly, because the faulty one in front of it has already
  // failed.
  filePrinter.Finish();
  EXPECT_EQ(Read(file), "line 1\r\nli");
}

}  // namespace
}  // namespace kalvo
