#include "solver/flow_laws.h"

#include <array>
#include <vector>
#include <bit>
#include <cfenv>
#include <cstdint>
#include <cmath>
#include <initializer_list>
#include <algorithm>
#include <limits>
#include <string>
#include <utility>

#include "core/equipment_types.h"
#include "core/fittings.h"
#include "core/flow_formulas.h"
#include "core/places.h"
#include "core/pump_law.h"

namespace kalvo {

namespace {

constexpr int kPlaceInit = place::kSolver + 1;
constexpr int kPlaceUpdate = place::kSolver + 2;
constexpr int kPlaceFlow = place::kSolver + 3;

constexpr int kWatchedFlags = FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW;

enum class Step { kInit, kUpdate, kFlow };

// What in the data made a flow law fail, and whether it is a zero divisor.
struct Diagnosis {
  std::string text;
  bool zeroDivisor = false;
};

// The rise of a pump's curve at flow q (psi) and its slope (psi/gpm).
CurveHead PumpRiseAt(const Network& net, int j, double q) { return PumpCurveRise(net.Equip[j], net.Liquid.Density, q); }

// The flow a pump's curve is evaluated at: no lower than its low flow.
double PumpEvalFlow(const Network& net, int j, double flow) {
  return net.Item[j].LowFlow > flow ? net.Item[j].LowFlow : flow;
}

// The law of a kind that brings its own fixed Conduct, or null.
const FixedConductLaw* FixedConductOf(Int16 type) {
  const EquipType* t = FindEquipType(type);
  return t && t->law == EquipLaw::kFixedConduct ? t->fixedConduct : nullptr;
}

// The words of a fault of field d of type: "DIAMETER IS 0".
std::string Fault(Int16 type, int d, ValueFault fault) { return FaultText(FieldWords(type, d), fault); }

Diagnosis Diagnose(const Network& net, int j, Step step) {
  using enum ValueFault;
  const double rho = net.Liquid.Density;
  switch (net.Equip[j].EType) {
    case kPipe: {
      const double d = net.Equip[j].D1, len = net.Equip[j].D2, mu = net.Liquid.Viscosity;
      if (len == 0) return {Fault(kPipe, 2, kZero), true};
      if (rho == 0) return {"DENSITY IS 0", true};
      if (mu == 0) return {"VISCOSITY IS 0", true};
      if (d == 0) return {Fault(kPipe, 1, kZero), true};
      if (d < 0) return {Fault(kPipe, 1, kNegative)};
      if (len < 0) return {Fault(kPipe, 2, kNegative)};
      if (rho < 0) return {"DENSITY IS NEGATIVE"};
      if (mu < 0) return {"VISCOSITY IS NEGATIVE"};
      if (net.Equip[j].D3 < 0) return {Fault(kPipe, 3, kNegative)};
      if (const PipeLaw l = net.Equip[j].Law; l == PipeLaw::kHazenWilliams || l == PipeLaw::kChezyManning) {
        const char* coef = l == PipeLaw::kHazenWilliams ? "HAZEN-WILLIAMS C" : "MANNING N";
        if (net.Equip[j].LawCoef == 0) return {std::string(coef) + " IS 0", true};
        if (net.Equip[j].LawCoef < 0) return {std::string(coef) + " IS NEGATIVE"};
      }
      return {"CHECK THE PIPE DATA"};
    }
    case kValve:
      if (rho == 0) return {"DENSITY IS 0", true};
      if (net.Equip[j].D1 == 0) return {Fault(kValve, 1, kZero), true};
      if (rho < 0) return {"DENSITY IS NEGATIVE"};
      return {"CHECK THE VALVE DATA"};
    case kPump:
      if (net.Equip[j].D5 == 0) return {Fault(kPump, 5, kZero), true};
      if (!(net.Equip[j].Pump->speed > 0)) return {"SPEED IS NOT ABOVE 0", true};
      if (step == Step::kUpdate &&
          net.Item[j].Rise - PumpRiseAt(net, j, PumpEvalFlow(net, j, std::fabs(net.Item[j].Flow))).head == 0) {
        return {"PUMP CURVE IS FLAT", true};
      }
      return {"CHECK THE PUMP DATA"};
    case kGpv:
      if (!(rho > 0)) return {"DENSITY IS NOT ABOVE 0", true};
      return {"CHECK THE HEAD LOSS CURVE"};
    case kCurvePump:
      if (!(net.Equip[j].Pump->speed > 0)) return {"SPEED IS NOT ABOVE 0", true};
      if (rho <= 0) return {"DENSITY IS NOT ABOVE 0", true};
      return {"CHECK THE PUMP CURVE"};
    default:
      return {"CHECK THE EQUIPMENT DATA"};
  }
}

Int16 ErrorNumberFor(const Diagnosis& d, int flags, bool sawNaN) {
  if (d.zeroDivisor || (flags & FE_DIVBYZERO)) return kErrDivisionByZero;
  if (flags & FE_OVERFLOW) return kErrOverflow;
  if ((flags & FE_INVALID) || sawNaN) return kErrIllegalFunctionCall;
  return kErrOverflow;
}

[[noreturn]] void Fail(const Network& net, int j, Step step, int place, int flags, bool sawNaN) {
  const Diagnosis d = Diagnose(net, j, step);
  throw ArithmeticFailure(ErrorNumberFor(d, flags, sawNaN), place, j,
                          EquipmentWhereText(net, j), d.text);
}

// The per-record values the initial flow law writes, computed before any of
// them is stored, so that a failing record is left as it was found.
struct Saved {
  double flow, d4, d5, a, b, c, conduct, linCoef, rise, lowFlow;
};

// A pipe's working D4 and D5 start from 0, which every other kind keeps.
Saved Save(const Network& net, int j) {
  return {net.Item[j].Flow,    0, 0, net.Item[j].CoefA, net.Item[j].CoefB, net.Item[j].CoefC,
          net.Item[j].Conduct, net.Item[j].LinCoef, 0, 0};
}

void Store(Network& net, int j, const Saved& s) {
  net.Item[j].Flow = s.flow;
  net.Item[j].WorkD4 = s.d4;
  net.Item[j].WorkD5 = s.d5;
  net.Item[j].CoefA = s.a;
  net.Item[j].CoefB = s.b;
  net.Item[j].CoefC = s.c;
  net.Item[j].Conduct = s.conduct;
  net.Item[j].LinCoef = s.linCoef;
  net.Item[j].Rise = s.rise;
  net.Item[j].LowFlow = s.lowFlow;
  net.Item[j].Fall = 0;
}

bool AllFinite(std::initializer_list<double> xs, bool& sawNaN) {
  bool ok = true;
  for (double x : xs) {
    if (std::isnan(x)) sawNaN = true;
    if (!std::isfinite(x)) ok = false;
  }
  return ok;
}

}  // namespace

ArithmeticFailure::ArithmeticFailure(Int16 number, int place, int equip, std::string where,
                                     std::string cause)
    : RunTimeError(number, place, ArithmeticKindText(number)),
      equip(equip),
      kind(ArithmeticKindText(number)),
      where(std::move(where)),
      cause(std::move(cause)) {}

namespace {

// A pipe's two powers in its initial law depend only on its diameter within
// a run (density and viscosity are the liquid's). Networks use few
// diameters, so a pass keeps the last few: the same call gives the same bits.
class PipePowers {
 public:
  bool Find(double d, double& d5, double& re) const {
    for (int i = 0; i < count_; ++i) {
      if (key_[i] == std::bit_cast<std::uint64_t>(d)) {
        d5 = d5_[i];
        re = re_[i];
        return true;
      }
    }
    return false;
  }
  void Add(double d, double d5, double re) {
    key_[next_] = std::bit_cast<std::uint64_t>(d);
    d5_[next_] = d5;
    re_[next_] = re;
    next_ = (next_ + 1) % kSize;
    if (count_ < kSize) ++count_;
  }

