// The command line as a script meets it: the built program run with
// arguments, its exit status, standard output and standard error; its JSON
// against the results screens; its report against the printed reports.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <csignal>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "screens/program.h"
#include "screens/screens.h"
#include "screens/state.h"
#include "support/examples.h"
#include "report/report.h"
#include "screens/results_screen.h"
#include "tui/console.h"
#include "term/headless_terminal.h"
#include "tui/keys.h"
#include "tui/menu.h"
#include "core/numtext.h"
#include "tui/screen.h"
#include "support/files.h"

extern char** environ;

namespace kalvo {
namespace {

using testing::ReadFile;

namespace fs = std::filesystem;
using Json = nlohmann::json;

struct RunResult {
  int status = -1;
  std::string out, err;
};

// Runs the built program with the arguments in the current directory;
// stdoutPath, when given, is opened for its standard output instead of a
// file that is read back; input, when given, comes through a pipe on its
// standard input (else /dev/null).
RunResult RunKalvo(const std::vector<std::string>& args, const char* stdoutPath = nullptr,
                   const std::string* input = nullptr) {
  const fs::path outFile = fs::temp_directory_path() / ("kalvo_cli_out_" + std::to_string(::getpid()));
  const fs::path errFile = fs::temp_directory_path() / ("kalvo_cli_err_" + std::to_string(::getpid()));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int pipeFds[2] = {-1, -1};
  if (input != nullptr && ::pipe(pipeFds) == 0) {
    posix_spawn_file_actions_adddup2(&actions, pipeFds[0], 0);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, 1, stdoutPath ? stdoutPath : outFile.c_str(),
                                   stdoutPath ? O_WRONLY : O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char*> argv;
  std::string program = KALVO_PROGRAM;
  argv.push_back(program.data());
  std::vector<std::string> copy = args;
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  RunResult run;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
    if (input != nullptr) {
      ::signal(SIGPIPE, SIG_IGN);  // a program that ends before it reads
      // Written in pieces as a pipe delivers them, then closed.
      ::close(pipeFds[0]);
      for (std::size_t at = 0; at < input->size();) {
        const ssize_t n = ::write(pipeFds[1], input->data() + at, std::min<std::size_t>(input->size() - at, 7));
        if (n <= 0) break;
        at += static_cast<std::size_t>(n);
      }
      ::close(pipeFds[1]);
    }
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  run.out = ReadFile(outFile);
  run.err = ReadFile(errFile);
  fs::remove(outFile);
  fs::remove(errFile);
  return run;
}

std::string Example(const std::string& name) { return std::string(KALVO_SOURCE_DIR) + "/examples/" + name; }

// A network of two pipes between two inlet/outlets; pieces of it changed
// make the failing networks.
std::string TwoPipes(const std::string& lengthB = "100", const std::string& liquidEntered = "1") {
  return "4,3,2,2,0,0," + liquidEntered +
         ",62.37,1.12,\"Water\"\r\n"
         "\"IN\",\"\",\"A\",60,0,0,0,0,4\r\n"
         "\"PA\",\"A\",\"N\",4,100,.0000375,0,0,1\r\n"
         "\"PB\",\"N\",\"B\",4," + lengthB + ",.0000375,0,0,1\r\n"
         "\"OUT\",\"\",\"B\",0,0,0,0,0,4\r\n"
         "\"A\",0,0\r\n\"N\",0,0\r\n\"B\",0,0\r\n";
}

// Runs each test in a directory of its own holding the fixture networks.
class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = fs::current_path();
    dir_ = fs::temp_directory_path() /
           ("kalvo_cli_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::current_path(dir_);
    Write("GOOD.NET", TwoPipes());
    Write("ARITH.NET", TwoPipes("0"));
    Write("NOLIQ.NET", TwoPipes("100", "0"));
    Write("BAD.NET", "3,2\r\n");
    Write("lower.net", TwoPipes());
    Write("DUP.NET", TwoPipes());
    Write("dup.net", TwoPipes());
    Write("NOCOMP.NET",
          "1,2,0,1,0,0,1,62.37,1.12,\"Water\"\r\n\"P1\",\"A\",\"B\",4,250,.0000375,0,0,1\r\n\"A\",0,0\r\n\"B\",0,0\r\n");
    // A small pipe whose flow error falls below .1 gpm long before its
    // pressures settle.
    Write("SETTLE.NET",
          "2,2,1,1,0,0,1,62.37,1.12,\"Water\"\r\n\"IN\",\"\",\"A\",300,0,0,0,0,4\r\n"
          "\"P1\",\"A\",\"B\",.1,5.7,.0000375,0,0,1\r\n\"A\",0,0\r\n\"B\",0,.6\r\n");
    // A pipe between two nodes that reach nothing else: a part without a
    // fixed pressure.
    Write("SINGULAR.NET",
          "4,4,2,2,0,0,1,62.37,1.12,\"Water\"\r\n"
          "\"IN\",\"\",\"A\",60,0,0,0,0,4\r\n\"P1\",\"A\",\"B\",4,300,.0000375,0,0,1\r\n"
          "\"OUT\",\"\",\"B\",10,0,0,0,0,4\r\n\"ISLAND\",\"N1\",\"N2\",4,100,.0000375,0,0,1\r\n"
          "\"A\",0,0\r\n\"B\",0,0\r\n\"N1\",0,0\r\n\"N2\",0,0\r\n");
  }
  void TearDown() override {
    fs::current_path(home_);
    fs::remove_all(dir_);
  }
  static void Write(const std::string& name, const std::string& bytes) { std::ofstream(name, std::ios::binary) << bytes; }

  fs::path home_, dir_;
};

TEST_F(CliTest, CommandLinesGiveTheirStatusAndOutputs) {
  const std::string large = Example("LARGE.NET");
  const std::string kIsland = "kalvo: SINGULAR.NET: NO IN/OUTLET FOR NODES N1, N2\n";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string outStart;  // stdout starts with this ("" : stdout empty)
    std::string err;       // stderr exactly, or its start when ending in "..."
  };
  const Case cases[] = {
      {{"--help"}, 0, "KALVO: Liquid Piping Network Analysis\nUsage: kalvo", ""},
      {{"-h"}, 0, "KALVO: Liquid Piping Network Analysis\nUsage: kalvo", ""},
      {{"solve", "--help"}, 0, "Solve networks", ""},
      {{"--version"}, 0, "kalvo 1.0.0\n", ""},
      {{"check", "GOOD"}, 0, "MODEL COMPILED\n", ""},
      {{"check", "NOCOMP.NET"}, 1, "", "kalvo: NOCOMP.NET: NO IN/OUTLETS\n"},
      {{"solve", "GOOD"}, 0, "[ PIPING RESULTS ]\n    EName    Flowrate", ""},
      {{"solve", "GOOD.NET", "--format", "json"}, 0, "{\n  \"converged\": true,", ""},
      {{"solve", "GOOD", "-f", "csv"}, 0, "name,elevation_ft,pressure_psig", ""},
      {{"solve", "GOOD", "--format", "JSON"}, 0, "{\n  \"converged\": true,", ""},
      {{"solve", "GOOD", "--tolerance", "0.001", "--max-iterations", "50"}, 0, "[ PIPING RESULTS ]", ""},
      {{"report", "GOOD"}, 0, "                   KALVO, LIQUID PIPING NETWORK ANALYSIS\r\n", ""},
      {{"report", "GOOD", "--results", "--engineer", "ME"}, 0, "                   KALVO, LIQUID", ""},
      {{"solve", "GOOD", "-o", "out.json", "-f", "json"}, 0, "", ""},
      // Names are found whatever their case, as on the file screens; two files
      // that differ only in case are neither taken.
      {{"check", "LOWER"}, 0, "MODEL COMPILED\n", ""},
      {{"check", "good"}, 0, "MODEL COMPILED\n", ""},
      {{"check", "Dup"}, 2, "", "kalvo: Dup: cannot read data file (error 53, file not found)\n"},
      {{"check", "dup"}, 2, "", "kalvo: dup: cannot read data file (error 53, file not found)\n"},
      {{"check", "dup.net"}, 0, "MODEL COMPILED\n", ""},
      // Files missing, unreadable or damaged: status 2, nothing on stdout.
      {{"solve", "MISSING"}, 2, "", "kalvo: MISSING: cannot read data file (error 53, file not found)\n"},
      {{"report", "."}, 2, "", "kalvo: .: cannot read data file (error 53, file not found): a folder, not a file\n"},
      {{"check", "BAD"}, 2, "", "kalvo: BAD.NET: line 2, inlet/outlet count: the file ends before it\n"},
      {{"solve", "BAD", "-f", "json"}, 2, "", "kalvo: BAD.NET: line 2, inlet/outlet count: the file ends before it\n"},
      {{"solve", "GOOD", "-o", "nodir/out.txt"}, 2, "", "kalvo: nodir/out.txt: cannot write output file (error 53, file not found)\n"},
      {{"solve", "GOOD", "-o", "."}, 2, "", "kalvo: .: cannot write output file (error 53, file not found): a folder, not a file\n"},
      {{"solve", "GOOD", "-o", "/"}, 2, "", "kalvo: /: cannot write output file (error 53, file not found): a folder, not a file\n"},
      // Networks that do not compile or cannot be solved: status 1.
      {{"solve", "NOCOMP"}, 1, "", "kalvo: NOCOMP.NET: NO IN/OUTLETS\n"},
      {{"solve", "NOLIQ"}, 1, "", "kalvo: NOLIQ.NET: LIQUID DATA NOT ENTERED\n"},
      // A part without an inlet/outlet is refused, naming its nodes.
      {{"solve", "SINGULAR"}, 1, "", kIsland},
      {{"solve", "SINGULAR", "-f", "json"}, 1, "{\n  \"converged\": false,", kIsland},
      {{"check", "SINGULAR"}, 1, "NODE N1 HAS ONLY ONE ITEM\nNODE N2 HAS ONLY ONE ITEM\n", kIsland},
      {{"solve", "ARITH"}, 1, "", "kalvo: ARITH.NET: DIVISION BY ZERO AT PIPE PB: LENGTH IS 0\n"},
      {{"report", "ARITH", "--results"}, 1, "", "kalvo: ARITH.NET: DIVISION BY ZERO AT PIPE PB: LENGTH IS 0\n"},
      {{"solve", large, "--max-iterations", "2"}, 1, "",
       "kalvo: " + large + ": no convergence within 2 iterations: Maximum Flowrate Error =..."},
      // What kept the run going, never an error below the tolerance.
      {{"solve", "SETTLE", "-n", "5"}, 1, "",
       "kalvo: SETTLE.NET: no convergence within 5 iterations: Maximum Pressure Change = 3.11...",},
      // Below what the rounding of the pressures lets a flow reach: said at
      // once, not at the limit.
      {{"solve", large, "-t", "1E-12"}, 1, "",
       "kalvo: " + large + ": tolerance unreachable: one rounding unit of pressure moves the flow of PIPE ..."},
      {{"solve", large, "-n", "2", "-f", "json"}, 1, "{\n  \"converged\": false,\n  \"iterations\": 2,", "kalvo: ..."},
      // Usage errors: status 2, nothing on stdout.
      {{"--tolerance", "1"}, 2, "", "kalvo: ..."},
      {{"solve"}, 2, "", "kalvo: NET is required\nRun 'kalvo solve --help' for usage.\n"},
      {{"solve", "GOOD", "--bogus"}, 2, "", "kalvo: --bogus is not an option of solve; see 'kalvo help solve'\n"},
      {{"frobnicate", "GOOD"}, 2, "", "kalvo: ..."},
      {{"solve", "GOOD", "--format", "xml"}, 2, "", "kalvo: --format: ..."},
      {{"solve", "GOOD", "--tolerance", "-1"}, 2, "", "kalvo: --tolerance: ..."},
      {{"solve", "GOOD", "--tolerance", "nan"}, 2, "", "kalvo: --tolerance: ..."},
      {{"solve", "GOOD", "--tolerance", "x"}, 2, "", "kalvo: --tolerance: ..."},
      {{"solve", "GOOD", "--max-iterations", "0"}, 2, "",
       "kalvo: --max-iterations: must be a whole number from 1 to 2147483647, not 0\n..."},
      {{"solve", "GOOD", "-n", "-1"}, 2, "", "kalvo: --max-iterations: must be a whole number from 1 to 2147483647, not -1\n..."},
      {{"solve", "GOOD", "-n", "2147483648"}, 2, "",
       "kalvo: --max-iterations: must be a whole number from 1 to 2147483647, not 2147483648\n..."},
      {{"solve", "GOOD", "-n", "2.5"}, 2, "", "kalvo: --max-iterations: must be a whole number from 1 to 2147483647, not 2.5\n..."},
      {{"solve", "GOOD", "-n", "2147483647"}, 0, "[ PIPING RESULTS ]", ""},
      // Units and tables.
      {{"solve", "GOOD"}, 0, "[ PIPING RESULTS ]\n    EName    Flowrate    UpNode  Pressure    DnNode  Pressure    DeltaP\n"
                             "             gpm                 psig                psig        psi\n    ---", ""},
      {{"solve", "GOOD", "--units", "SI"}, 0, "[ PIPING RESULTS ]\n    EName    Flowrate    UpNode  Pressure    DnNode  Pressure    DeltaP\n"
                                             "             m3/h                kPa                 kPa         kPa\n    ---", ""},
      {{"solve", "GOOD", "-f", "csv", "--units", "si"}, 0, "name,elevation_m,pressure_kpa,net_flow_m3h", ""},
      {{"solve", "GOOD", "-f", "csv", "--table", "nodes"}, 0, "name,elevation_ft,pressure_psig,net_flow_gpm", ""},
      {{"solve", "GOOD", "-f", "csv", "--table", "equipment"}, 0, "name,type,up_node,down_node,flow_gpm,", ""},
      {{"solve", "GOOD", "--units", "metric"}, 2, "", "kalvo: --units: ..."},
      {{"solve", "GOOD", "-f", "csv", "--table", "pipes"}, 2, "", "kalvo: --table: ..."},
      {{"solve", "GOOD", "--table", "nodes"}, 2, "", "kalvo: --table needs --format csv\n"},
      {{"solve", "GOOD", "-f", "json", "--table", "nodes"}, 2, "", "kalvo: --table needs --format csv\n"},
      {{"check", "GOOD", "--results"}, 2, "", "kalvo: --results is not an option of check; see 'kalvo help check'\n"},
  };
  for (const Case& c : cases) {
    std::string label = "kalvo";
    for (const std::string& a : c.args) label += " " + a;
    const RunResult r = RunKalvo(c.args);
    EXPECT_EQ(r.status, c.status) << label << "\n" << r.err;
    if (c.outStart.empty()) {
      EXPECT_EQ(r.out, "") << label;
    } else {
      EXPECT_EQ(r.out.substr(0, c.outStart.size()), c.outStart) << label;
    }
    if (c.err.size() >= 3 && c.err.ends_with("...")) {
      const std::string start = c.err.substr(0, c.err.size() - 3);
      EXPECT_EQ(r.err.substr(0, start.size()), start) << label << "\n" << r.err;
    } else {
      EXPECT_EQ(r.err, c.err) << label;
    }
  }
  // The file named by --output holds what stdout would have.
  EXPECT_EQ(ReadFile("out.json"), RunKalvo({"solve", "GOOD", "-f", "json"}).out);
  // Nothing else was written beside the fixtures.
  for (const auto& e : fs::directory_iterator(".")) {
    const std::string ext = e.path().extension().string();
    EXPECT_TRUE(ext == ".NET" || ext == ".net" || e.path().filename() == "out.json") << e.path();
  }
}

// The command line as a Unix tool: standard input and output as "-",
// words that are no command, several data files, --quiet and --verbose, and
// tolerances that could never be met.
TEST_F(CliTest, UnixToolCommandLines) {
  const std::string good = TwoPipes();
  const std::string bad = "3,2\r\n";
  const std::string kIsland = "kalvo: SINGULAR.NET: NO IN/OUTLET FOR NODES N1, N2\n";
  const std::string kNotAbove0 = "must be a number above 0, not ";
  ASSERT_EQ(::mkfifo("fifo", 0600), 0);
  Write("NET.json", " {\"nodes\": []}\n");
  Write("NET.inp", "[TITLE]\n[JUNCTIONS]\n");
  struct Case {
    std::vector<std::string> args;
    const std::string* input;  // through a pipe; nullptr: /dev/null
    int status;
    std::string out;  // stdout exactly, or its start when ending in "..."
    std::string err;  // the same for stderr
  };
  const Case cases[] = {
      // Standard input read whole from a pipe; "-o -" is standard output.
      {{"check", "-"}, &good, 0, "MODEL COMPILED\n", ""},
      {{"solve", "-"}, &good, 0, "[ PIPING RESULTS ]\n...", ""},
      {{"solve", "-", "-f", "json"}, &good, 0, "{\n  \"converged\": true,...", ""},
      {{"draw", "-"}, &good, 0, "<?xml...", ""},
      {{"export", "-", "--to", "inp"}, &good, 0, "[TITLE]\n...", ""},
      {{"report", "-", "-o", "-"}, &good, 0, "                   KALVO, LIQUID...", ""},
      {{"solve", "GOOD", "-o", "-"}, nullptr, 0, "[ PIPING RESULTS ]\n...", ""},
      {{"check", "/dev/stdin"}, &good, 0, "MODEL COMPILED\n", ""},
      // A FIFO nobody writes to is empty, not a wait without end.
      {{"check", "fifo"}, nullptr, 2, "", "kalvo: fifo: line 1, equipment count: the file ends before it\n"},
      {{"check", "-"}, &bad, 2, "", "kalvo: standard input: line 2, inlet/outlet count: the file ends before it\n"},
      {{"check", "-"}, nullptr, 2, "", "kalvo: standard input: line 1, equipment count: the file ends before it\n"},
      {{"check", "-", "GOOD", "-"}, &good, 2, "", "kalvo: standard input (-) can be read only once\n"},
      // help, -V, and words that are no command: one line, status 2.
      {{"help"}, nullptr, 0, "KALVO: Liquid Piping Network Analysis\nUsage: kalvo...", ""},
      {{"help", "check"}, nullptr, 0, "Load and compile networks...", ""},
      {{"-V"}, nullptr, 0, "kalvo 1.0.0\n", ""},
      {{"slove", "GOOD"}, nullptr, 2, "", "kalvo: 'slove' is not a command; did you mean 'solve'?\n"},
      {{"slove"}, nullptr, 2, "", "kalvo: 'slove' is not a command; did you mean 'solve'?\n"},
      {{"help", "Chek"}, nullptr, 2, "", "kalvo: 'Chek' is not a command; did you mean 'check'?\n"},
      {{"help", "chek"}, nullptr, 2, "", "kalvo: 'chek' is not a command; did you mean 'check'?\n"},
      {{"frob"}, nullptr, 2, "", "kalvo: 'frob' is not a command or a data file; see 'kalvo --help'\n"},
      {{"MISSING.NET"}, nullptr, 2, "", "kalvo: 'MISSING.NET' is not a command or a data file; see 'kalvo --help'\n"},
      // Help asked on a word that is no command names the commands it has.
      {{"help", "frob"}, nullptr, 2, "", "kalvo: 'frob' is not a command; there is help on check, solve, report, draw, "
                                        "export or help\n"},
      {{"frob", "--help"}, nullptr, 2, "", "kalvo: 'frob' is not a command; there is help on check, solve, report, draw, "
                                          "export or help\n"},
      {{"GOOD", "-x"}, nullptr, 2, "", "kalvo: 'GOOD' is a data file, not a command: give it alone to open it, "
                                      "or after a command (kalvo solve GOOD)\n"},
      // Only the commands read a JSON network or an INP file.
      {{"NET.json"}, nullptr, 2, "", "kalvo: 'NET.json' is a JSON network, which the screens do not open; give it "
                                     "after a command (kalvo solve NET.json)\n"},
      {{"NET.inp"}, nullptr, 2, "", "kalvo: 'NET.inp' is an EPANET input file, which the screens do not open; give it "
                                    "after a command (kalvo solve NET.inp)\n"},
      {{"--verbose"}, nullptr, 2, "", "kalvo: --verbose needs a command\n"},
      {{"-q"}, nullptr, 2, "", "kalvo: -q needs a command\n"},
      {{"--tolerance", "1"}, nullptr, 2, "", "kalvo: --tolerance needs a command\n"},
      {{"--tolerance", "1", "solve", "GOOD"}, nullptr, 2, "", "kalvo: --tolerance goes after the command's name\n"},
      // An option the command does not have is named with the command's closest one.
      {{"draw", "GOOD", "--unit", "si"}, nullptr, 2, "", "kalvo: --unit is not an option of draw; did you mean --units?\n"},
      {{"report", "GOOD", "-f", "json"}, nullptr, 2, "", "kalvo: -f is not an option of report; see 'kalvo help report'\n"},
      {{"check", "--frob=3", "GOOD"}, nullptr, 2, "", "kalvo: --frob=3 is not an option of check; see 'kalvo help check'\n"},
      {{"--tolerence", "1", "solve", "GOOD"}, nullptr, 2, "", "kalvo: --tolerence is not an option; did you mean --tolerance?\n"},
      {{"--bogus"}, nullptr, 2, "", "kalvo: --bogus is not an option; see 'kalvo --help'\n"},
      // Several files: text headed by the file names, the worst status.
      {{"check", "GOOD", "SINGULAR"}, nullptr, 1,
       "==> GOOD.NET <==\nMODEL COMPILED\n\n==> SINGULAR.NET <==\nNODE N1 HAS ONLY ONE ITEM\n"
       "NODE N2 HAS ONLY ONE ITEM\n", kIsland},
      {{"check", "GOOD", "NOCOMP"}, nullptr, 1, "==> GOOD.NET <==\nMODEL COMPILED\n", "kalvo: NOCOMP.NET: NO IN/OUTLETS\n"},
      // Each file gets the start of a solve: compiled is not yet solvable.
      {{"check", "NOLIQ", "GOOD", "ARITH"}, nullptr, 1,
       "==> NOLIQ.NET <==\nMODEL COMPILED\n\n==> GOOD.NET <==\nMODEL COMPILED\n\n==> ARITH.NET <==\nMODEL COMPILED\n",
       "kalvo: NOLIQ.NET: LIQUID DATA NOT ENTERED\nkalvo: ARITH.NET: DIVISION BY ZERO AT PIPE PB: LENGTH IS 0\n"},
      {{"check", "MISSING", "NOCOMP", "-"}, &good, 2, "==> standard input <==\nMODEL COMPILED\n",
       "kalvo: MISSING: cannot read data file (error 53, file not found)\nkalvo: NOCOMP.NET: NO IN/OUTLETS\n"},
      {{"solve", "NOLIQ", "GOOD"}, nullptr, 1, "==> GOOD.NET <==\n[ PIPING RESULTS ]\n...",
       "kalvo: NOLIQ.NET: LIQUID DATA NOT ENTERED\n"},
      {{"solve", "GOOD", "NOLIQ", "-f", "json"}, nullptr, 1, "{\"file\":\"GOOD.NET\",\"converged\":true,...",
       "kalvo: NOLIQ.NET: LIQUID DATA NOT ENTERED\n"},
      {{"solve", "GOOD", "GOOD", "-f", "csv"}, nullptr, 2, "", "kalvo: --format csv takes one data file\n"},
      {{"solve", "GOOD", "NOLIQ", "-o", "GOOD.NET"}, nullptr, 2, "",
       "kalvo: GOOD.NET: cannot write output file over the data file it is made from\n"},
      {{"solve", "NOLIQ", "GOOD", "-o", "./GOOD.NET"}, nullptr, 2, "",
       "kalvo: ./GOOD.NET: cannot write output file over the data file it is made from\n"},
      // --quiet leaves the errors only; --verbose adds the iterations.
      {{"solve", "SINGULAR"}, nullptr, 1, "", kIsland},
      {{"solve", "SINGULAR", "--quiet"}, nullptr, 1, "", kIsland},
      {{"-q", "draw", "SINGULAR"}, nullptr, 1, "<?xml...", kIsland},
      {{"solve", "GOOD", "-q"}, nullptr, 0, "[ PIPING RESULTS ]\n...", ""},
      {{"solve", "GOOD", "-v"}, nullptr, 0, "[ PIPING RESULTS ]\n...",
       "kalvo: GOOD.NET: iteration 1: flow error ... gpm at node ..."},
      {{"--verbose", "report", "-", "-r"}, &good, 0, "                   KALVO...",
       "kalvo: standard input: iteration 1: flow error ..."},
      {{"solve", "GOOD", "-q", "-v"}, nullptr, 2, "", "kalvo: --quiet and --verbose exclude each other\n"},
      // Tolerances of 0 or less could never be met: refused at once.
      {{"solve", "GOOD", "-t", "0"}, nullptr, 2, "",
       "kalvo: --tolerance: " + kNotAbove0 + "0\nRun 'kalvo solve --help' for usage.\n"},
      {{"solve", "GOOD", "--tolerance=-0"}, nullptr, 2, "", "kalvo: --tolerance: " + kNotAbove0 + "-0\n..."},
      {{"report", "GOOD", "-r", "-t", "-1"}, nullptr, 2, "", "kalvo: --tolerance: " + kNotAbove0 + "-1\n..."},
      {{"draw", "GOOD", "-s", "-t", "1e999"}, nullptr, 2, "", "kalvo: --tolerance: " + kNotAbove0 + "1e999\n..."},
      {{"solve", "GOOD", "--pressure-tolerance", "0"}, nullptr, 2, "",
       "kalvo: --pressure-tolerance: " + kNotAbove0 + "0\nRun 'kalvo solve --help' for usage.\n"},
      {{"export", "GOOD", "--to", "inp", "--pressure-tolerance", "-0.001"}, nullptr, 2, "",
       "kalvo: --pressure-tolerance: " + kNotAbove0 + "-0.001\n..."},
      {{"solve", "GOOD", "-t", "1e-300", "--pressure-tolerance", "1e-9"}, nullptr, 0, "[ PIPING RESULTS ]...", ""},
  };
  auto matches = [](const std::string& got, const std::string& want) {
    if (want.ends_with("...")) {
      // Pieces between "..." in order.
      std::size_t at = 0, from = 0;
      while (from < want.size()) {
        const std::size_t dots = want.find("...", from);
        const std::string piece = want.substr(from, dots - from);
        const std::size_t found = from == 0 ? (got.starts_with(piece) ? 0 : std::string::npos) : got.find(piece, at);
        if (found == std::string::npos) return false;
        at = found + piece.size();
        from = dots + 3;
      }
      return true;
    }
    return got == want;
  };
  for (const Case& c : cases) {
    std::string label = "kalvo";
    for (const std::string& a : c.args) label += " " + a;
    const RunResult r = RunKalvo(c.args, nullptr, c.input);
    EXPECT_EQ(r.status, c.status) << label << "\n" << r.err;
    EXPECT_TRUE(matches(r.out, c.out)) << label << "\nstdout: " << r.out.substr(0, 400);
    EXPECT_TRUE(matches(r.err, c.err)) << label << "\nstderr: " << r.err;
  }

  // One file keeps its output byte for byte, also from a pipe.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"solve", "GOOD"}, {"solve", "GOOD", "-f", "json"},
                                               {"solve", "GOOD", "-f", "csv"}, {"check", "SINGULAR"}}) {
    const RunResult file = RunKalvo(args);
    std::vector<std::string> piped = args;
    piped[1] = "-";
    const std::string bytes = ReadFile(args[1] + ".NET");
    EXPECT_EQ(RunKalvo(piped, nullptr, &bytes).out, file.out) << args[0] << " " << args[1];
  }

  // JSON Lines: one object a line, "file" first, the rest as one file gives.
  const RunResult lines = RunKalvo({"solve", "GOOD", "SINGULAR", "-", "-f", "json"}, nullptr, &good);
  EXPECT_EQ(lines.status, 1);
  std::vector<std::string> docs;
  for (std::size_t at = 0, end; (end = lines.out.find('\n', at)) != std::string::npos; at = end + 1) {
    docs.push_back(lines.out.substr(at, end - at));
  }
  ASSERT_EQ(docs.size(), 3u) << lines.out;
  const char* files[] = {"GOOD.NET", "SINGULAR.NET", "-"};
  for (std::size_t i = 0; i < docs.size(); ++i) {
    EXPECT_TRUE(docs[i].starts_with(std::string("{\"file\":\"") + files[i] + "\",")) << docs[i];
    Json j = Json::parse(docs[i]);
    j.erase("file");
    const std::string one = i == 1 ? "SINGULAR" : "GOOD";
    EXPECT_EQ(j, Json::parse(RunKalvo({"solve", one, "-f", "json"}).out)) << files[i];
  }

  // --verbose: one line per iteration, numbered from 1, with the changes the
  // stopping test reads: the last line's are within the tolerances.
  const std::string large = Example("LARGE.NET");
  const RunResult verbose = RunKalvo({"solve", large, "-v", "-f", "json"});
  const int iterations = Json::parse(verbose.out)["iterations"];
  std::vector<std::string> progress;
  for (std::size_t at = 0, end; (end = verbose.err.find('\n', at)) != std::string::npos; at = end + 1) {
    progress.push_back(verbose.err.substr(at, end - at));
  }
  ASSERT_EQ(progress.size(), static_cast<std::size_t>(iterations)) << verbose.err;
  for (int i = 0; i < iterations; ++i) {
    const std::string head = "kalvo: " + large + ": iteration " + std::to_string(i + 1) + ": flow error ";
    EXPECT_TRUE(progress[i].starts_with(head)) << progress[i];
    EXPECT_NE(progress[i].find(" gpm at node "), std::string::npos) << progress[i];
    EXPECT_TRUE(progress[i].ends_with(" psi")) << progress[i];
  }
  const std::string last = progress.back();
  const std::size_t flowAt = last.find(", flow change ") + 14, pressAt = last.find(", pressure change ") + 18;
  EXPECT_LE(std::stod(last.substr(flowAt)), 0.1) << last;  // the default tolerances
  EXPECT_LE(std::stod(last.substr(pressAt)), 0.001) << last;
}

