// The solver window driven by scripted keys.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "screens/program.h"
#include "screens/screens.h"
#include "screens/state.h"
#include "compile/compiler.h"
#include "report/report.h"
#include "solver/network_solver.h"
#include "screens/solve_screen.h"
#include "support/tables.h"
#include "support/examples.h"
#include "support/solver_networks.h"
#include "tui/console.h"
#include "term/headless_terminal.h"
#include "tui/keys.h"
#include "tui/menu.h"
#include "core/numtext.h"
#include "tui/screen.h"

namespace kalvo {
namespace {

using testing::CompNode;
using testing::Equip;
using testing::IslandNetwork;
using testing::NetBuilder;

constexpr const char* kPrompt = " Press Any Key to Continue ";

struct SolveRig {
  HeadlessTerminal term;
  Console con{term};
  std::unique_ptr<ProgramState> st = std::make_unique<ProgramState>();
  // The virtual screen when F1 was pressed during the iterations.
  std::optional<Screen> atF1;

  SolveRig() {
    con.win().Init();
    InitMenus(st->menus, con.win().VideoMode());
    con.SetHotKeyHandler([this](int key) {
      if (key == kF1) atF1 = con.screen();
    });
    con.EnableHotKeys(true);
  }
  explicit SolveRig(std::unique_ptr<Network> net) : SolveRig() { st->net = *net; }

  Network& net() { return st->net; }
  void Type(std::string_view text) { term.Type(text); }
  void Key(int key) { term.Push(key); }
  // Polls that find no key: the iterations take one key each, so keys meant
  // for the solution menu come after enough of these.
  void Idle(int polls = 200) {
    for (int i = 0; i < polls; ++i) term.Push(kNoKey);
  }

  // The solver's answer, or nothing when the script ran out at a wait
  // (term.screen() then shows that wait).
  std::optional<Next> Run() {
    try {
      return SolveNetwork(con, *st);
    } catch (const ScriptEnded&) {
      return std::nullopt;
    }
  }

