// The figures an engineer checks first in a solved network, computed from
// its state (flows and node pressures) with the flow laws' own formulas, in
// US units: flow gpm, pressure psi, length and head ft. A figure's sign is
// that of the item's flow (positive from UpNode to DnNode).
#pragma once

#include "core/network.h"

namespace kalvo {

struct PipeFigures {
  double velocityFtS;        // flow over the bore area
  double reynoldsNumber;     // of the flow, as the law defines it
  double frictionFactor;     // Darcy, as the law evaluates it (at D5 in the low-flow range)
  double headLossPsiPer100Ft;
  double headLossFtPer100Ft;  // of liquid
  bool lowFlowRange;          // |flow| below D5: friction held at D5's
  double minorLossPsi;        // the drop of its fittings and minor_loss_k
  double minorLossFt;         // of liquid
};
struct ValveFigures {
  double headLossPsi;
  double headLossFt;  // of liquid
};
struct PumpFigures {
  double headFt;  // the rise the law adds at the flow, ft of liquid
  double powerHp;  // hydraulic: flow times pressure rise
  double fractionOfRatedFlow;  // of a data-file pump's rated flow at its speed
  // The power its shaft takes, the hydraulic power over the efficiency at
  // the flow; hasBrake false where no efficiency is given.
  bool hasBrake;
  double brakeHp;
  // NPSH available at its suction: the absolute pressure there less the
  // liquid's vapour pressure, in ft of liquid (the suction's velocity head
  // left out); and the NPSH required at its flow, hasNpsh false where none
  // is given.
  double npshAvailableFt;
  bool hasNpsh;
  double npshRequiredFt;
};
struct NodeFigures {
  double headFt;        // elevation plus pressure head
  double pressurePsia;  // gauge plus the atmosphere
};

// Record j must be of the type named; node n a compiled node number.
PipeFigures PipeFiguresOf(const Network& net, int j);
ValveFigures ValveFiguresOf(const Network& net, int j);
PumpFigures PumpFiguresOf(const Network& net, int j);
NodeFigures NodeFiguresOf(const Network& net, int n);

}  // namespace kalvo