// Bad data against check and solve: what the compiler refuses by name and
// field, what only the start of a solve finds (check reports it too), and
// each kind of damage by line, record, field and text.
TEST_F(CliTest, BadDataIsRefusedByNameWithTheSameMessageInCheckAndSolve) {
  const std::string good = TwoPipes();
  auto with = [&](const std::string& from, const std::string& to) {
    std::string bytes = good;
    const std::size_t at = bytes.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) bytes.replace(at, from.size(), to);
    return bytes;
  };
  struct Case {
    const char* label;
    std::string bytes;
    int status;
    std::string message;  // after "kalvo: X.NET: "
  };
  const Case cases[] = {
      // Refused at compile.
      {"duplicate item", with("\"PB\"", "\"PA\""), 1, "TWO ITEMS NAMED PA"},
      {"duplicate node record", with("\r\n\"B\",0,0", "\r\n\"A\",0,0"), 1, "TWO NODE RECORDS FOR A"},
      {"diameter 0", with("\"PB\",\"N\",\"B\",4", "\"PB\",\"N\",\"B\",0"), 1, "PIPE PB DIAMETER IS 0"},
      {"diameter negative", with("\"PB\",\"N\",\"B\",4", "\"PB\",\"N\",\"B\",-4"), 1, "PIPE PB DIAMETER IS NEGATIVE"},
      {"length negative", with("\"B\",4,100", "\"B\",4,-100"), 1, "PIPE PB LENGTH IS NEGATIVE"},
      {"roughness negative", with("\"B\",4,100,.0000375", "\"B\",4,100,-.0000375"), 1,
       "PIPE PB ROUGHNESS IS NEGATIVE"},
      {"density 0", with("62.37", "0"), 1, "LIQUID DENSITY IS 0"},
      {"viscosity negative", with("1.12", "-1.12"), 1, "LIQUID VISCOSITY IS NEGATIVE"},
      {"valve Cv negative", with("\"PB\",\"N\",\"B\",4,100,.0000375,0,0,1", "\"PB\",\"N\",\"B\",-25,0,0,0,0,2")
                                .replace(0, 11, "4,3,2,1,0,1"),
       1, "VALVE PB CV IS NEGATIVE"},
      {"pump rated flow negative",
       with("\"PB\",\"N\",\"B\",4,100,.0000375,0,0,1", "\"PB\",\"N\",\"B\",100,95,80,55,-200,3").replace(0, 11, "4,3,2,1,1,0"),
       1, "PUMP PB RATED FLOW IS NEGATIVE"},
      // Found by the start of the solve.
      {"node record renamed", with("\"N\",0,0", "\"J6\",0,0"), 1, "NO DATA FOR NODE N"},
      {"pipe to an undefined node", with("\"PB\",\"N\",\"B\"", "\"PB\",\"N\",\"X\""), 1,
       "INSUFFICIENT NODE DATA FOR NODE X"},
      {"liquid not entered", TwoPipes("100", "0"), 1, "LIQUID DATA NOT ENTERED"},
      {"length 0", TwoPipes("0"), 1, "DIVISION BY ZERO AT PIPE PB: LENGTH IS 0"},
      // Damage.
      {"not a number", TwoPipes("12OO"), 2, "line 4, item PB, length: \"12OO\" is not a number"},
      {"too large", TwoPipes("1E999"), 2, "line 4, item PB, length: \"1E999\" is too large"},
      {"type out of range", with(",0,0,4\r\n", ",0,0,40000\r\n"), 2,
       "line 2, item IN, type: \"40000\" is outside -32768 to 32767"},
      {"count out of range", with("4,3,", "-4,3,"), 2, "line 1, equipment count: \"-4\" is below 0"},
      {"text after a quote", with("\"N\",0,0", "\"N\"x,0,0"), 2,
       "line 7, node record 2, name: text after the closing quote"},
      {"ends early", good.substr(0, good.find("\"OUT\"")), 2, "line 5, item record 4, name: the file ends before it"},
      {"ends in a quote", good.substr(0, good.find("\"OUT\"") + 3), 2,
       "line 5, item record 4, name: the file ends inside a quoted text"},
      {"item too long", with("\"Water\"", std::string(300, 'W')), 2,
       "line 1, liquid, name: the item is longer than 255 characters"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Write("X.NET", c.bytes);
    const std::string expected = "kalvo: X.NET: " + c.message + "\n";
    for (const char* command : {"check", "solve"}) {
      const RunResult r = RunKalvo({command, "X"});
      EXPECT_EQ(r.status, c.status) << command;
      // A network found unsolvable after compiling has "MODEL COMPILED" from
      // check on stdout, and warnings before the refusal on stderr.
      EXPECT_TRUE(r.err.ends_with(expected)) << command << "\n" << r.err;
      if (std::string_view(command) == "solve") {
        EXPECT_EQ(r.out, "");
      }
    }
  }
}