 private:
  static constexpr int kSize = 8;
  std::array<std::uint64_t, kSize> key_;
  std::array<double, kSize> d5_, re_;
  int count_ = 0, next_ = 0;
};

// A general purpose valve's law at flow (gpm), either way: Conduct, q^2
// over the drop (psi) of its curve's line through the segment bracketing
// q = |flow| (1E-6 gpm at least), LinCoef at the flow itself (near zero on
// its chord), and d ln Conduct / d ln q. Returns whether a divisor was 0.
constexpr double kGpvLeastFlow = 1E-6;
double LinearisationFlow(const Network& net, double flow, double conduct);
bool GpvCoefficients(const Network& net, int j, double flow, double& conduct, double& linCoef, double& slope) {
  const double q = std::max(std::fabs(flow), kGpvLeastFlow);
  const CurveLine line = LossLineAt(*net.Equip[j].LossCurve, q);
  const double dropFt = line.h0 + line.slope * q;
  const double drop = dropFt / law::FtPerPsi(net.Liquid.Density);
  conduct = q * q / drop;
  slope = 2 - line.slope * q / dropFt;
  const double linFlow = LinearisationFlow(net, std::fabs(flow), conduct);
  linCoef = conduct / linFlow;
  return !(drop > 0) || linFlow == 0;
}

// The values InitFlowLaw writes for record j, into s, which starts as the
// record's present values. Neither the network nor the exception flags are
// touched; returns whether a divisor was zero. Not inlined, so that its
// arithmetic stays between the caller's clearing and testing of the flags.
[[gnu::noinline]] bool ComputeInitialLaw(const Network& net, int j, Saved& s, PipePowers* powers) {
  s = Save(net, j);
  const double rho = net.Liquid.Density;
  switch (net.Equip[j].EType) {
    case kPipe: {
      const double d = net.Equip[j].D1, len = net.Equip[j].D2, mu = net.Liquid.Viscosity;
      s.flow = law::PipeStartFlow(d);
      // CoefC: the minor losses' drop per gpm^2, in series with the friction.
      const double minor = HasMinorLoss(net.Equip[j]) ? law::MinorLossCoefficient(MinorLossK(net.Equip[j], d), d, rho) : 0;
      if (net.Equip[j].Law != PipeLaw::kKalvo) {
        // A law an INP file names: its Scale as WorkD4, the flow its
        // Conduct is held below as WorkD5, the roughness and nu D as CoefA
        // and CoefB.
        const law::RefPipe p = law::RefPipeOf(net.Equip[j].Law, d, len, net.Equip[j].D3, net.Equip[j].LawCoef, rho, mu);
        s.d4 = p.scale;
        s.d5 = law::kRefLowFlowGpm;
        s.a = p.roughness;
        s.b = p.wFlow;
        s.c = minor;
        const bool dw = net.Equip[j].Law == PipeLaw::kDarcyWeisbach;
        return len == 0 || rho == 0 || d == 0 || (dw ? mu == 0 : net.Equip[j].LawCoef == 0);
      }
      const double d4Divisor = law::PipeLossDivisor(len, rho);
      const double reDivisor = mu * d;
      double d5Power, rePower;
      if (powers == nullptr || !powers->Find(d, d5Power, rePower)) {
        d5Power = std::pow(d, 5);
        rePower = law::ReynoldsPower(law::ReynoldsPerFlow(rho, mu, d));
        if (powers != nullptr) powers->Add(d, d5Power, rePower);
      }
      s.d4 = d5Power / d4Divisor;
      s.d5 = law::PipeLowFlow(d, mu, rho);
      s.a = law::PipeRoughnessTerm(net.Equip[j].D3);
      s.b = law::PipeReynoldsTerm(rePower);
      s.c = minor;
      return d4Divisor == 0 || rho == 0 || reDivisor == 0;
    }
    case kValve: {
      const double cv = net.Equip[j].D1;
      s.flow = cv;
      s.conduct = law::ValveConduct(cv, rho);  // fixed for the run
      return rho == 0;
    }
    case kPump: {
      const double p0 = net.Equip[j].D1, p50 = net.Equip[j].D2, p100 = net.Equip[j].D3, p150 = net.Equip[j].D4;
      const double r = net.Equip[j].D5, speed = net.Equip[j].Pump->speed;
      // The cubic at speed 1, kept for the screens' records.
      const law::PumpCubic cubic = law::PumpCubicOf(p0, p50, p100, p150, r);
      s.a = cubic.a;
      s.b = cubic.b;
      s.c = cubic.c;
      const PumpStart start = PumpStartOf(net.Equip[j], rho);
      s.flow = start.startFlow;
      s.rise = start.rise;
      s.lowFlow = start.lowFlow;
      return r == 0 || speed == 0;
    }
    case kGpv: {
      s.flow = law::PipeStartFlow(net.Equip[j].D1);
      double linCoef, slope;
      return GpvCoefficients(net, j, s.flow, s.conduct, linCoef, slope) || !(rho > 0);
    }
    case kCurvePump: {
      const PumpStart start = PumpStartOf(net.Equip[j], rho);
      s.flow = start.startFlow;
      s.rise = start.rise;
      s.lowFlow = start.lowFlow;
      return !(net.Equip[j].Pump->speed > 0) || !(rho > 0);
    }
    default:
      if (const FixedConductLaw* own = FixedConductOf(net.Equip[j].EType)) {
        s.flow = own->startFlow(net.Equip[j]);
        s.conduct = own->conduct(net.Equip[j], net.Liquid);  // fixed for the run
        return false;
      }
      // No flow law: the record carries no flow and adds nothing to the matrix.
      s.flow = 0;
      s.conduct = 0;
      s.linCoef = 0;
      return false;
  }
}

bool InitialLawFinite(const Saved& s, bool& sawNaN) {
  return AllFinite({s.flow, s.d4, s.d5, s.a, s.b, s.c, s.conduct, s.rise, s.lowFlow}, sawNaN);
}

// ComputeInitialLaw with record j's own test of the exception flags: raises
// its ArithmeticFailure, with nothing written.
void CheckedInitialLaw(const Network& net, int j, Saved& s) {
  std::feclearexcept(FE_ALL_EXCEPT);
  const bool zeroDivisor = ComputeInitialLaw(net, j, s, nullptr);
  const int flags = std::fetestexcept(kWatchedFlags);
  bool sawNaN = false;
  const bool finite = InitialLawFinite(s, sawNaN);
  if (flags != 0 || zeroDivisor || !finite) {
    Fail(net, j, Step::kInit, kPlaceInit, zeroDivisor ? FE_DIVBYZERO : flags, sawNaN);
  }
}

}  // namespace

void InitFlowLaw(Network& net, int j) {
  Saved s;
  CheckedInitialLaw(net, j, s);
  Store(net, j, s);
}

void InitFlowLawPass(Network& net, int count) {
  // Clearing and testing the flags costs more than a record's arithmetic:
  // they are tested once for the pass, and each record again only when the
  // pass raised one, to find the first that fails.
  std::vector<Saved> laws(static_cast<std::size_t>(count < 0 ? 0 : count) + 1);
  PipePowers powers;
  std::feclearexcept(FE_ALL_EXCEPT);
  bool ok = true;
  for (int j = 1; j <= count; ++j) {
    const bool zeroDivisor = ComputeInitialLaw(net, j, laws[j], &powers);
    bool sawNaN = false;
    if (!InitialLawFinite(laws[j], sawNaN) || zeroDivisor) ok = false;
  }
  if (std::fetestexcept(kWatchedFlags) != 0 || !ok) {
    Saved s;
    for (int j = 1; j <= count; ++j) CheckedInitialLaw(net, j, s);
  }
  for (int j = 1; j <= count; ++j) Store(net, j, laws[j]);
}

namespace {

// Stores a flow law's Conduct and LinCoef for record j, or raises the
// failure they show with the record as it was. Checked explicitly rather
// than through the exception flags: this runs for every item in every
// iteration, and every failure here shows as a zero divisor or an infinite
// or NaN result.
void StoreUpdate(Network& net, int j, double conduct, double linCoef, bool zeroDivisor) {
  bool sawNaN = false;
  const bool finite = AllFinite({conduct, linCoef}, sawNaN);
  if (zeroDivisor || !finite) Fail(net, j, Step::kUpdate, kPlaceUpdate, zeroDivisor ? FE_DIVBYZERO : 0, sawNaN);
  net.Item[j].Conduct = conduct;
  net.Item[j].LinCoef = linCoef;
}

// The flow a law is linearised at: the flow itself, or on the law's linear
// part near zero (FloorFlow, no flow at all included) the floor flow, so
// that LinCoef is the chord's slope there.
double LinearisationFlow(const Network& net, double flow, double conduct) {
  return BelowFloor(flow, conduct, net.Sol.LawFloorDrop) ? FloorFlow(conduct, net.Sol.LawFloorDrop) : flow;
}

// The pipe law's flow for the friction term: below D5 (Re ~5000), friction
// at Re ~5000.
double PipeEvalFlow(const Network& net, int j, double flow) { return law::PipeEvalFlow(net.Item[j].WorkD5, flow); }

// Conduct from the pipe's log term, and LinCoef at the flow itself, also
// below D5, so that at the solution LinCoef * dP is the law's flow
// sqrt(Conduct * dP); near zero the chord's slope (LinearisationFlow). The
// friction's Conduct is in series with the minor losses' (CoefC).
// Returns whether the divisor was zero.
bool PipeCoefficients(const Network& net, double flow, double lnTerm, double d4, double minorLoss, double& conduct,
                      double& linCoef) {
  conduct = law::WithMinorLoss(law::PipeConduct(lnTerm, d4), minorLoss);
  const double linFlow = LinearisationFlow(net, flow, conduct);
  linCoef = conduct / linFlow;
  return linFlow == 0;
}

// The same for a pipe whose law an INP file names (InitFlowLaw's terms),
// and its d ln Conduct / d ln q into slope, with the minor losses in series
// as for KALVO's own.
bool RefPipeCoefficients(const Network& net, int j, double flow, double& conduct, double& linCoef, double& slope) {
  const ItemState& it = net.Item[j];
  const law::RefPipe p{net.Equip[j].Law, it.WorkD4, it.CoefA, it.CoefB};
  conduct = law::WithMinorLoss(law::RefPipeConduct(p, flow, slope), it.CoefC);
  if (it.CoefC != 0) slope *= 1 - it.CoefC * conduct;
  const double linFlow = LinearisationFlow(net, flow, conduct);
  linCoef = conduct / linFlow;
  return linFlow == 0;
}

bool KalvoPipe(const EquipRecord& e) { return e.EType == kPipe && e.Law == PipeLaw::kKalvo; }

}  // namespace

void UpdateFlowLaw(Network& net, int j) {
  double q = std::fabs(net.Item[j].Flow);
  double conduct = net.Item[j].Conduct, linCoef;
  bool zeroDivisor = false;
  switch (net.Equip[j].EType) {
    case kPipe: {
      if (net.Equip[j].Law != PipeLaw::kKalvo) {
        double slope;
        zeroDivisor = RefPipeCoefficients(net, j, q, conduct, linCoef, slope);
        break;
      }
      const double flow = q;
      q = PipeEvalFlow(net, j, flow);
      const double lnTerm = law::PipeLogTerm(net.Item[j].CoefA, net.Item[j].CoefB, q);
      zeroDivisor = PipeCoefficients(net, flow, lnTerm, net.Item[j].WorkD4, net.Item[j].CoefC, conduct, linCoef);
      break;
    }
    case kValve: {
      // Linearised at the flow itself, as a pipe is.
      const double linFlow = LinearisationFlow(net, q, conduct);
      linCoef = conduct / linFlow;
      zeroDivisor = linFlow == 0;
      break;
    }
    case kGpv: {
      double slope;
      zeroDivisor = GpvCoefficients(net, j, q, conduct, linCoef, slope);
      break;
    }
    case kPump:
    case kCurvePump: {
      const double flow = q;
      q = PumpEvalFlow(net, j, q);
      const CurveHead rise = PumpRiseAt(net, j, q);
      const double h = rise.head, slope = rise.slope;
      if (RiseFollowsFlow(net.Equip[j]) && std::isfinite(h)) net.Item[j].Rise = 2 * h;
      const double drop = net.Item[j].Rise - h;
      conduct = law::PumpConduct(q, drop);
      // Below the low flow (0.1 R) the law holds Conduct at its value there;
      // LinCoef is taken at the flow itself, as a pipe's below D5.
      const double linFlow = LinearisationFlow(net, flow, conduct);
      linCoef = conduct / linFlow;
      zeroDivisor = drop == 0 || linFlow == 0;
      if (!zeroDivisor && std::isfinite(slope)) net.Item[j].Fall = -slope;
      break;
    }
    default: {
      const FixedConductLaw* own = FixedConductOf(net.Equip[j].EType);
      if (own == nullptr) return;
      // As a valve's: linearised at the flow itself, or near zero on its
      // chord.
      const double linFlow = LinearisationFlow(net, q, conduct);
      linCoef = conduct / linFlow;
      zeroDivisor = linFlow == 0;
      break;
    }
  }
  StoreUpdate(net, j, conduct, linCoef, zeroDivisor);
}

void UpdateFlowLawPass(Network& net, int count) { UpdateFlowLawPass(net, count, nullptr); }

void UpdateFlowLawPass(Network& net, int count, double* frictionSlope) {
  // One pipe's law is a chain of a power, a division, a logarithm and
  // another division, each waiting for the one before. Taken step by step
  // over a block of pipes, the steps of different pipes overlap. The
  // records are then stored in order, as UpdateFlowLaw would store them one
  // by one. Blocks of a fixed size keep the work tables on the stack at any
  // size of network.
  constexpr int kBlock = 128;
  std::array<int, kBlock> pipe;
  std::array<double, kBlock> flow, q, term, arg;
  for (int from = 1; from <= count;) {
    int pipes = 0;
    int to = from;
    for (; to <= count && pipes < kBlock; ++to) {
      if (KalvoPipe(net.Equip[to])) pipe[static_cast<std::size_t>(pipes++)] = to;
    }
    for (int i = 0; i < pipes; ++i) {
      flow[i] = std::fabs(net.Item[pipe[i]].Flow);
      q[i] = PipeEvalFlow(net, pipe[i], flow[i]);
    }
    for (int i = 0; i < pipes; ++i) term[i] = law::ReynoldsPower(q[i]);
    for (int i = 0; i < pipes; ++i) {
      term[i] = law::PipeFrictionArgument(net.Item[pipe[i]].CoefB, term[i], net.Item[pipe[i]].CoefA);
    }
    for (int i = 0; i < pipes; ++i) arg[i] = term[i];
    for (int i = 0; i < pipes; ++i) term[i] = std::log(term[i]);
    int i = 0;
    for (int j = from; j < to; ++j) {
      if (i < pipes && pipe[i] == j) {
        double conduct, linCoef;
        const bool zeroDivisor = PipeCoefficients(net, flow[i], term[i], net.Item[j].WorkD4, net.Item[j].CoefC, conduct, linCoef);
        StoreUpdate(net, j, conduct, linCoef, zeroDivisor);
        if (frictionSlope != nullptr) {
          // Conduct = D4 ln(CoefB / q^k + CoefA)^2 with k the Reynolds
          // exponent: d ln Conduct / d ln q = -2 k (1 - CoefA / arg) / ln(arg),
          // where the friction follows the flow (above D5); with minor losses
          // M in series, times 1 / (1 + M Conduct_f) = 1 - M Conduct.
          const double m = net.Item[j].CoefC;
          frictionSlope[j] =
              flow[i] < q[i] ? 0.0 : -2 * law::kReExponent * (1 - net.Item[j].CoefA / arg[i]) / term[i];
          if (m != 0) frictionSlope[j] *= 1 - m * conduct;
        }
        ++i;
      } else if (net.Equip[j].EType == kPipe) {
        double conduct, linCoef, slope;
        const bool zeroDivisor = RefPipeCoefficients(net, j, std::fabs(net.Item[j].Flow), conduct, linCoef, slope);
        StoreUpdate(net, j, conduct, linCoef, zeroDivisor);
        if (frictionSlope != nullptr) frictionSlope[j] = slope;
      } else if (net.Equip[j].EType == kGpv) {
        double conduct, linCoef, slope;
        const bool zeroDivisor = GpvCoefficients(net, j, std::fabs(net.Item[j].Flow), conduct, linCoef, slope);
        StoreUpdate(net, j, conduct, linCoef, zeroDivisor);
        if (frictionSlope != nullptr) frictionSlope[j] = slope;
      } else {
        UpdateFlowLaw(net, j);
        if (frictionSlope != nullptr) frictionSlope[j] = 0;
      }
    }
    from = to;
  }
}

void FlowFailure(const Network& net, int j, bool sawNaN) { Fail(net, j, Step::kFlow, kPlaceFlow, 0, sawNaN); }

}  // namespace kalvo
