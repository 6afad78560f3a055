// The drawing: what it names and marks, a run that did not converge, names
// that Graphviz and XML would misread, and Graphviz kept off stderr.
#include "draw/drawing.h"

#include <gtest/gtest.h>

#include <string>

#include "solver/network_solver.h"
#include "support/examples.h"
#include "support/solver_networks.h"

namespace kalvo {
namespace {

using testing::NetBuilder;

std::unique_ptr<Network> Small() {
  return NetBuilder()
      .InOut("IN", "A", 50)
      .Pump("PU", "A", "B", 100, 95, 80, 55, 200)
      .Pipe("P<1>&", "B", "C", 4, 300)
      .Valve("V\\n", "C", "D\x81", 40)
      .InOut("OUT", "D\x81", 20)
      .Node("A").Node("B").Node("C").Node("D\x81")
      .Compiled();
}

TEST(Drawing, UnsolvedNamesEveryNodeAndItemWithALegendAndNoResults) {
  auto net = Small();
  const std::string svg = DrawNetwork(*net, {.title = "SMALL.NET"});
  EXPECT_TRUE(svg.starts_with("<?xml")) << svg.substr(0, 40);
  for (const char* text : {">A<", ">B<", ">C<", ">IN<", ">PU<", ">OUT<", "SMALL.NET", ">Legend<"}) {
    EXPECT_NE(svg.find(text), std::string::npos) << text;
  }
  // XML and Graphviz escapes: the names come out as typed, the code page 437
  // byte as its character.
  EXPECT_NE(svg.find(">P&lt;1&gt;&amp;<"), std::string::npos);
  EXPECT_NE(svg.find(">V\\n<"), std::string::npos);
  EXPECT_NE(svg.find(">D\xC3\xBC<"), std::string::npos);
  EXPECT_EQ(svg.find("gpm<"), std::string::npos);
  EXPECT_EQ(svg.find("psig"), std::string::npos);
  EXPECT_EQ(svg.find("NOT CONVERGED"), std::string::npos);
}

TEST(Drawing, SolvedShowsFlowsArrowsAndScalesAndSaysWhenItDidNotConverge) {
  auto net = Small();
  const RunOutcome outcome = SolveToTolerance(*net, 1E-9, 3);
  ASSERT_EQ(outcome, RunOutcome::kIterationLimit);
  DrawOptions options{.title = "SMALL.NET", .solved = true, .converged = false, .tolerance = 1E-9};
  const std::string svg = DrawNetwork(*net, options);
  EXPECT_NE(svg.find("NOT CONVERGED"), std::string::npos);
  EXPECT_NE(svg.find(" gpm<"), std::string::npos);
  EXPECT_NE(svg.find(" psig<"), std::string::npos);
  EXPECT_NE(svg.find(">gpm<"), std::string::npos);   // legend units
  EXPECT_NE(svg.find(">psig<"), std::string::npos);
  EXPECT_NE(svg.find(Viridis(1)), std::string::npos);  // the largest flow
  EXPECT_NE(svg.find(Cividis(0)), std::string::npos);  // the lowest pressure

  options.converged = true;
  EXPECT_EQ(DrawNetwork(*net, options).find("NOT CONVERGED"), std::string::npos);
}

TEST(Drawing, GraphvizWritesNothingToStderrAndTheDrawingRepeats) {
  auto net = testing::LoadExample("LARGE.NET");
  testing::SilentReporter out;
  ASSERT_EQ(CompileModel(*net, out), CompileOutcome::Compiled);
  ::testing::internal::CaptureStderr();
  const std::string first = DrawNetwork(*net, {});
  const std::string second = DrawNetwork(*net, {});
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(first, second);
}

TEST(Drawing, RefusesAnUncompiledNetwork) {
  auto net = testing::LoadExample("EXAMPLE.NET");
  EXPECT_THROW(DrawNetwork(*net, {}), DrawError);
}

TEST(Drawing, ScaleEnds) {
  EXPECT_EQ(Viridis(0), "#440154");
  EXPECT_EQ(Viridis(1), "#fde725");
  EXPECT_EQ(Viridis(-3), Viridis(0));
  EXPECT_EQ(Cividis(2), Cividis(1));
  EXPECT_EQ(Cividis(0), "#00224e");
}

}  // namespace
}  // namespace kalvo