// A 0.1 in pipe: the flow converges long before the pressure at its end.
// The pressure tolerance holds it; with a generous one it is far off.
TEST_F(CliTest, PressureToleranceKeepsTheRunGoingUntilThePressuresSettle) {
  Write("SMALL.NET",
        "2,2,1,1,0,0,1,62.37,1.12,\"Water\"\r\n\"IN\",\"\",\"A\",300,0,0,0,0,4\r\n"
        "\"P1\",\"A\",\"B\",.1,5.7,.0000375,0,0,1\r\n\"A\",0,0\r\n\"B\",0,.6\r\n");
  auto pressureAtB = [](const RunResult& r) -> double {
    const Json j = Json::parse(r.out);
    for (const Json& n : j["nodes"]) {
      if (n["name"] == "B") return n["pressure_psig"].get<double>();
    }
    return NAN;
  };
  const RunResult exact = RunKalvo({"solve", "SMALL", "-f", "json", "-t", "1e-9", "--pressure-tolerance", "1e-9"});
  ASSERT_EQ(exact.status, 0) << exact.err;
  const double settled = pressureAtB(exact);
  for (const char* tolerance : {"0.1", "0.01", "0.001"}) {
    const RunResult r = RunKalvo({"solve", "SMALL", "-f", "json", "-t", tolerance, "-q"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NEAR(pressureAtB(r), settled, 0.01) << tolerance;
  }
  const RunResult loose = RunKalvo({"solve", "SMALL", "-f", "json", "--pressure-tolerance", "1e9", "-q"});
  EXPECT_GT(std::fabs(pressureAtB(loose) - settled), 1) << "the flow tolerance alone";
  EXPECT_EQ(RunKalvo({"solve", "SMALL", "--pressure-tolerance", "-1"}).status, 2);
}

// One network for each kind of warning: on stderr, in the JSON, status 0;
// --quiet silences stderr only.
TEST_F(CliTest, WarningsAfterASolve) {
  struct Case {
    const char* label;
    std::string bytes;
    const char* kind;
    const char* name;
    std::string text;
  } cases[] = {
      {"pressure below 0 psia",
       "2,2,1,1,0,0,1,62.37,1.12,\"Water\"\r\n\"IN\",\"\",\"A\",0,0,0,0,0,4\r\n"
       "\"P1\",\"A\",\"B\",4,100,.0000375,0,0,1\r\n\"A\",0,0\r\n\"B\",100,0\r\n",
       "low_pressure", "B", "node B is at -"},
      {"pump backwards",
       "4,3,2,1,1,0,1,62.37,1.12,\"Water\"\r\n\"IN\",\"\",\"A\",10,0,0,0,0,4\r\n"
       "\"PU\",\"A\",\"N\",20,19,16,11,100,3\r\n\"PB\",\"N\",\"B\",4,100,.0000375,0,0,1\r\n"
       "\"OUT\",\"\",\"B\",200,0,0,0,0,4\r\n\"A\",0,0\r\n\"N\",0,0\r\n\"B\",0,0\r\n",
       "pump_reverse", "PU", "pump PU runs backwards"},
      {"pump beyond its curve",
       "4,3,2,1,1,0,1,62.37,1.12,\"Water\"\r\n\"IN\",\"\",\"A\",100,0,0,0,0,4\r\n"
       "\"PU\",\"A\",\"N\",20,19,16,11,10,3\r\n\"PB\",\"N\",\"B\",8,10,.0000375,0,0,1\r\n"
       "\"OUT\",\"\",\"B\",0,0,0,0,0,4\r\n\"A\",0,0\r\n\"N\",0,0\r\n\"B\",0,0\r\n",
       "pump_range", "PU", "pump PU runs at"},
      {"pipe in its low-flow range",
       "2,2,1,1,0,0,1,62.37,1.12,\"Water\"\r\n\"IN\",\"\",\"A\",50,0,0,0,0,4\r\n"
       "\"P1\",\"A\",\"B\",4,100,.0000375,0,0,1\r\n\"A\",0,0\r\n\"B\",0,1\r\n",
       "pipe_low_flow", "P1", "pipe P1 carries"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Write("W.NET", c.bytes);
    const RunResult r = RunKalvo({"solve", "W", "-f", "json"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string start = "kalvo: W.NET: warning: " + c.text;
    EXPECT_NE(r.err.find(start), std::string::npos) << r.err;
    const Json j = Json::parse(r.out);
    bool found = false;
    for (const Json& w : j["warnings"]) {
      if (w["kind"] != c.kind) continue;
      found = true;
      EXPECT_EQ(w[w.contains("node") ? "node" : "item"], c.name);
      EXPECT_EQ(std::string(w["text"]).substr(0, c.text.size()), c.text);
    }
    EXPECT_TRUE(found) << r.out;
    const RunResult quiet = RunKalvo({"solve", "W", "-f", "json", "--quiet"});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(quiet.out, r.out);
  }
  // A network without any: an empty array.
  const RunResult good = RunKalvo({"solve", "GOOD", "-f", "json"});
  EXPECT_EQ(good.err, "");
  EXPECT_TRUE(Json::parse(good.out)["warnings"].empty());
}

// D3 is stored as roughness in feet per inch of diameter: the formats give
// the absolute roughness and the true ratio, the data listing the ratio.
TEST_F(CliTest, RoughnessReadsAsWhatItIs) {
  Write("R.NET",
        "2,2,1,1,0,0,1,62.37,1.12,\"Water\"\r\n\"IN\",\"\",\"A\",50,0,0,0,0,4\r\n"
        "\"P1\",\"A\",\"B\",6,100,.000025,0,0,1\r\n\"A\",0,0\r\n\"B\",0,100\r\n");
  const Json j = Json::parse(RunKalvo({"solve", "R", "-f", "json", "-q"}).out);
  Json pipe;
  for (const Json& e : j["equipment"]) {
    if (e["name"] == "P1") pipe = e;
  }
  ASSERT_FALSE(pipe.is_null());
  EXPECT_DOUBLE_EQ(pipe["roughness_ft"].get<double>(), 0.00015);
  EXPECT_DOUBLE_EQ(pipe["relative_roughness"].get<double>(), 0.0003);
  const std::string csv = RunKalvo({"solve", "R", "-f", "csv", "-q"}).out;
  const std::string header = csv.substr(csv.find("\r\n\r\n") + 4);
  EXPECT_NE(header.find("diameter_in,length_ft,roughness_ft,relative_roughness,cv,"), std::string::npos);
  EXPECT_NE(csv.find("P1,pipe,A,B,"), std::string::npos);
  EXPECT_NE(csv.find(",6,100,0.00015000000000000001,0.00030000000000000003,,"), std::string::npos) << csv;
  const std::string listing = RunKalvo({"report", "R"}).out;
  EXPECT_NE(listing.find("6         100         .0003"), std::string::npos) << listing;
  // The data file keeps D3 as stored.
  EXPECT_NE(ReadFile("R.NET").find(".000025"), std::string::npos);
}

// Where -o points at something other than a new or ordinary file, and
// standard output that cannot be written.
TEST_F(CliTest, OutputFilesThatAreNoPlainFile) {
  const std::string good = ReadFile("GOOD.NET");
  // The data file itself, under its own name, another spelling or a link:
  // refused before anything is written.
  fs::create_symlink("GOOD.NET", "ALIAS.NET");
  for (const char* name : {"GOOD.NET", "./GOOD.NET", "ALIAS.NET"}) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"solve", "GOOD", "-o", name}, {"report", "GOOD", "-o", name},
          {"draw", "GOOD", "-o", name}, {"export", "GOOD", "--to", "inp", "-o", name}}) {
      const RunResult r = RunKalvo(args);
      EXPECT_EQ(r.status, 2) << args[0] << " -o " << name;
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, std::string("kalvo: ") + name + ": cannot write output file over the data file it is made from\n");
    }
  }
  EXPECT_EQ(ReadFile("GOOD.NET"), good);
  EXPECT_TRUE(fs::is_symlink("ALIAS.NET"));

  // A link to another file keeps pointing at it; that file is replaced.
  Write("real.json", "old");
  fs::create_symlink("real.json", "link.json");
  ASSERT_EQ(RunKalvo({"solve", "GOOD", "-f", "json", "-o", "link.json"}).status, 0);
  EXPECT_TRUE(fs::is_symlink("link.json"));
  EXPECT_EQ(ReadFile("real.json"), RunKalvo({"solve", "GOOD", "-f", "json"}).out);

  // A pipe is written as it stands, not replaced by a file.
  ASSERT_EQ(::mkfifo("pipe", 0600), 0);
  std::string piped;
  std::thread reader([&] { piped = ReadFile("pipe"); });
  const RunResult toPipe = RunKalvo({"solve", "GOOD", "-o", "pipe"});
  reader.join();
  EXPECT_EQ(toPipe.status, 0) << toPipe.err;
  EXPECT_EQ(piped, RunKalvo({"solve", "GOOD"}).out);
  EXPECT_TRUE(fs::is_fifo("pipe"));

  // A full device: status 2 and why, for -o and for standard output. A copy
  // of /dev/full where we may make one, so that a fault here cannot replace
  // the system's own.
  const std::string full = ::mknod("full", S_IFCHR | 0666, makedev(1, 7)) == 0 ? "full" : "/dev/full";
  const RunResult fullFile = RunKalvo({"solve", "GOOD", "-o", full});
  EXPECT_EQ(fullFile.status, 2);
  EXPECT_EQ(fullFile.err, "kalvo: " + full + ": cannot write output file (error 61, disk full)\n");
  EXPECT_TRUE(fs::is_character_file(full));
  const RunResult fullOut = RunKalvo({"solve", "GOOD"}, full.c_str());
  EXPECT_EQ(fullOut.status, 2);
  EXPECT_EQ(fullOut.err, "kalvo: cannot write standard output\n");
}

