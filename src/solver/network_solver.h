// The hydraulic solution of a compiled network: the checks before a run, the
// node matching, the datum and fixed pressures, the initial flows and the
// iteration (coefficients, matrix, elimination, flows, flow errors). No
// terminal: the solver window drives these steps and shows their progress.
#pragma once

#include <functional>
#include <string>

#include "core/network.h"
#include "solver/node_system.h"

namespace kalvo {

// Why a run cannot start, in the order checked.
enum class Refusal {
  kNone,
  kNotCompiled,
  kInsufficientNodeData,
  kLiquidNotEntered,
  kCompiledTablesOutOfRange,  // compiled tables that would index outside the tables
};
Refusal CheckSolvable(const Network& net);
// The window text of a refusal ("MODEL NOT COMPILED", ...); empty for kNone.
std::string RefusalText(Refusal refusal);

// Sets PsiPerFt and rearranges the node records so that record n holds
// compiled node n. Returns 0, or the first compiled node without a node
// record; the exchanges made until then stay.
int MatchNodes(Network& net);

// DatumElev (the lowest compiled node) and NodePress of the fixed-pressure
// nodes from their inlet/outlets. Raises ArithmeticFailure when a pressure
// comes out infinite or NaN.
void SetFixedPressures(Network& net);

// InitFlowLaw for records 1..NumFlowItems. On an ArithmeticFailure every
// record keeps the values it had before the call.
void InitFlowLaws(Network& net);

// The steps of one iteration, in order. Iterate runs them all.
void UpdateFlowLaws(Network& net);
void ApplySolution(Network& net);  // pressures, flows, FlowErr, MaxErr

// What a run keeps between its iterations besides the network's tables: the
// analysed node equations, and the largest change of a flow item's Flow in
// the last iteration with the first item where it occurs (0 before the
// first iteration).
// How the iteration linearises the laws: the secant through the present
// flow (the screens' iteration), or Newton's step (the command line's for
// networks larger than the screens hold), which takes its first step by the
// secant, from the initial flows, and Newton's from flows that agree with
// pressures. The same stopping test ends both.
enum class Method { kSecant, kNewton };

struct SolverRun {
  NodeSystem equations;
  Method method = Method::kSecant;
  int iterations = 0;  // iterations of this run so far
  double MaxFlowChange = 0;
  int MaxChangeItem = 0;
  // The item states, pressures and flow errors an iteration starts from,
  // restored when it fails; sized by StartIterations.
  Table<ItemState> savedItems;
  Table<double> savedPress, savedFlowErr;
};
// Once per run, after InitFlowLaws: analyses the node equations.
void StartIterations(const Network& net, SolverRun& run);

// Set after StartIterations, before the first iteration.
inline void SetMethod(SolverRun& run, Method method) { run.method = method; }

enum class IterationStage { kCoefficients, kFillMatrix, kSolveMatrix, kMatrixSolved };
enum class IterationResult { kDone, kSingular };

// One iteration. onStage is told as each stage begins (and once the matrix is
// solved). A singular system keeps the flows and pressures of the previous
// iteration. An ArithmeticFailure leaves Flow, NodePress and FlowErr as they
// were before the iteration.
// StartIterations must have run for this network.
IterationResult Iterate(Network& net, SolverRun& run,
                        const std::function<void(IterationStage)>& onStage = {});
// The same with the node equations analysed for this one iteration (slower:
// a run should keep a SolverRun).
IterationResult Iterate(Network& net, const std::function<void(IterationStage)>& onStage = {});

// Whether another iteration follows when no halt key was pressed: the node
// error or the largest flow change of the last iteration is above the
// tolerance, or the error is exactly zero before the ninth iteration.
bool KeepIterating(const Network& net, const SolverRun& run, double tolerance);
// The node balance alone: the error is above the tolerance, or it is
// exactly zero before the ninth iteration.
bool KeepIterating(const Network& net, double tolerance);

// A whole run without a window, for measurements and tests: checks,
// matching, fixed pressures, initial flows, then iterations until
// KeepIterating says stop or maxIterations have run.
enum class RunOutcome { kConverged, kSingular, kRefused, kMissingNode, kIterationLimit };
// onIteration, when given, is told after each iteration (for a progress
// line).
RunOutcome SolveToTolerance(Network& net, double tolerance, int maxIterations,
                            const std::function<void(const Network&)>& onIteration = {},
                            Method method = Method::kSecant);

}  // namespace kalvo
