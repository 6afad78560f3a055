// The network as an EPANET 2.2 input file (INP text, US units, GPM and psi;
// a network read from an INP file in that file's flow unit, SI with m and mm),
// so that the field's reference solver and the tools around it can open it
// and reproduce KALVO's solution. Pure: a compiled, optionally solved network
// in, text out; no file system.
//
// Every flow law is mapped by its constants (the derivations are in
// inp_writer.cpp): pipes become Darcy-Weisbach pipes, valves throttle control
// valves, pumps head curves sampled from the cubic, inlet/outlets reservoirs,
// solved nodes junctions with their NetFlow as demand. Node and link IDs are
// KALVO's names; a name EPANET refuses gets a substitute (see IsValidInpId;
// the rule is in inp_writer.cpp).
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/network.h"

namespace kalvo {

// A network that cannot be written: not compiled, a compiled node without a
// node record, or data EPANET cannot hold (a pipe of zero length, a valve of
// Cv 0, a liquid without density ...). what() is the message to show.
struct InpExportError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A name that went into the file under another ID.
struct InpSubstitute {
  enum Kind { kNode, kLink } kind = kNode;
  std::string name;  // KALVO's name
  std::string id;    // the ID in the file
};

// A map of the network for EPANET's editor: the position of each node (by
// name) and the bends of each item (by equipment record), any units.
struct InpPoint {
  double x = 0, y = 0;
};
struct InpMap {
  std::vector<std::pair<std::string, InpPoint>> nodes;
  Table<std::vector<InpPoint>> vertices = NewTable<std::vector<InpPoint>>();  // by equipment record
};

// Pump curves are sampled so densely that EPANET's linear interpolation
// stays within this of KALVO's curve (psi) over the whole range written.
constexpr double kPumpCurveTolerancePsi = 0.001;
// Against a flat system curve a pressure error moves the flow by that error
// over the pump curve's slope: between the samples the flow the written
// curve gives stays within this many gpm, plus kPumpCurveFlowFraction of the
// flow, of the flow KALVO's curve gives.
constexpr double kPumpCurveFlowGpm = 0.05;
constexpr double kPumpCurveFlowFraction = 1E-4;

struct InpExport {
  std::string text;
  Table<std::string> nodeId;  // by compiled node number 1..NumCompNodes
  Table<std::string> linkId;  // by equipment record 1..NumEquip
  std::vector<InpSubstitute> substitutes;
  // What the file holds otherwise than KALVO's network, in words: a pump
  // curve that stops falling before twice its rated flow, written only up
  // to there.
  std::vector<std::string> warnings;
};

// Writes net (compiled; NotCompiled = 0). When solved is true, Flow holds a
// solution and each pump curve also passes through the pump's operating
// point, so that the piecewise linear curve is exact where the network runs.
// With map, [COORDINATES] and [VERTICES] are written from it.
// Throws InpExportError.
InpExport ExportInp(const Network& net, bool solved, const InpMap* map = nullptr);
std::string WriteInp(const Network& net, bool solved);

// The flows at which pump j's curve is sampled (gpm, from 0 up to 2 R):
// evenly spaced, the spacing halved until linear interpolation between the
// samples is within kPumpCurveTolerancePsi of the curve, checked at points
// between them; then each interval where the curve is so flat that the
// interpolation's pressure error would move a flow by more than
// kPumpCurveFlowGpm + kPumpCurveFlowFraction Q is halved until it does not
// (near shut-off, where the curve's slope vanishes). intervals receives the
// number of even intervals.
std::vector<double> PumpSampleFlows(const Network& net, int j, int* intervals = nullptr);

// The pressure pump j adds at flow q >= 0 (psi), as KALVO's law gives it.
double PumpGainPsi(const Network& net, int j, double q);

// Whether EPANET takes name as an ID as it stands: 1 to 31 characters, each
// a printable ASCII character other than a blank, ';' or '"', and not
// starting with '[' (which opens a section).
bool IsValidInpId(std::string_view name);

// EPANET's psi per foot of water; with the specific gravity written to the
// file, one foot of the liquid weighs Density / 144 psi as in KALVO.
constexpr double kInpPsiPerFt = 0.4333;

}  // namespace kalvo