// ---- draw and export -----------------------------------------------------

// Each command line with its status, the start of its stdout and stderr, and
// whether the file named by -o was written.
TEST_F(CliTest, DrawAndExportWriteOnlyWhatTheyCanStandBy) {
  const std::string large = Example("LARGE.NET");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string outStart;  // "" : stdout empty
    std::string errStart;  // "" : stderr empty
    bool fileWritten;      // out.svg or out.inp
  };
  const Case cases[] = {
      {{"draw", "GOOD"}, 0, "<?xml", "", false},
      {{"draw", "GOOD", "--solve", "-o", "out.svg"}, 0, "", "", true},
      {{"export", "GOOD", "--to", "inp"}, 0, "[TITLE]\n", "", false},
      {{"export", "GOOD", "--to", "inp", "--solve", "-o", "out.inp"}, 0, "", "", true},
      // A network that does not compile is drawn with its messages, status 1.
      {{"draw", "NOCOMP", "-o", "out.svg"}, 1, "", "kalvo: NOCOMP.NET: NO IN/OUTLETS\n", true},
      // Networks that do not compile, solve or export: status 1, no file.
      {{"export", "NOCOMP", "--to", "inp", "-o", "out.inp"}, 1, "", "kalvo: NOCOMP.NET: NO IN/OUTLETS\n", false},
      {{"draw", "NOLIQ", "--solve", "-o", "out.svg"}, 1, "", "kalvo: NOLIQ.NET: LIQUID DATA NOT ENTERED\n", false},
      // A refused compilation draws the network as entered, as above.
      {{"draw", "SINGULAR", "--solve", "-o", "out.svg"}, 1, "", "kalvo: SINGULAR.NET: NODE N1", true},
      {{"draw", "ARITH", "--solve"}, 1, "", "kalvo: ARITH.NET: DIVISION BY ZERO AT PIPE PB", false},
      {{"export", "ARITH", "--to", "inp", "-o", "out.inp"}, 1, "",
       "kalvo: ARITH.NET: cannot export: pipe length is not above 0 at PB\n", false},
      {{"export", large, "--to", "inp", "--solve", "-n", "2", "-o", "out.inp"}, 1, "",
       "kalvo: " + large + ": no convergence within 2 iterations", false},
      // A run cut short is drawn all the same, and says so.
      {{"draw", large, "--solve", "-n", "2", "-o", "out.svg"}, 1, "",
       "kalvo: " + large + ": no convergence within 2 iterations", true},
      // Files missing or damaged, bad arguments: status 2, nothing on stdout.
      {{"draw", "BAD", "-o", "out.svg"}, 2, "", "kalvo: BAD.NET: line 2, inlet/outlet count:", false},
      {{"export", "BAD", "--to", "inp"}, 2, "", "kalvo: BAD.NET: line 2, inlet/outlet count:", false},
      {{"draw", "MISSING"}, 2, "", "kalvo: MISSING: cannot read data file (error 53", false},
      {{"draw", "GOOD", "-o", "nodir/out.svg"}, 2, "", "kalvo: nodir/out.svg: cannot write output file", false},
      {{"export", "GOOD"}, 2, "", "kalvo: --to is required", false},
      {{"export", "GOOD", "--to", "csv"}, 2, "", "kalvo: --to: ", false},
      {{"draw", "GOOD", "--format", "png"}, 2, "", "kalvo: --format: png not in {svg,pdf,html}", false},
      {{"draw", "GOOD", "--page", "b5"}, 2, "", "kalvo: --page: b5 not in {letter,a4,a3,fit}", false},
      // Words in any case; PDF under an SVG drawing's name is refused.
      {{"draw", "GOOD", "--page", "A4", "--format", "PDF", "-o", "out.svg"}, 2, "",
       "kalvo: refusing to write PDF to out.svg, an SVG drawing's name; use a name that ends in .pdf\n", false},
      {{"draw", "GOOD", "--solve", "--units", "SI", "-o", "out.svg"}, 0, "", "", true},
      {{"draw", "GOOD", "--units", "metric", "-o", "out.svg"}, 2, "", "kalvo: --units: metric not in {us,si}", false},
  };
  for (const Case& c : cases) {
    std::string label = "kalvo";
    for (const std::string& a : c.args) label += " " + a;
    fs::remove("out.svg");
    fs::remove("out.inp");
    const RunResult r = RunKalvo(c.args);
    EXPECT_EQ(r.status, c.status) << label << "\n" << r.err;
    EXPECT_EQ(r.out.substr(0, c.outStart.size()), c.outStart) << label;
    if (c.outStart.empty()) {
      EXPECT_EQ(r.out, "") << label;
    }
    EXPECT_EQ(r.err.substr(0, c.errStart.size()), c.errStart) << label << "\n" << r.err;
    if (c.errStart.empty()) {
      EXPECT_EQ(r.err, "") << label;
    }
    EXPECT_EQ(fs::exists("out.svg") || fs::exists("out.inp"), c.fileWritten) << label;
  }
  // The drawing of the cut run: its title says it.
  RunKalvo({"draw", large, "--solve", "-n", "2", "-o", "out.svg"});
  EXPECT_NE(ReadFile("out.svg").find("NOT CONVERGED"), std::string::npos);
  // In SI the same drawing names SI units only.
  RunKalvo({"draw", "GOOD", "--solve", "--units", "si", "-o", "out.svg"});
  const std::string si = ReadFile("out.svg");
  EXPECT_NE(si.find(" m3/h</text>"), std::string::npos);
  EXPECT_NE(si.find(" kPa</text>"), std::string::npos);
  EXPECT_EQ(si.find("gpm"), std::string::npos);
}

