// The hydraulic solution of a compiled network: the checks before a run, the
// node matching, the datum and fixed pressures, the initial flows and the
// iteration (coefficients, matrix, elimination, flows, flow errors). No
// terminal: the solver window drives these steps and shows their progress.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/network.h"
#include "core/open_parts.h"
#include "solver/flow_laws.h"
#include "solver/node_system.h"

namespace kalvo {

// Why a run cannot start, in the order checked.
enum class Refusal {
  kNone,
  kNotCompiled,
  kInsufficientNodeData,
  kLiquidNotEntered,
  kCompiledTablesOutOfRange,  // compiled tables that would index outside the tables
  kMissingNode,               // a compiled node without a node record
  kArithmetic,                // the fixed pressures or the initial flow laws failed
  kValveConnection,           // a control valve holds a fixed pressure, or two hold one node
};
// The refusals found from the tables alone, before anything is changed
// (kNone to kCompiledTablesOutOfRange).
Refusal CheckSolvable(const Network& net);
// The window text of a refusal ("MODEL NOT COMPILED", ...); empty for kNone,
// kMissingNode and kArithmetic, which name what they found.
std::string RefusalText(Refusal refusal);
// The compiled nodes (by number) that no node record names, in order.
std::vector<int> NodesWithoutRecords(const Network& net);

// Sets PsiPerFt and rearranges the node records so that record n holds
// compiled node n. Returns 0, or the first compiled node without a node
// record; the exchanges made until then stay.
int MatchNodes(Network& net);

// DatumElev (the lowest compiled node) and NodePress of the fixed-pressure
// nodes from their inlet/outlets. Raises ArithmeticFailure when a pressure
// comes out infinite or NaN.
void SetFixedPressures(Network& net);

// LawFloorDrop from the fixed pressures and the pumps' rises (FloorFlow).
void SetLawFloor(Network& net);

// InitFlowLaw for records 1..NumFlowItems, then SetLawFloor. On an ArithmeticFailure every
// record keeps the values it had before the call.
void InitFlowLaws(Network& net);

// Copies each pipe's working D4 and D5 (ItemState) into its record, for
// records 1..NumFlowItems: the screens' records carry the values of their
// last run, in their listings and saved files; the command line's keep what
// was entered.
void StoreWorkingValues(Network& net);

// The steps of one iteration, in order. Iterate runs them all.
void UpdateFlowLaws(Network& net);
// Pressures, flows, FlowErr, MaxErr from the solved equations; the records'
// law types come from NodeSystem::LawTypes.
// emitters: whether any solved node has an emitter (NodeSystem::Emitters).
// frictionSlope (Newton's step, NodeSystem::FrictionSlopes): a pipe of a
// law an INP file names takes its flow by PowerLawFlow.
void ApplySolution(Network& net, const std::vector<unsigned char>& lawTypes, bool emitters = true,
                   const double* frictionSlope = nullptr);

// How the iteration linearises the laws: the secant through the present
// flow (the screens' iteration), or Newton's step (the command line's for
// networks larger than the screens hold), which takes its first step by the
// secant, from the initial flows, and Newton's from flows that agree with
// pressures. The same stopping test ends both.
enum class Method { kSecant, kNewton };

// Why a check valve (or a pump that shuts at shut-off) changed its status
// in an iteration.
enum class StatusCause : std::uint8_t {
  kReverseFlow,     // open with its flow reversed: closed
  kForwardPressure, // closed with its up end's pressure above its down end's: opened
  kAboveShutoff,    // a pump whose flow reversed: the head across it is above its shut-off head
  kTankLimit,       // its flow would fill a full tank or drain an empty one: closed
};
struct StatusChange {
  int item;  // the record
  bool shut;  // its status after the change
  StatusCause cause;
  // A control valve's change: its state after it and why.
  bool valve = false;
  ValveState state = ValveState::kOpen;
  ValveWhy why = ValveWhy::kFixed;
};
// "closed: reverse flow", "open: forward pressure difference", "active:
// holding its setting".
std::string StatusChangeText(const StatusChange& change);

// The most times a check valve may change its status in a run; a run whose
// item changes more often stops (RunOutcome::kStatusCycle) naming it. The
// first kFreeStatusChanges come in any iteration; the later ones only once
// the flows have settled to the tolerances with the statuses as they are,
// one item at a time, so that a change follows a solution and never
// another change.
inline constexpr int kFreeStatusChanges = 3;
// With control valves, a run that has not settled after this many
// iterations since the last status change takes the worst change due.
inline constexpr int kUnsettledIterations = 40;
// A run with more than kBatchAbove check valves and control valves changes,
// with the worst, every other whose status is wrong and that has changed
// fewer than kBatchStatusChanges times: one at a time, a large network's
// hundreds of changes would take as many settlings.
inline constexpr std::size_t kBatchAbove = 100;
inline constexpr int kBatchStatusChanges = 6;
inline constexpr int kMaxStatusChanges = 12;
// The coefficient (gpm/psi) a shut check valve keeps between its ends in the
// node equations, so that a node it cuts off keeps a pivot; its flow is 0.
// Far below any flow, and far enough above the rounding of the other
// coefficients at its nodes that a part it cuts off keeps its pivots.
inline constexpr double kShutCoefficient = 1e-12;
// The coefficient (gpm/psi) by which an active pressure breaker valve holds
// its ends its setting apart: its drop is its setting and its flow over
// this (1E-4 psi at 1,000 gpm); its flow follows its end pressures' rounding
// by this times a rounding unit (1.4E-7 gpm at 100 psi).
inline constexpr double kBreakCoefficient = 1e7;

// What a run keeps between its iterations besides the network's tables: the
// analysed node equations, the largest change of a flow item's Flow in the
// last iteration with the first item where it occurs, and the largest
// change of a solved node's pressure with its node (0 before the first
// iteration; the first iteration counts from the 0 psi the start step
// gives the solved nodes).
struct SolverRun {
  NodeSystem equations;
  // Set by a caller that keeps the run for later runs of the same compiled
  // network: the node equations are analysed by the first run only (the
  // analysis reads the compiled tables and the records' types, nothing a
  // change of values touches). A network compiled again needs a fresh run.
  bool keepAnalysis = false;
  Method method = Method::kSecant;
  int iterations = 0;  // iterations of this run so far
  double MaxFlowChange = 0;
  int MaxChangeItem = 0;
  double MaxPressChange = 0;
  int MaxPressNode = 0;
  // The largest node error and flow change of the iteration before the
  // last (0 before the second).
  double PreviousMaxErr = 0, PreviousFlowChange = 0;
  // The residual of the node equations (gpm) above which the solve's
  // pressures are refined (NodeSystem::Refine); 0 for none.
  double RefineAbove = 0;
  // What an iteration changes of an item: its flow and this iteration's law.
  struct SavedLaw {
    double Flow, Conduct, LinCoef;
  };
  // The item laws, pressures and flow errors an iteration starts from,
  // restored when it fails; sized by StartIterations.
  Table<SavedLaw> savedItems;
  Table<double> savedPress, savedFlowErr;
  // The check valves (records, in order), how often each has changed its
  // status in this run (by record), and the changes of the last iteration.
  std::vector<int> checkValves;
  std::vector<int> statusChanges;
  std::vector<StatusChange> changedNow;
  // By solved node, the one node of each part that closed check valves cut
  // off which holds its pressure; the union-find table that finds them.
  std::vector<char> pinned;
  std::vector<int> parts;
  bool pinning = false;  // set once a solve has found no pivot with check valves closed
  // The control valves whose state the run decides (records, in order);
  // by compiled node the pressure an active one holds (NaN for none), by
  // record the flow an active one carries into the node equations.
  std::vector<int> controlValves;
  std::vector<double> held, knownFlow;
  std::vector<double> partFlow;  // by compiled node: a part's net withdrawal (FeedingValve)
  double pressureSlack = 0;  // the pressure tolerance (psi) a settled valve's state is judged by
};
// Once per run, after InitFlowLaws: analyses the node equations.
void StartIterations(const Network& net, SolverRun& run);

// Set before the first iteration (StartRun keeps it).
inline void SetMethod(SolverRun& run, Method method) { run.method = method; }
// What the iterations solve the node equations to for a run to the flow
// tolerance (gpm): their residual refined below a small part of it, and
// the dead ends settled (NodeSystem::Refine, NodeSystem::SetDeadEnds). Set
// before an iteration; a run without it solves them once, as they come.
void SetRunTolerance(SolverRun& run, double flowTolerance);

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

// The pressure tolerance of every run, in psi, and the flow tolerance of a
// run not told one, in gpm.
constexpr double kDefaultPressureTolerance = 0.001;
constexpr double kDefaultFlowTolerance = 0.1;

// What a run is asked to reach: no node error and no flow change above the
// flow tolerance (gpm), no pressure change above the pressure tolerance.
struct RunTolerances {
  double flow = kDefaultFlowTolerance;
  double pressure = kDefaultPressureTolerance;
};

// The start of a run: why it cannot start (and the nodes or the failure
// that say so), or kNone with the network ready for its first iteration.
struct RunStart {
  Refusal refusal = Refusal::kNone;
  // kInsufficientNodeData: the compiled nodes without a node record;
  // kMissingNode: the first of them.
  std::vector<int> nodes;
  std::optional<ArithmeticFailure> failure;  // kArithmetic
  // kValveConnection: the control valve, the other valve holding the same
  // node (0 when the node is a fixed pressure) and the node.
  int valve = 0, otherValve = 0, heldNode = 0;
  bool Started() const { return refusal == Refusal::kNone; }
};
// Every step before the first iteration, in order: the checks of the
// tables, the node matching, the datum and fixed pressures, the initial
// flow laws, the solved nodes' pressures set to 0, IterCount 0 and the node
// equations analysed. onInitialize is told once the checks of the tables
// have passed, before the network is changed.
RunStart StartRun(Network& net, SolverRun& run, const std::function<void()>& onInitialize = {});
// The refusal in one line with the node names in full ("INSUFFICIENT NODE
// DATA FOR NODE J5", "NO DATA FOR NODE J5", "DIVISION BY ZERO AT PIPE P1:
// LENGTH IS 0"); empty when the run started.
std::string StartText(const Network& net, const RunStart& start);

// The name of compiled node MaxErrNode, or "" when it is out of range.
inline std::string MaxErrNodeName(const Network& net) { return CompNodeName(net, net.Sol.MaxErrNode); }
// A run's largest node error in words, as the screens' end-of-run display
// and the command line's stopped run give it: kMaxErrWords, its figure,
// then kMaxErrNodeWords and the node's name.
inline constexpr std::string_view kMaxErrWords = "Maximum Flowrate Error =";
inline constexpr std::string_view kMaxErrNodeWords = "GPM at Node ";

// Why another iteration follows when no halt key was pressed, in the order
// tested: the node error is above the flow tolerance; the largest flow
// change is; the largest pressure change is above the pressure tolerance;
// the error is exactly zero before the ninth iteration. kUnreachable: the
// run would go on for the node error or a flow change, but the item behind
// it moves by more than the flow tolerance when one of its end pressures
// moves by one rounding unit, so that no iteration can reach it.
enum class GoOn { kStop, kNodeError, kFlowChange, kPressureChange, kZeroError, kUnreachable };
GoOn WhyGoOn(const Network& net, const SolverRun& run, const RunTolerances& tolerances);

// How far the flow of item j moves when the larger of its end pressures
// moves by one rounding unit, by the slope of its law at its flow: its
// rounding floor (0 for a record without a flow law).
double RoundingFlow(const Network& net, int j);
// Whether the flow tolerance is out of reach, judged by the floor alone:
// while the node error keeps the run going, the worst node's largest item
// floor exceeds the tolerance and its error is within the rounding of its
// items' flows; while a flow change does, the changing item's floor
// exceeds the tolerance and its change is within a few floors. item and
// floor name the item and its floor (item 0 when there is none).
struct Unreachability {
  bool unreachable = false;
  int item = 0;
  double floor = 0;
};
Unreachability JudgeFloor(const Network& net, const SolverRun& run, double tolerance);

// How a whole run without a window ended.
enum class RunOutcome {
  kConverged, kSingular, kRefused, kMissingNode, kIterationLimit, kUnreachable, kFailed,
  kStatusCycle,  // a check valve or control valve changed its status kMaxStatusChanges times
  kCutOff,       // a node that withdraws or supplies liquid is cut off by closed check valves
};
struct RunDetails {
  RunOutcome outcome = RunOutcome::kRefused;
  RunStart start;                            // why it did not start (kRefused, kMissingNode, kFailed)
  std::optional<ArithmeticFailure> failure;  // an iteration's failure (kFailed after the start)
  int iterations = 0;
  double lastFlowChange = 0, lastPressChange = 0;
  int unreachableItem = 0;  // kUnreachable: the item whose flow cannot settle, 0 when unknown
  // The status changes of the last iteration (told to onIteration), and
  // kStatusCycle: the last change of the item that kept changing.
  std::vector<StatusChange> statusChanges;
  std::optional<StatusChange> cycling;
  // kCutOff: the node (compiled number) and the check valves closed at the
  // edge of its part of the network.
  int cutOffNode = 0;
  std::vector<int> cutOffBy;
  double unreachableFloor = 0;  // kUnreachable: that item's rounding floor, gpm
  // After the last iteration: why it would go on (kStop once converged),
  // and the item and node of its largest flow and pressure changes.
  GoOn reason = GoOn::kStop;
  int lastChangeItem = 0, lastPressNode = 0;
};
// Told after each iteration that solved, with the details so far (the
// iteration's flow and pressure changes): a progress line.
using IterationCallback = std::function<void(const Network&, const RunDetails&)>;
// The start step, then iterations by method until WhyGoOn says stop or
// maxIterations have run. An arithmetic failure ends the run as kFailed.
RunDetails SolveToTolerance(Network& net, const RunTolerances& tolerances, int maxIterations,
                            const IterationCallback& onIteration = {}, Method method = Method::kSecant);
// The same with the caller's run, which may keep its analysis
// (SolverRun::keepAnalysis) from one run to the next.
RunDetails SolveToTolerance(Network& net, SolverRun& run, const RunTolerances& tolerances, int maxIterations,
                            const IterationCallback& onIteration = {}, Method method = Method::kSecant);
// The same at the flow tolerance and the default pressure tolerance.
RunOutcome SolveToTolerance(Network& net, double tolerance, int maxIterations);

}  // namespace kalvo