  std::string Row(int row) const { return term.screen().RowText(row); }
  bool RowHas(int row, std::string_view text) const { return Row(row).find(text) != std::string::npos; }
  std::string Text(int row, int col, int len) const { return term.screen().Text(row, col, len); }
};

// IN (60 psig) - P1 - N1 - P2 - B (10 psig): converges in a few iterations.
std::unique_ptr<Network> Simple() {
  return NetBuilder()
      .InOut("IN", "A", 60)
      .Pipe("P1", "A", "N1", 4, 300)
      .Pipe("P2", "N1", "B", 3, 200)
      .InOut("OUT", "B", 10)
      .Node("A").Node("N1", 0, 50).Node("B")
      .Compiled();
}

// Screen column at which PrintCentered puts text in the 40-column window.
int Centered(std::string_view text) { return 1 + 20 - static_cast<int>(text.size()) / 2; }

TEST(SolveScreen, RefusalsShowTheirMessageAndChangeNothing) {
  struct Case {
    const char* message;
    void (*spoil)(Network&);
    const char* second = "";  // the line below it
  } cases[] = {
      {"MODEL NOT COMPILED", [](Network& n) { n.NotCompiled = 1; }},
      // The first compiled node without a record is named below.
      {"INSUFFICIENT NODE DATA", [](Network& n) { n.NumNodes = 2; }, "NODE B"},
      {"LIQUID DATA NOT ENTERED", [](Network& n) { n.Liquid.LiquidEntered = 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    SolveRig rig(Simple());
    c.spoil(rig.net());
    const Network before = rig.net();
    rig.Key(HeadlessTerminal::kSnapshot);
    rig.Key('x');
    EXPECT_EQ(rig.Run(), Next::MainMenu);
    EXPECT_EQ(rig.con.win().Depth(), 0);
    ASSERT_EQ(rig.term.snapshots().size(), 1u);
    const Screen& s = rig.term.snapshots()[0];
    EXPECT_EQ(s.Text(5, Centered(" SOLVING MODEL "), 15), " SOLVING MODEL ");
    const std::string message = c.message;
    EXPECT_EQ(s.Text(7, Centered(message), static_cast<int>(message.size())), message);
    const std::string second = c.second;
    if (second.empty()) {
      EXPECT_EQ(s.Text(8, 2, 38), std::string(38, ' '));
    } else {
      EXPECT_EQ(s.Text(8, Centered(second), static_cast<int>(second.size())), second);
    }
    EXPECT_NE(s.RowText(14).find(kPrompt), std::string::npos);
    EXPECT_EQ(testing::Column(rig.net().Node, &NodeRecord::NodeName), testing::Column(before.Node, &NodeRecord::NodeName));
    EXPECT_EQ(testing::Column(rig.net().Item, &ItemState::Flow), testing::Column(before.Item, &ItemState::Flow));
    EXPECT_EQ(rig.net().Sol.PsiPerFt, before.Sol.PsiPerFt);
  }
}

TEST(SolveScreen, NodeWithoutRecordIsNamed) {
  auto net = Simple();
  net->Node[2].NodeName = "N9";  // N1 has no record now
  SolveRig rig(std::move(net));
  rig.Key(HeadlessTerminal::kSnapshot);
  rig.Key(' ');
  EXPECT_EQ(rig.Run(), Next::MainMenu);
  EXPECT_EQ(rig.con.win().Depth(), 0);
  ASSERT_EQ(rig.term.snapshots().size(), 1u);
  EXPECT_EQ(rig.term.snapshots()[0].Text(7, 7, 19), "NO DATA FOR NODE N1");
  EXPECT_NE(rig.term.snapshots()[0].RowText(14).find(kPrompt), std::string::npos);
}

TEST(SolveScreen, ConvergedRunShowsTheEndDisplayAndMenu) {
  SolveRig rig(Simple());
  rig.Type("0.1");
  rig.Key(kEnter);
  EXPECT_EQ(rig.Run(), std::nullopt);  // at the solution menu
  const Network& net = rig.net();
  EXPECT_LE(net.Sol.MaxErr, 0.1);
  EXPECT_GE(net.Sol.IterCount, 2);
  EXPECT_EQ(rig.st->Tolerance, 0.1);
  EXPECT_EQ(rig.st->ToleranceText, "0.1");
  EXPECT_EQ(rig.Text(8, 3, 25), "Maximum Flowrate Error = ");
  EXPECT_EQ(rig.Text(8, 31, 9), ErrorFieldText(net.Sol.MaxErr, 9));
  EXPECT_EQ(rig.Text(9, 3, 14), "GPM at Node N1");
  // The menu window over the bottom of the solver window, first item lit.
  EXPECT_TRUE(rig.RowHas(11, "Display Solution"));
  EXPECT_TRUE(rig.RowHas(12, "Continue Calcs"));
  EXPECT_TRUE(rig.RowHas(13, "Revise Error Tolerance"));
  EXPECT_TRUE(rig.RowHas(14, "Exit"));
  EXPECT_EQ(rig.term.screen().At(11, 5).attr, rig.st->menus.state.barAttr);
  // The node table is in compiled order and every pressure is solved.
  for (int n = 1; n <= net.Comp.NumCompNodes; ++n) EXPECT_EQ(net.Node[n].NodeName, net.Comp.NodeTab[n]);
  EXPECT_NEAR(NodeGaugePressure(net, CompNode(net, "A")), 60, 1e-9);
}

// The screens' run writes each pipe's working D4 and D5 (d^5 / (0.000286 L
// rho), 98.8 d mu / rho) into its record, as their listings and saved files
// show them; the same run without the screens leaves the records as given.
TEST(SolveScreen, RunWritesThePipesWorkingD4AndD5IntoTheirRecords) {
  auto given = Simple();
  for (const char* name : {"P1", "P2"}) {
    given->Equip[Equip(*given, name)].D4 = -7;
    given->Equip[Equip(*given, name)].D5 = 0.25;
  }
  Network commandLine = *given;
  SolveRig rig(std::make_unique<Network>(*given));
  rig.Type("0.1");
  rig.Key(kEnter);
  EXPECT_EQ(rig.Run(), std::nullopt);  // at the solution menu
  ASSERT_EQ(SolveToTolerance(commandLine, 0.1, 100), RunOutcome::kConverged);
  EXPECT_EQ(commandLine.Equip, given->Equip);
  const Network& net = rig.net();
  const double rho = net.Liquid.Density, mu = net.Liquid.Viscosity;
  for (const char* name : {"P1", "P2"}) {
    SCOPED_TRACE(name);
    const EquipRecord& e = net.Equip[Equip(net, name)];
    const ItemState& screens = net.Item[Equip(net, name)];
    const ItemState& cli = commandLine.Item[Equip(commandLine, name)];
    EXPECT_NEAR(e.D4, std::pow(e.D1, 5) / (0.000286 * e.D2 * rho), 1e-12 * e.D4);
    EXPECT_NEAR(e.D5, 98.8 * e.D1 * mu / rho, 1e-12 * e.D5);
    EXPECT_EQ(e.D4, screens.WorkD4);
    EXPECT_EQ(e.D5, screens.WorkD5);
    EXPECT_EQ(cli.WorkD4, screens.WorkD4);
    EXPECT_EQ(cli.WorkD5, screens.WorkD5);
  }
  // No run writes another kind's record.
  for (int j = 1; j <= net.NumEquip; ++j) {
    if (net.Equip[j].EType != kPipe) {
      EXPECT_EQ(net.Equip[j], commandLine.Equip[j]);
    }
  }
}

TEST(SolveScreen, SolutionMenuWays) {
  struct Case {
    const char* label;
    std::string keys;  // after the tolerance
    Next next;
  } cases[] = {
      {"display solution", "D", Next::SelectOutputDevice},
      {"exit", "E", Next::MainMenu},
      {"esc", "\x1b", Next::MainMenu},
      {"continue, then exit", "CE", Next::MainMenu},
      {"revise, then display", "R\r" "D", Next::SelectOutputDevice},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SolveRig rig(Simple());
    rig.Type("0.1\r");
    for (char k : c.keys) {
      rig.Idle();
      rig.Key(static_cast<unsigned char>(k));
    }
    EXPECT_EQ(rig.Run(), c.next);
    EXPECT_EQ(rig.con.win().Depth(), 0);
  }
}

TEST(SolveScreen, ContinueCalcsGoesOnFromTheCurrentFlows) {
  SolveRig rig(Simple());
  rig.Type("1\r");
  EXPECT_EQ(rig.Run(), std::nullopt);
  const Int16 first = rig.net().Sol.IterCount;
  const double err = rig.net().Sol.MaxErr;

  SolveRig cont(Simple());
  cont.Type("1\r");
  cont.Idle();
  cont.Type("R");  // lower the tolerance first
  cont.Key(8);     // Backspace over "1"
  cont.Type("0.0001\r");
  cont.Type("C");
  EXPECT_EQ(cont.Run(), std::nullopt);  // back at the menu
  EXPECT_GT(cont.net().Sol.IterCount, first);
  EXPECT_LT(cont.net().Sol.MaxErr, err);
  EXPECT_LE(cont.net().Sol.MaxErr, 0.0001);
}

TEST(SolveScreen, ReviseToleranceShowsTheCurrentValue) {
  SolveRig rig(Simple());
  rig.Type("0.5\r");
  rig.Idle();
  rig.Type("R");
  EXPECT_EQ(rig.Run(), std::nullopt);  // in the revise field
  EXPECT_EQ(rig.Text(7, 3, 28), "The Flowrate Error Tolerance");
  EXPECT_EQ(rig.Text(8, 3, 20), "Is Currently Set at ");
  EXPECT_EQ(rig.Text(8, 24, 3), " .5");
  EXPECT_EQ(rig.Text(10, 3, 24), "Enter New Flowrate Error");
  EXPECT_EQ(rig.Text(11, 3, 20), "Tolerance...........");
  EXPECT_EQ(rig.Text(11, 24, 6), "0.5   ");  // the field keeps the last text
  EXPECT_EQ(rig.con.win().Depth(), 1);

  SolveRig done(Simple());
  done.Type("0.5\r");
  done.Idle();
  done.Type("R");
  done.Key(8);
  done.Type("2\x1b");  // Esc keeps what was typed
  EXPECT_EQ(done.Run(), std::nullopt);
  EXPECT_EQ(done.st->ToleranceText, "0.2");
  EXPECT_EQ(done.st->Tolerance, 0.2);
  EXPECT_EQ(done.Text(8, 3, 25), "Maximum Flowrate Error = ");
}

TEST(SolveScreen, ToleranceFieldRepeatsOnUpAndDown) {
  SolveRig rig(Simple());
  rig.Type("0.");
  rig.Key(kUp);
  rig.Type("2");
  rig.Key(kDown);
  EXPECT_EQ(rig.Run(), std::nullopt);  // still in the field
  EXPECT_EQ(rig.Text(7, 3, 20), "Enter Flowrate Error");
  EXPECT_EQ(rig.Text(8, 3, 20), "Tolerance...........");
  EXPECT_EQ(rig.Text(8, 24, 6), "0.2   ");
  EXPECT_EQ(rig.net().Sol.IterCount, 0);
}

TEST(SolveScreen, UpperCaseHHaltsOneKeyPerIteration) {
  struct Case {
    const char* label;
    std::string tolerance;
    std::vector<int> keys;
    Int16 iterations;
  } cases[] = {
      {"H at once", "0", {'H'}, 1},
      {"other keys are consumed", "0", {'h', 'x', kNoKey, 'H'}, 4},
      {"empty tolerance reads as 0", "", {kNoKey, kNoKey, kNoKey, kNoKey, 'H'}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SolveRig rig(Simple());
    rig.Type(c.tolerance);
    rig.Key(kEnter);
    for (int k : c.keys) rig.Key(k);
    EXPECT_EQ(rig.Run(), std::nullopt);  // at the menu
    EXPECT_EQ(rig.net().Sol.IterCount, c.iterations);
    EXPECT_EQ(rig.st->Tolerance, 0);
    EXPECT_TRUE(rig.RowHas(11, "Display Solution"));
  }
}

TEST(SolveScreen, StatusLinesDuringTheIterations) {
  // The error line the first iteration leaves, from the engine alone.
  auto first = Simple();
  ASSERT_EQ(SolveToTolerance(*first, RunTolerances{1e300, 1e300}, 1).outcome, RunOutcome::kConverged);
  const std::string firstError = ErrorFieldText(first->Sol.MaxErr, 12);

  SolveRig rig(Simple());
  rig.Type("0\r");
  rig.Key(kNoKey);
  rig.Key(kF1);  // records the screen as the second iteration polls
  rig.Key('H');
  EXPECT_EQ(rig.Run(), std::nullopt);
  EXPECT_EQ(rig.net().Sol.IterCount, 3);
  ASSERT_TRUE(rig.atF1.has_value());
  const Screen& s = *rig.atF1;
  auto at = [&](int row, std::string_view text) {
    EXPECT_EQ(s.Text(row, Centered(text), static_cast<int>(text.size())), text) << row;
  };
  at(8, "CALCULATING  COEFFICIENTS");
  at(9, "FILLING MATRIX");
  at(10, "SOLVING MATRIX");
  at(13, "HOLD DOWN <H> TO HALT");
  EXPECT_EQ(s.Text(11, 10, 17), "Flowrate Error = ");
  EXPECT_EQ(s.Text(11, 28, 12), firstError);
  at(12, "at Node N1");
  // The tolerance prompt lines were blanked.
  EXPECT_EQ(s.Text(7, 2, 38), std::string(38, ' '));
}

// Symmetry balances the node from the first iteration; what keeps the run
// going is then the flow change, and the status lines say so.
TEST(SolveScreen, StatusLinesShowTheFlowChangeThatKeepsTheRunGoing) {
  auto net = testing::NetBuilder()
                 .InOut("IA", "A", 50)
                 .InOut("IB", "B", 20)
                 .Pipe("P1", "A", "N", 4, 250, 0.0000375)
                 .Pipe("P2", "N", "B", 4, 250, 0.0000375)
                 .Node("A").Node("N").Node("B")
                 .Compiled();
  SolveRig rig(std::move(net));
  rig.Type(".1\r");
  rig.Key(kNoKey);
  rig.Key(kF1);  // the second poll records the first iteration's lines
  rig.Idle();
  EXPECT_EQ(rig.Run(), std::nullopt);
  EXPECT_GT(rig.net().Sol.IterCount, 1);
  ASSERT_TRUE(rig.atF1.has_value());
  // From the initial 390 gpm to the first iteration's 501 gpm in each pipe.
  EXPECT_EQ(rig.atF1->Text(11, 2, 38), "        Flowrate Change =  111.0546884");
  const std::string line = "in Pipe P1";
  EXPECT_EQ(rig.atF1->Text(12, Centered(line), static_cast<int>(line.size())), line);
}

// A small pipe whose flow settles before the pressure at its end: the
// pressure change keeps the run going, and the status lines say so.
TEST(SolveScreen, StatusLinesShowThePressureChangeThatKeepsTheRunGoing) {
  auto build = [] {
    return testing::NetBuilder().InOut("IN", "A", 300).Pipe("P1", "A", "B", 0.1, 5.7).Node("A").Node("B", 0, 0.6)
        .Compiled();
  };
  auto engine = build();
  auto run = std::make_unique<SolverRun>();
  ASSERT_TRUE(StartRun(*engine, *run).Started());
  int iteration = 0;
  for (int it = 1; it <= 200 && iteration == 0; ++it) {
    ASSERT_EQ(Iterate(*engine, *run), IterationResult::kDone);
    if (WhyGoOn(*engine, *run, {0.1, kDefaultPressureTolerance}) == GoOn::kPressureChange) iteration = it;
  }
  ASSERT_GT(iteration, 0);
  const std::string value = ErrorFieldText(run->MaxPressChange, 12);

  SolveRig rig(build());
  rig.Type(".1\r");
  rig.Idle(iteration);
  rig.Key(kF1);  // the poll after that iteration records its lines
  rig.Idle();
  EXPECT_EQ(rig.Run(), std::nullopt);
  ASSERT_TRUE(rig.atF1.has_value());
  EXPECT_EQ(rig.atF1->Text(11, 10, 18), "Pressure Change = ");
  EXPECT_EQ(rig.atF1->Text(11, 28, 12), value);
  const std::string line = "PSI at Node B";
  EXPECT_EQ(rig.atF1->Text(12, Centered(line), static_cast<int>(line.size())), line);
}

TEST(SolveScreen, ErrorNodeLineIsRedrawnWhole) {
  // On the large example with tolerance 0, find the first iteration whose
  // worst node has a shorter name than the one before; the shorter name must
  // not leave the ends of the longer line behind.
  auto net = testing::LoadExample("LARGE.NET");
  testing::SilentReporter quiet;
  ASSERT_EQ(CompileModel(*net, quiet), CompileOutcome::Compiled);
  auto engine = std::make_unique<Network>(*net);
  MatchNodes(*engine);
  SetFixedPressures(*engine);
  InitFlowLaws(*engine);
  SolverRun run;
  StartIterations(*engine, run);
  int shorter = 0;
  std::string before, name;
  for (int it = 1; it <= 60 && shorter == 0; ++it) {
    ASSERT_EQ(Iterate(*engine, run), IterationResult::kDone);
    name = engine->Comp.NodeTab[engine->Sol.MaxErrNode];
    if (it > 1 && name.size() < before.size()) shorter = it;
    before = name;
  }
  ASSERT_GT(shorter, 1);

  SolveRig rig(std::move(net));
  rig.Type("0\r");
  rig.Idle(shorter);
  rig.Key(kF1);  // the poll after that iteration records its lines
  rig.Key('H');
  EXPECT_EQ(rig.Run(), std::nullopt);
  ASSERT_TRUE(rig.atF1.has_value());
  const std::string line = "at Node " + name;
  std::string expected(38, ' ');
  expected.replace(static_cast<std::size_t>(Centered(line) - 2), line.size(), line);
  EXPECT_EQ(rig.atF1->Text(12, 2, 38), expected);
}

// The running error is written from column 27 and the end-of-run error from
// column 30 of the 38-column window: 12 and 9 columns. What the fields show
// reads as the value, rounded where the whole number text does not fit.
TEST(SolveScreen, ErrorFieldTexts) {
  struct Case {
    double x;
    const char* running;
    const char* end;
  } cases[] = {
      {6.9e-3, " .0069", " .0069"},
      {6.912345678901234e-3, " .0069123457", " .0069123"},
      {2.8e-14, " 2.8E-014", " 2.8E-014"},
      {2.8123456789e-14, " 2.8123E-014", " 2.8E-014"},
      {-3.5e-9, "-.0000000035", "-3.5E-009"},
      {0, " 0", " 0"},
      {.05, " .05", " .05"},
      {123.4, " 123.4", " 123.4"},
      {1e20, " 1E+020", " 1E+020"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorFieldText(c.x, 12), c.running) << c.x;
    EXPECT_EQ(ErrorFieldText(c.x, 9), c.end) << c.x;
  }
}

TEST(SolveScreen, SingularSystemWaitsWithoutPrompt) {
  auto net = IslandNetwork();
  SolveRig rig(std::move(net));
  rig.Type("0.1\r");
  EXPECT_EQ(rig.Run(), std::nullopt);
  EXPECT_EQ(rig.Text(7, Centered("SINGULAR SYSTEM"), 15), "SINGULAR SYSTEM");
  EXPECT_FALSE(rig.RowHas(14, "Press"));
  EXPECT_TRUE(rig.RowHas(5, " SOLVING MODEL "));
}

// Arithmetic failures from the data: reported in the window, then the main
// menu with the network as it was (no program error, no restart).
TEST(SolveScreen, ArithmeticFailuresAreReportedInTheWindow) {
  struct Case {
    const char* label;
    std::unique_ptr<Network> net;
    bool asksTolerance;
    const char* lines[3];
  };
  Case cases[] = {
      {"pipe of length 0",
       NetBuilder()
           .InOut("IN", "A", 60)
           .Pipe("PA", "A", "N", 4, 0)
           .Pipe("PB", "N", "B", 4, 100)
           .InOut("OUT", "B", 0)
           .Node("A").Node("N").Node("B")
           .Compiled(),
       false,
       {"DIVISION BY ZERO", "AT PIPE PA", "LENGTH IS 0"}},
      {"valve with Cv 0",
       NetBuilder()
           .InOut("IN", "A", 60)
           .Valve("V1", "A", "N", 50)
           .Pipe("PB", "N", "B", 4, 100)
           .InOut("OUT", "B", 0)
           .Node("A").Node("N").Node("B")
           .CompiledThenSet("V1", &EquipRecord::D1, 0),
       true,
       {"DIVISION BY ZERO", "AT VALVE V1", "CV IS 0"}},
      {"pump without data",
       NetBuilder()
           .InOut("IN", "A", 10)
           .Pump("PU", "A", "N", 0, 0, 0, 0, 100)
           .Pipe("PB", "N", "B", 4, 100)
           .InOut("OUT", "B", 0)
           .Node("A").Node("N").Node("B")
           .Compiled(),
       true,
       {"DIVISION BY ZERO", "AT PUMP PU", "PUMP CURVE IS FLAT"}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Network before = *c.net;
    SolveRig rig(std::move(c.net));
    if (c.asksTolerance) rig.Type("0.1\r");
    rig.Key(HeadlessTerminal::kSnapshot);
    rig.Key(' ');
    EXPECT_EQ(rig.Run(), Next::MainMenu);
    EXPECT_EQ(rig.con.win().Depth(), 0);
    ASSERT_EQ(rig.term.snapshots().size(), 1u);
    const Screen& s = rig.term.snapshots()[0];
    for (int i = 0; i < 3; ++i) {
      const std::string line = c.lines[i];
      EXPECT_EQ(s.Text(7 + i, Centered(line), static_cast<int>(line.size())), line);
    }
    EXPECT_NE(s.RowText(14).find(kPrompt), std::string::npos);
    EXPECT_EQ(rig.st->Tolerance, c.asksTolerance ? 0.1 : 0);
    const Network& net = rig.net();
    for (int j = 1; j <= net.NumEquip; ++j) {
      EXPECT_TRUE(std::isfinite(net.Item[j].Flow) && std::isfinite(net.Equip[j].D4) && std::isfinite(net.Equip[j].D5));
    }
    for (int n = 1; n <= net.Comp.NumCompNodes; ++n) EXPECT_TRUE(std::isfinite(net.Sol.NodePress[n]));
    if (!c.asksTolerance) {
      const int j = Equip(net, "PA");
      EXPECT_EQ(net.Equip[j].D4, before.Equip[j].D4);
      EXPECT_EQ(net.Equip[j].D5, before.Equip[j].D5);
    }
  }
}

// A failure names the item in full; the window shows what fits its 38 columns.
TEST(SolveScreen, LongItemNameIsCutToTheWindow) {
  const std::string name(60, 'N');
  SolveRig rig(NetBuilder()
                   .InOut("IN", "A", 60)
                   .Pipe(name, "A", "N", 4, 0)
                   .Pipe("PB", "N", "B", 4, 100)
                   .InOut("OUT", "B", 0)
                   .Node("A").Node("N").Node("B")
                   .Compiled());
  rig.Key(HeadlessTerminal::kSnapshot);
  rig.Key(' ');
  EXPECT_EQ(rig.Run(), Next::MainMenu);
  ASSERT_EQ(rig.term.snapshots().size(), 1u);
  EXPECT_EQ(rig.term.snapshots()[0].Text(8, 2, 38), "AT PIPE " + std::string(30, 'N'));
  EXPECT_EQ(rig.term.snapshots()[0].Text(9, Centered("LENGTH IS 0"), 11), "LENGTH IS 0");
}

// The whole program: "Solve System" on the main menu before anything was
// loaded refuses, and the main menu comes back.
TEST(SolveScreen, FromTheMainMenu) {
  HeadlessTerminal term;
  term.Push(' ');  // title screen
  term.Type("S");  // Solve System
  term.Push(HeadlessTerminal::kSnapshot);
  term.Push(' ');  // dismiss the refusal
  term.Push(HeadlessTerminal::kSnapshot);
  EXPECT_THROW(RunProgram(term), ScriptEnded);
  ASSERT_EQ(term.snapshots().size(), 2u);
  EXPECT_NE(term.snapshots()[0].RowText(7).find("MODEL NOT COMPILED"), std::string::npos);
  EXPECT_NE(term.snapshots()[1].RowText(5).find(" MAIN MENU "), std::string::npos);
}

}  // namespace
}  // namespace kalvo