// Names are code page 437 bytes; JSON, CSV and SVG carry them as UTF-8, the
// INP file (ASCII IDs only) as a substitute it lists.
TEST_F(CliTest, CodePage437NamesReachTheUtf8FormatsAsTheirGlyphs) {
  // 0x82 is e acute, 0xE1 the sharp s.
  std::string net = TwoPipes();
  for (std::size_t at; (at = net.find("\"N\"")) != std::string::npos;) net.replace(at, 3, "\"Caf\x82\"");
  net.replace(net.find("\"PB\""), 4, "\"Stra\xE1" "e\"");
  Write("NAMES.NET", net);

  const Json j = Json::parse(RunKalvo({"solve", "NAMES", "-f", "json"}).out);
  std::vector<std::string> nodes;
  for (const Json& n : j["nodes"]) nodes.push_back(n["name"]);
  EXPECT_EQ(std::count(nodes.begin(), nodes.end(), "Caf\u00e9"), 1) << j.dump();
  const auto pipe = std::find_if(j["equipment"].begin(), j["equipment"].end(),
                                 [](const Json& e) { return e["name"] == "Stra\u00dfe"; });
  ASSERT_NE(pipe, j["equipment"].end()) << j.dump();
  EXPECT_EQ((*pipe)["up_node"], "Caf\u00e9");

  const std::string csv = RunKalvo({"solve", "NAMES", "-f", "csv"}).out;
  EXPECT_NE(csv.find("\r\nCaf\u00e9,"), std::string::npos) << csv;
  EXPECT_NE(csv.find("\r\nStra\u00dfe,pipe,Caf\u00e9,B,"), std::string::npos) << csv;

  const std::string svg = RunKalvo({"draw", "NAMES", "--solve"}).out;
  EXPECT_NE(svg.find(">Caf\u00e9<"), std::string::npos);
  EXPECT_NE(svg.find(">Stra\u00dfe<"), std::string::npos);

  const RunResult inp = RunKalvo({"export", "NAMES", "--to", "inp"});
  EXPECT_EQ(inp.status, 0);
  EXPECT_EQ(inp.err, "kalvo: NAMES.NET: node \"Caf\u00e9\" written as ID Caf_\n"
                     "kalvo: NAMES.NET: link \"Stra\u00dfe\" written as ID Stra_e\n");
  EXPECT_NE(inp.out.find("; node \"Caf\\x82\" -> Caf_\n"), std::string::npos);
  EXPECT_NE(inp.out.find("\nStra_e Caf_ B "), std::string::npos);
}

