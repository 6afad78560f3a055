/*
 * Looks up the records that node and link references point to, and works out what a file's
 * viscosity, patterns and simple controls amount to at time 0. Lookups go through at(), so an
 * unresolved index of -1 throws std::out_of_range. Nothing here changes the model.
 */
#include "exchange/inp_model.h"

#include <utility>

#include "exchange/inp_units.h"

namespace kalvo {

namespace {
constexpr long kSecondsPerDay = 86400;
}  // namespace

const InpNode& InpModel::Node(InpNodeRef r) const {
  switch (r.kind) {
    case InpNodeKind::kJunction:
      return junctions.at(r.index);
    case InpNodeKind::kReservoir:
      return reservoirs.at(r.index);
    case InpNodeKind::kTank:
      break;
  }
  return tanks.at(r.index);
}
// as_const selects the const overload; without it this would call itself forever. Casting const
// away is legal because this object is not const.
InpNode& InpModel::Node(InpNodeRef r) { return const_cast<InpNode&>(std::as_const(*this).Node(r)); }

const InpLink& InpModel::Link(InpLinkRef r) const {
  switch (r.kind) {
    case InpLinkKind::kPipe:
      return pipes.at(r.index);
    case InpLinkKind::kPump:
      return pumps.at(r.index);
    case InpLinkKind::kValve:
      break;
  }
  return valves.at(r.index);
}

double KinematicViscosityFt2s(const InpOptions& o) {
  if (!o.hasViscosity) return kInpWaterViscosityFt2s;
  // A viscosity of 1.0 gives 1.1E-5 ft^2/s; exactly 1E-3 is already taken as an absolute value.
  if (o.viscosity > 1E-3) return o.viscosity * kInpWaterViscosityFt2s;
  return IsSiFlowUnits(o.flowUnits) ? o.viscosity * kInpFtPerM * kInpFtPerM : o.viscosity;
}

double PatternMultiplierAtStart(const InpModel& m, int p) {
  if (p == kInpNoPattern) p = m.defaultPattern;
  if (p == kInpNoPattern) return 1.0;
  const std::vector<double>& f = m.patterns.at(p).multipliers;
  long step = m.times.patternStep > 0 ? m.times.patternStep : 3600;
  long period = m.times.patternStart / step;
  // The pattern repeats: start 10800 with step 3600 is period 3, which in a pattern of two
  // multipliers is index 1. An empty pattern would divide by zero here.
  long k = period % static_cast<long>(f.size());
  if (k < 0) k += static_cast<long>(f.size());
  return f[static_cast<std::size_t>(k)];
}

InpAtStart ControlAtStart(const InpModel& m, const InpControl& c) {
  if (!c.enabled) return InpAtStart::kDoesNotApply;
  switch (c.type) {
    case InpControlType::kTimer:
      return c.time == 0 ? InpAtStart::kApplies : InpAtStart::kDoesNotApply;
    case InpControlType::kClockTime:
      // The start clock wraps at midnight, so 90000 matches a control at 3600; c.time itself is
      // not wrapped.
      return m.times.startClock % kSecondsPerDay == c.time ? InpAtStart::kApplies : InpAtStart::kDoesNotApply;
    case InpControlType::kLowLevel:
    case InpControlType::kHighLevel:
      break;
  }
  if (c.node.kind == InpNodeKind::kJunction) return InpAtStart::kDuringSolution;
  // The reference solver compares a tank's volume at its level with its
  // volume at the control's: a reservoir has none at either, so that a
  // control on its level, below or above, always acts.
  if (c.node.kind == InpNodeKind::kReservoir) return InpAtStart::kApplies;
  double level = m.tanks.at(c.node.index).initialLevel;
  bool low = c.type == InpControlType::kLowLevel;
  // A level equal to the control's applies for both low and high.
  return (low ? level <= c.level : level >= c.level) ? InpAtStart::kApplies : InpAtStart::kDoesNotApply;
}

}  // namespace kalvo