// ---- JSON against the results screens ---------------------------------------

// Screen rows 8..23 of each listing page (window rows 3..18), interiors only,
// for a listing shown with enough keys to page through it.
std::vector<std::string> ScreenRows(void (*show)(Console&, const Network&, int), const Network& net, int type,
                                    std::size_t rows) {
  HeadlessTerminal term;
  Console con(term);
  con.win().Init();
  const std::size_t pages = rows / kResultRowsPerPage + 1;
  for (std::size_t p = 0; p < pages; ++p) term.Push({HeadlessTerminal::kSnapshot, ' '});
  show(con, net, type);
  std::vector<std::string> out;
  for (const Screen& s : term.snapshots()) {
    for (int r = 8; r <= 23 && out.size() < rows; ++r) {
      const std::string text = s.Text(r, 2, 78);
      if (text.find_first_not_of(' ') == std::string::npos) break;
      out.push_back(text);
    }
  }
  return out;
}

void ShowEquipment(Console& con, const Network& net, int type) { ShowEquipmentResults(con, net, type); }
void ShowInOut(Console& con, const Network& net, int) { ShowInOutResults(con, net); }
void ShowNodes(Console& con, const Network& net, int) { ShowNodeResults(con, net); }

std::string Cells(std::initializer_list<std::pair<int, std::string>> cells) {
  std::string row(78, ' ');
  for (const auto& [col, text] : cells) row.replace(col - 1, text.size(), text);
  return row;
}

std::string Tenths(double x) { return NumText(FloorTenth(x)); }

// --method reaches the run in every solving command: Newton's step ends in
// fewer iterations than the screens' own, at the same stopping test, and
// auto keeps the screens' iteration for a network they hold.
// ---- messages ------------------------------------------------------------

// A network of two pipes from IN to OUT through M, with branches from M to
// dead ends E0.. (the first `delivering` of them take 1 gpm), and extra node
// records after the others.
std::string Branches(int deadEnds, int delivering, const std::string& extraNodes = "", int extraCount = 0) {
  std::string equipment = "\"IN\",\"\",\"A\",60,0,0,0,0,4\r\n\"OUT\",\"\",\"B\",0,0,0,0,0,4\r\n"
                          "\"PM\",\"A\",\"M\",4,100,.0000375,0,0,1\r\n\"PB\",\"M\",\"B\",4,100,.0000375,0,0,1\r\n";
  std::string nodes = "\"A\",0,0\r\n\"M\",0,0\r\n\"B\",0,0\r\n";
  for (int i = 0; i < deadEnds; ++i) {
    const std::string e = "E" + std::to_string(i);
    equipment += "\"D" + std::to_string(i) + "\",\"M\",\"" + e + "\",2,50,.0000375,0,0,1\r\n";
    nodes += "\"" + e + "\",0," + (i < delivering ? "1" : "0") + "\r\n";
  }
  return std::to_string(4 + deadEnds) + "," + std::to_string(3 + deadEnds + extraCount) + ",2," +
         std::to_string(2 + deadEnds) + ",0,0,1,62.37,1.12,\"Water\"\r\n" + equipment + nodes + extraNodes;
}

// Each message a command gives for what it was handed, with its status: a
// node record no item joins, a network with no node to solve, dead ends by
// the dozen, command words in any case, and outputs named for another
// format or bound for a terminal.
TEST_F(CliTest, MessagesSayWhatIsWrongInProportion) {
  Write("LOST.NET", Branches(0, 0, "\"LOST\",0,5\r\n", 1));
  Write("SPARE.NET", Branches(0, 0, "\"SPARE\",0,0\r\n", 1));
  Write("INOUTS.NET",
        "3,2,2,1,0,0,1,62.37,1.12,\"Water\"\r\n\"IN\",\"\",\"A\",50,0,0,0,0,4\r\n"
        "\"P1\",\"A\",\"B\",4,250,.0000375,0,0,1\r\n\"OUT\",\"\",\"B\",0,0,0,0,0,4\r\n\"A\",0,0\r\n\"B\",0,0\r\n");
  // 12 dead ends that take nothing, 3 that deliver.
  Write("TREE.NET", Branches(15, 3));
  std::string treeLines, treeAll;
  for (int i = 3; i < 13; ++i) treeLines += "kalvo: TREE.NET: NODE E" + std::to_string(i) + " HAS ONLY ONE ITEM\n";
  treeLines += "kalvo: TREE.NET: and 2 more of the kind node_one_item (kalvo check lists every one)\n";
  for (int i = 0; i < 15; ++i) treeAll += "NODE E" + std::to_string(i) + " HAS ONLY ONE ITEM\n";
  const std::string lost =
      "kalvo: LOST.NET: NODE LOST IS NOT JOINED TO ANY ITEM, SO ITS NET FLOW CANNOT BE DELIVERED\n";
  const std::string good = ReadFile("GOOD.NET");
  struct Case {
    std::vector<std::string> args;
    const std::string* input;  // through a pipe; nullptr: /dev/null
    int status;
    std::string out;  // stdout exactly, or its start when ending in "..."
    std::string err;  // stderr exactly
  };
  const Case cases[] = {
      // A flow that no item can carry is refused on every command that compiles.
      {{"check", "LOST"}, nullptr, 1, "", lost},
      {{"solve", "LOST"}, nullptr, 1, "", lost},
      {{"solve", "LOST", "-f", "json"}, nullptr, 1, "{\n  \"converged\": false,...", lost},
      {{"report", "LOST", "--results"}, nullptr, 1, "", lost},
      {{"export", "LOST", "--to", "inp"}, nullptr, 1, "", lost},
      {{"draw", "LOST", "-o", "lost.svg"}, nullptr, 1, "", lost},
      // Without a flow it is said, and the network is solved.
      {{"check", "SPARE"}, nullptr, 0, "NODE SPARE IS NOT JOINED TO ANY ITEM\nMODEL COMPILED\n", ""},
      {{"solve", "SPARE"}, nullptr, 0, "[ PIPING RESULTS ]...", "kalvo: SPARE.NET: NODE SPARE IS NOT JOINED TO ANY ITEM\n"},
      {{"draw", "SPARE"}, nullptr, 0, "<?xml...", "kalvo: SPARE.NET: NODE SPARE IS NOT JOINED TO ANY ITEM\n"},
      {{"solve", "SPARE", "--quiet"}, nullptr, 0, "[ PIPING RESULTS ]...", ""},
      // No node to solve: the item that makes it so.
      {{"check", "INOUTS"}, nullptr, 1, "", "kalvo: INOUTS.NET: INVALID NETWORK: PIPE P1 HAS IN/OUTLETS AT BOTH ENDS\n"},
      // Dead ends: those that deliver are a tree's branches; the others stop
      // at ten on stderr, while check lists every one.
      {{"solve", "TREE"}, nullptr, 0, "[ PIPING RESULTS ]...", treeLines + "..."},
      {{"draw", "TREE", "-o", "tree.svg"}, nullptr, 0, "", treeLines},
      {{"check", "TREE"}, nullptr, 0, treeAll + "MODEL COMPILED\n", ""},
      // Command words in any case; help on help.
      {{"SOLVE", "GOOD"}, nullptr, 0, "[ PIPING RESULTS ]...", ""},
      {{"Check", "GOOD"}, nullptr, 0, "MODEL COMPILED\n", ""},
      {{"HELP", "Solve"}, nullptr, 0, "Solve networks and print their results\n...", ""},
      {{"help", "help"}, nullptr, 0, "Print the help of kalvo, or of a command (kalvo help solve)\nUsage: kalvo help...", ""},
      {{"help", "--help"}, nullptr, 0, "KALVO: Liquid Piping Network Analysis\n...", ""},
      {{"SLOVE", "GOOD"}, nullptr, 2, "", "kalvo: 'SLOVE' is not a command; did you mean 'solve'?\n"},
      // An output named for another format, in any case, is refused before
      // anything is read or written.
      {{"export", "-", "--to", "json", "-o", "GOOD.NET"}, &good, 2, "",
       "kalvo: refusing to write JSON to GOOD.NET, a data file's name; use a name that ends in .json\n"},
      {{"export", "-", "--to", "json", "-o", "other.net"}, &good, 2, "",
       "kalvo: refusing to write JSON to other.net, a data file's name; use a name that ends in .json\n"},
      {{"solve", "GOOD", "-f", "json", "-o", "r.CSV"}, nullptr, 2, "",
       "kalvo: refusing to write JSON to r.CSV, a CSV file's name; use a name that ends in .json\n"},
      {{"solve", "GOOD", "-o", "r.json"}, nullptr, 2, "", "kalvo: refusing to write text to r.json, a JSON file's name\n"},
      {{"report", "GOOD", "-o", "r.pdf"}, nullptr, 2, "", "kalvo: refusing to write the report to r.pdf, a PDF file's name\n"},
      {{"draw", "GOOD", "-o", "d.inp"}, nullptr, 2, "",
       "kalvo: refusing to write SVG to d.inp, an EPANET input file's name; use a name that ends in .svg\n"},
      {{"export", "GOOD", "--to", "inp", "-o", "e.svg"}, nullptr, 2, "",
       "kalvo: refusing to write an EPANET input file to e.svg, an SVG drawing's name; use a name that ends in .inp\n"},
      // Its own extension in any case, or one no format has, is taken.
      {{"export", "-", "--to", "net", "-o", "copy.net"}, &good, 0, "", ""},
      {{"export", "GOOD", "--to", "INP", "-o", "e.INP"}, nullptr, 0, "", ""},
      {{"draw", "GOOD", "-f", "pdf", "-o", "d.PDF"}, nullptr, 0, "", ""},
      {{"report", "GOOD", "-o", "r.prn"}, nullptr, 0, "", ""},
      {{"solve", "GOOD", "-o", "r.txt"}, nullptr, 0, "", ""},
      // Standard output that is no terminal takes PDF.
      {{"draw", "GOOD", "-f", "pdf"}, nullptr, 0, "%PDF-...", ""},
  };
  auto matches = [](const std::string& got, const std::string& want) {
    if (want.size() >= 3 && want.ends_with("...")) return got.starts_with(want.substr(0, want.size() - 3));
    return got == want;
  };
  for (const Case& c : cases) {
    std::string label = "kalvo";
    for (const std::string& a : c.args) label += " " + a;
    const RunResult r = RunKalvo(c.args, nullptr, c.input);
    EXPECT_EQ(r.status, c.status) << label << "\n" << r.err;
    EXPECT_TRUE(matches(r.out, c.out)) << label << "\nstdout: " << r.out.substr(0, 200);
    EXPECT_TRUE(matches(r.err, c.err)) << label << "\nstderr: " << r.err;
  }
  EXPECT_EQ(ReadFile("GOOD.NET"), good);
  EXPECT_FALSE(fs::exists("other.net") || fs::exists("r.CSV") || fs::exists("r.json") || fs::exists("r.pdf") ||
               fs::exists("d.inp") || fs::exists("e.svg"));
  EXPECT_EQ(ReadFile("copy.net"), good);
  // The drawing of a network that does not compile names its refusal.
  EXPECT_NE(ReadFile("lost.svg").find("NODE LOST IS NOT JOINED TO ANY ITEM"), std::string::npos);

  // The JSON lists every compile warning, the dead ends that deliver too.
  const Json tree = Json::parse(RunKalvo({"solve", "TREE", "-f", "json"}).out);
  ASSERT_EQ(tree["compile_warnings"].size(), 15u);
  EXPECT_EQ(tree["compile_warnings"][14],
            Json({{"kind", "node_one_item"}, {"node", "E14"}, {"text", "NODE E14 HAS ONLY ONE ITEM"}}));
  const Json spare = Json::parse(RunKalvo({"solve", "SPARE", "-f", "json"}).out);
  EXPECT_EQ(spare["compile_warnings"],
            Json::array({{{"kind", "node_not_joined"}, {"node", "SPARE"}, {"text", "NODE SPARE IS NOT JOINED TO ANY ITEM"}}}));
  EXPECT_TRUE(Json::parse(RunKalvo({"solve", "GOOD", "-f", "json"}).out)["compile_warnings"].empty());
}

// A name as long as a name may be is cut where a text listing ends; the
// JSON keeps the whole of it.
TEST_F(CliTest, LongNamesAreCutAtTheEdgeOfTextListings) {
  const std::string name(251, 'N');
  std::string bytes = TwoPipes();
  for (std::size_t at; (at = bytes.find("\"N\"")) != std::string::npos;) bytes.replace(at, 3, "\"" + name + "\"");
  Write("LONG.NET", bytes);
  struct Case {
    std::vector<std::string> args;
    std::size_t width;  // no line is longer
  } const cases[] = {
      {{"solve", "LONG"}, 78},
      {{"solve", "LONG", "--details"}, 82},  // the pipe figures' own rule is 82 long
      {{"solve", "LONG", "--details", "--units", "si"}, 82},
      {{"report", "LONG"}, 80},
      {{"report", "LONG", "--results"}, 80},
  };
  for (const Case& c : cases) {
    std::string label = "kalvo";
    for (const std::string& a : c.args) label += " " + a;
    const RunResult r = RunKalvo(c.args);
    ASSERT_EQ(r.status, 0) << label << "\n" << r.err;
    EXPECT_NE(r.out.find(std::string(8, 'N')), std::string::npos) << label;
    std::size_t start = 0;
    for (std::size_t end; (end = r.out.find('\n', start)) != std::string::npos; start = end + 1) {
      std::string line = r.out.substr(start, end - start);
      if (line.ends_with('\r')) line.pop_back();
      EXPECT_LE(line.size(), c.width) << label << "\n" << line;
    }
  }
  const Json j = Json::parse(RunKalvo({"solve", "LONG", "-f", "json"}).out);
  EXPECT_EQ(j["equipment"][0]["down_node"], name);
}

TEST_F(CliTest, MethodChoosesTheIteration) {
  auto iterations = [&](const std::vector<std::string>& args) {
    const RunResult run = RunKalvo(args);
    EXPECT_EQ(run.status, 0) << run.err;
    int lines = 0;
    for (std::size_t at = run.err.find(": iteration "); at != std::string::npos; at = run.err.find(": iteration ", at + 1)) ++lines;
    return lines;
  };
  const std::string grid = Example("GRID.NET");
  const int secant = iterations({"solve", grid, "-v", "--method", "secant"});
  EXPECT_EQ(iterations({"solve", grid, "-v"}), secant);
  EXPECT_EQ(iterations({"solve", grid, "-v", "--method", "auto"}), secant);
  const int newton = iterations({"solve", grid, "-v", "--method", "newton"});
  EXPECT_GT(newton, 0);
  EXPECT_LT(newton, secant);
  for (const char* command : {"report", "draw", "export"}) {
    SCOPED_TRACE(command);
    std::vector<std::string> args = {command, grid, "-v", "--method", "newton", "-o", "/dev/null"};
    args.push_back(std::string(command) == "report" ? "--results" : "--solve");
    if (std::string(command) == "export") args.insert(args.end(), {"--to", "inp"});
    EXPECT_EQ(iterations(args), newton);
  }
}

TEST_F(CliTest, JsonAgreesWithTheResultsScreensAndBalances) {
  for (const char* name : {"LARGE.NET", "GRID.NET"}) {
    const RunResult run = RunKalvo({"solve", Example(name), "--format", "json"});
    ASSERT_EQ(run.status, 0) << name << run.err;
    const Json j = Json::parse(run.out);
    EXPECT_TRUE(j["converged"].get<bool>());
    const double tolerance = j["tolerance_gpm"].get<double>();
    EXPECT_EQ(tolerance, 0.1);
    EXPECT_LE(j["max_error_gpm"].get<double>(), tolerance) << name;

    // The same network compiled and solved in this process by "Compile
    // Model" and "Solve System".
    auto state = std::make_unique<ProgramState>();
    state->net = *kalvo::testing::LoadExample(name);
    HeadlessTerminal term;
    Console con(term);
    con.win().Init();
    InitMenus(state->menus, con.win().VideoMode());
    term.Push(' ');
    CompileModel(con, *state);
    term.Type("0.1\r");
    for (int i = 0; i < j["iterations"].get<int>(); ++i) term.Push(kNoKey);
    term.Push('E');
    ASSERT_EQ(SolveNetwork(con, *state), Next::MainMenu);
    ASSERT_TRUE(term.ScriptEmpty());
    const Network& net = state->net;
    ASSERT_EQ(net.Sol.IterCount, j["iterations"].get<int>()) << name;

    // Expected listing rows from the JSON values, to the tenths shown.
    std::map<std::string, std::vector<std::string>> expected;
    for (const Json& e : j["equipment"]) {
      const std::string type = e["type"];
      const double flow = e["flow_gpm"];
      if (type == "inlet/outlet") {
        expected[type].push_back(Cells({{20, e["name"]}, {31, Tenths(flow)}, {46, e["down_node"]},
                                        {53, Tenths(e["down_pressure_psig"].get<double>())}}));
        continue;
      }
      const double up = FloorTenth(e["up_pressure_psig"].get<double>());
      const double down = FloorTenth(e["down_pressure_psig"].get<double>());
      const double diff = type == "pump" ? ShownDifference(down, up) : ShownDifference(up, down);
      expected[type].push_back(Cells({{5, e["name"]}, {15, Tenths(flow)}, {27, e["up_node"]}, {35, NumText(up)},
                                      {47, e["down_node"]}, {55, NumText(down)}, {66, NumText(diff)}}));
    }
    for (const Json& n : j["nodes"]) {
      const bool fixed = n["fixed"];
      expected["node"].push_back(Cells({{10, n["name"]},
                                        {fixed ? 25 : 23, Tenths(n["pressure_psig"].get<double>())},
                                        {40, NumText(n["flow_error_gpm"].get<double>())}}));
    }
    EXPECT_EQ(ScreenRows(ShowEquipment, net, kPipe, expected["pipe"].size()), expected["pipe"]) << name;
    EXPECT_EQ(ScreenRows(ShowEquipment, net, kValve, expected["valve"].size()), expected["valve"]) << name;
    EXPECT_EQ(ScreenRows(ShowEquipment, net, kPump, expected["pump"].size()), expected["pump"]) << name;
    EXPECT_EQ(ScreenRows(ShowInOut, net, 0, expected["inlet/outlet"].size()), expected["inlet/outlet"]) << name;
    EXPECT_EQ(ScreenRows(ShowNodes, net, 0, expected["node"].size()), expected["node"]) << name;
    EXPECT_GT(expected["pipe"].size(), 16u) << name;  // more than one page

    // Flows balance: at a solved node, in minus out through the flow items
    // is its net flow within the tolerance; at an inlet/outlet node the
    // difference leaves through the inlet/outlet.
    std::map<std::string, double> balance, ioFlow;
    for (const Json& e : j["equipment"]) {
      const double q = e["flow_gpm"];
      if (e["type"] == "inlet/outlet") {
        ioFlow[e["down_node"]] = q;
      } else {
        balance[e["up_node"]] -= q;
        balance[e["down_node"]] += q;
      }
    }
    for (const Json& n : j["nodes"]) {
      const std::string node = n["name"];
      if (n["fixed"].get<bool>()) {
        EXPECT_NEAR(balance[node], ioFlow[node], 1e-9 * (1 + std::abs(ioFlow[node]))) << name << " " << node;
      } else {
        EXPECT_LE(std::abs(balance[node] - n["net_flow_gpm"].get<double>()), tolerance) << name << " " << node;
      }
    }
  }
}

// ---- report against the printed reports --------------------------------------

TEST_F(CliTest, ReportIsWhatPrintDataAndResultsPrintAppend) {
  for (const char* name : {"LOOP.NET", "LARGE.NET"}) {
    const RunResult data = RunKalvo({"report", Example(name)});
    const RunResult both = RunKalvo({"report", Example(name), "--results"});
    ASSERT_EQ(data.status, 0) << name << data.err;
    ASSERT_EQ(both.status, 0) << name << both.err;
    const int iterations = Json::parse(RunKalvo({"solve", Example(name), "-f", "json"}).out)["iterations"];

    // Load, Print Data, Compile Model, Solve System, Exit, Results Print to
    // the printer; each report: titles left with Esc, paper-ready key.
    fs::remove("KALVO.PRN");
    HeadlessTerminal term;
    term.Push({' ', 'P', kEsc, ' '});
    term.Push(HeadlessTerminal::kSnapshot);
    term.Push({'C', ' ', 'S'});
    term.Type("0.1\r");
    for (int i = 0; i < iterations; ++i) term.Push(kNoKey);
    term.Push({'E', 'R', kEnter, kEsc, ' '});
    try {
      RunProgram(term, Example(name));
    } catch (const ScriptEnded&) {
    }
    ASSERT_FALSE(term.snapshots().empty());
    const std::string printed = ReadFile("KALVO.PRN");
    EXPECT_EQ(both.out, printed) << name;
    EXPECT_EQ(data.out, printed.substr(0, data.out.size())) << name;
    EXPECT_GT(both.out.size(), data.out.size()) << name;

    // The same bytes through --output.
    ASSERT_EQ(RunKalvo({"report", Example(name), "--results", "--output", "R.PRN"}).status, 0);
    EXPECT_EQ(ReadFile("R.PRN"), printed) << name;
  }
}

// A node whose outflow the printed listings have no column for (a nozzle,
// a pressure-driven demand) is refused by name, as a kind they have no
// section for is, and nothing is printed.
TEST_F(CliTest, ReportRefusesWhatItsListingsCannotShow) {
  ASSERT_EQ(RunKalvo({"export", Example("LOOP.NET"), "--to", "json", "-o", "LOOP.json"}).status, 0);
  const Json loop = Json::parse(ReadFile("LOOP.json"));
  const std::string node = loop["nodes"][0]["name"];
  struct Case {
    const char* what;
    void (*change)(Json&);
  };
  const Case cases[] = {
      {"has a nozzle", [](Json& j) { j["nodes"][0]["emitter_k"] = 2.0; }},
      {"has a pressure-driven demand",
       [](Json& j) {
         j["nodes"][0]["net_flow_gpm"] = 5.0;
         j["demand_model"] = {{"pressure_driven", true}, {"minimum_psig", 0}, {"required_psig", 20}, {"exponent", 0.5}};
       }},
  };
  for (const Case& c : cases) {
    Json changed = loop;
    c.change(changed);
    Write("N.json", changed.dump());
    const RunResult r = RunKalvo({"report", "N.json"});
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(r.out, "") << c.what;
    EXPECT_NE(r.err.find("node " + node + " " + c.what + ", which a printed report cannot show; use solve"),
              std::string::npos)
        << r.err;
  }
}

// ---- the interactive program with a network named ------------------------------

// Loading a named network at the start is shown by the report test above.
TEST_F(CliTest, NamedNetworkThatFailsToLoadShowsTheWindowOfLoadData) {
  {
    HeadlessTerminal term;
    term.Push({' ', HeadlessTerminal::kSnapshot, ' ', HeadlessTerminal::kSnapshot});
    try {
      RunProgram(term, "MISSING.NET");
    } catch (const ScriptEnded&) {
    }
    ASSERT_EQ(term.snapshots().size(), 2u);
    EXPECT_NE(term.snapshots()[0].RowText(7).find("FILE NOT FOUND"), std::string::npos);
    EXPECT_NE(term.snapshots()[1].RowText(5).find(" MAIN MENU "), std::string::npos);
  }
  {
    // A damaged file: the program error window, then a fresh start that
    // does not load it again.
    HeadlessTerminal term;
    term.Push({' ', HeadlessTerminal::kSnapshot, ' '});
    int starts = 0;
    try {
      RunProgram(term, "BAD.NET", [&](Console&, ProgramState&) { ++starts; });
    } catch (const ScriptEnded&) {
    }
    ASSERT_EQ(term.snapshots().size(), 1u);
    EXPECT_NE(term.snapshots()[0].RowText(6).find("An Error of Type  62"), std::string::npos);
    EXPECT_EQ(starts, 2);
  }
}

}  // namespace
}  // namespace kalvo

namespace kalvo {
namespace {

// An EPANET input file is told apart by its content, from a file or from
// standard input; a damaged one, or one the kinds cannot hold yet, is
// refused by its line with status 2.
TEST_F(CliTest, InpFilesAreReadByTheirContent) {
  const std::string inp =
      "[TITLE]\nTwo pipes\n[JUNCTIONS]\nN 0 50\n[RESERVOIRS]\nA 150\nB 100\n"
      "[PIPES]\nPA A N 100 4 0.45\nPB N B 100 4 0.45\n[OPTIONS]\nHEADLOSS D-W\n[TIMES]\nDURATION 24\n[END]\n";
  Write("TWO.inp", inp);
  const RunResult check = RunKalvo({"check", "TWO.inp"});
  EXPECT_EQ(check.status, 0) << check.err;
  // What the file asks for and KALVO does not do is a notice, which --quiet
  // leaves out.
  EXPECT_EQ(check.err, "kalvo: TWO.inp: [TIMES]: only time 0 is solved; the later times the file asks for are kept\n");
  EXPECT_EQ(RunKalvo({"check", "TWO.inp", "-q"}).err, "");
  const RunResult solve = RunKalvo({"solve", "TWO.inp", "-f", "json", "-t", "1E-6"});
  ASSERT_EQ(solve.status, 0) << solve.err;
  const Json j = Json::parse(solve.out);
  EXPECT_TRUE(j["converged"].get<bool>());
  // N: 50 gpm withdrawn; A and B: inlet/outlets at their heads.
  double in = 0;
  for (const Json& e : j["equipment"])
    if (e["name"] == "A" || e["name"] == "B") in += e["flow_gpm"].get<double>();
  EXPECT_NEAR(in, -50, 1E-3);
  EXPECT_EQ(RunKalvo({"solve", "-", "-f", "json", "-t", "1E-6"}, nullptr, &inp).out, solve.out);

  struct Case {
    std::string bytes, message;
  };
  const std::vector<Case> cases = {
      {"[JUNCTIONS]\nN 0\n[PIPES]\nP12 N N2 100 1O 100\n", "line 4, [PIPES] P12, diameter: \"1O\" is not a number"},
      {"[JUNCTIONS]\nN 0\n[TANKS]\nA 10 5 5 5 10\n[PIPES]\nP A N\n",
       "line 4, [TANKS] A: a tank both full and empty at time 0 (its levels all one) cannot be held"},
  };
  for (const Case& c : cases) {
    Write("X.inp", c.bytes);
    for (const char* command : {"check", "solve"}) {
      const RunResult r = RunKalvo({command, "X.inp"});
      EXPECT_EQ(r.status, 2) << command;
      EXPECT_TRUE(r.err.ends_with("kalvo: X.inp: " + c.message + "\n")) << r.err;
    }
  }
}

}  // namespace
}  // namespace kalvo
