#include "solver/flow_laws.h"

#include <cfenv>
#include <cmath>
#include <initializer_list>
#include <string>
#include <utility>

#include "core/places.h"

namespace kalvo {

namespace {

constexpr int kPlaceInit = place::kSolver + 1;
constexpr int kPlaceUpdate = place::kSolver + 2;
constexpr int kPlaceFlow = place::kSolver + 3;

constexpr std::size_t kTextWidth = 38;  // interior of the solver window
constexpr int kWatchedFlags = FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW;

// Exponent of the Reynolds number in the friction factor (not 0.9).
constexpr double kReExponent = 0.9000001;

// A pipe flow below this fraction of D5 is linearised as no flow.
constexpr double kNoFlow = 1e-12;

enum class Step { kInit, kUpdate, kFlow };

// What in the data made a flow law fail, and whether it is a zero divisor.
struct Diagnosis {
  std::string text;
  bool zeroDivisor = false;
};

double PumpHead(const Network& net, int j, double q) {
  return (q * net.CoefA[j] + net.D1[j]) + q * net.CoefB[j] * q + q * net.CoefC[j] * q * q;
}

double PumpEvalFlow(const Network& net, int j) {
  double q = std::fabs(net.Flow[j]);
  if (0.1 * net.D5[j] > q) q = 0.1 * net.D5[j];
  return q;
}

Diagnosis Diagnose(const Network& net, int j, Step step) {
  const double rho = net.Density;
  switch (net.EType[j]) {
    case kPipe: {
      const double d = net.D1[j], len = net.D2[j], mu = net.Viscosity;
      if (len == 0) return {"LENGTH IS 0", true};
      if (rho == 0) return {"DENSITY IS 0", true};
      if (mu == 0) return {"VISCOSITY IS 0", true};
      if (d == 0) return {"DIAMETER IS 0", true};
      if (d < 0) return {"DIAMETER IS NEGATIVE"};
      if (len < 0) return {"LENGTH IS NEGATIVE"};
      if (rho < 0) return {"DENSITY IS NEGATIVE"};
      if (mu < 0) return {"VISCOSITY IS NEGATIVE"};
      if (net.D3[j] < 0) return {"ROUGHNESS IS NEGATIVE"};
      return {"CHECK THE PIPE DATA"};
    }
    case kValve:
      if (rho == 0) return {"DENSITY IS 0", true};
      if (net.D1[j] == 0) return {"CV IS 0", true};
      if (step == Step::kUpdate && net.Flow[j] == 0) return {"FLOW IS 0 (EQUAL END PRESSURES)", true};
      if (rho < 0) return {"DENSITY IS NEGATIVE"};
      return {"CHECK THE VALVE DATA"};
    case kPump:
      if (net.D5[j] == 0) return {"RATED FLOW IS 0", true};
      if (step == Step::kUpdate && net.D1[j] - PumpHead(net, j, PumpEvalFlow(net, j)) == 0) {
        return {"PUMP CURVE IS FLAT", true};
      }
      return {"CHECK THE PUMP DATA"};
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
  throw ArithmeticFailure(ErrorNumberFor(d, flags, sawNaN), place, static_cast<Int16>(j),
                          EquipmentWhereText(net, j), d.text);
}

// The per-record values a flow law writes, so a failing call can leave the
// record as it found it.
struct Saved {
  double flow, d4, d5, a, b, c, conduct, linCoef;
};

Saved Save(const Network& net, int j) {
  return {net.Flow[j],  net.D4[j],   net.D5[j],      net.CoefA[j],
          net.CoefB[j], net.CoefC[j], net.Conduct[j], net.LinCoef[j]};
}

void Restore(Network& net, int j, const Saved& s) {
  net.Flow[j] = s.flow;
  net.D4[j] = s.d4;
  net.D5[j] = s.d5;
  net.CoefA[j] = s.a;
  net.CoefB[j] = s.b;
  net.CoefC[j] = s.c;
  net.Conduct[j] = s.conduct;
  net.LinCoef[j] = s.linCoef;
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

ArithmeticFailure::ArithmeticFailure(Int16 number, int place, Int16 equip, std::string where,
                                     std::string cause)
    : RunTimeError(number, place, ArithmeticKindText(number)),
      equip(equip),
      kind(ArithmeticKindText(number)),
      where(std::move(where)),
      cause(std::move(cause)) {}

std::string ArithmeticKindText(Int16 number) {
  switch (number) {
    case kErrDivisionByZero:
      return "DIVISION BY ZERO";
    case kErrOverflow:
      return "OVERFLOW";
    case kErrIllegalFunctionCall:
      return "INVALID OPERATION";
    default:
      return "ARITHMETIC ERROR";
  }
}

std::string EquipmentWhereText(const Network& net, int j) {
  std::string type;
  switch (net.EType[j]) {
    case kPipe: type = "PIPE "; break;
    case kValve: type = "VALVE "; break;
    case kPump: type = "PUMP "; break;
    case kInOut: type = "IN/OUTLET "; break;
    default: type = "EQUIPMENT "; break;
  }
  std::string text = "AT " + type + net.EName[j];
  if (text.size() > kTextWidth) text.resize(kTextWidth);
  return text;
}

void InitFlowLaw(Network& net, int j) {
  const Saved saved = Save(net, j);
  const double rho = net.Density;
  bool zeroDivisor = false;
  std::feclearexcept(FE_ALL_EXCEPT);
  switch (net.EType[j]) {
    case kPipe: {
      const double d = net.D1[j], len = net.D2[j], mu = net.Viscosity;
      net.Flow[j] = 24.4 * d * d;  // about 10 ft/s
      const double d4Divisor = len * 0.000286 * rho;
      net.D4[j] = std::pow(d, 5) / d4Divisor;
      net.D5[j] = d * 98.8 * mu / rho;  // flow at a Reynolds number of about 5000
      // D3 is roughness in ft over diameter in inches: 12 x D3 is the true ratio.
      net.CoefA[j] = 12 * net.D3[j] / 3.7;
      const double reDivisor = mu * d;
      net.CoefB[j] = 5.74 / std::pow(rho * 50.6 / reDivisor, kReExponent);
      zeroDivisor = d4Divisor == 0 || rho == 0 || reDivisor == 0;
      break;
    }
    case kValve: {
      const double cv = net.D1[j];
      net.Flow[j] = cv;
      net.Conduct[j] = 62.4 * cv * cv / rho;  // fixed for the run
      zeroDivisor = rho == 0;
      break;
    }
    case kPump: {
      const double p0 = net.D1[j], p50 = net.D2[j], p100 = net.D3[j], p150 = net.D4[j];
      const double r = net.D5[j];
      net.Flow[j] = r;
      // Cubic through the four points, with the decimal constants as given.
      net.CoefA[j] = (-3.66666 * p0 + 6 * p50 - 3 * p100 + 0.666666 * p150) / r;
      net.CoefB[j] = (4 * p0 - 10 * p50 + 8 * p100 - 2 * p150) / (r * r);
      net.CoefC[j] = (-1.33333 * p0 + 4 * p50 - 4 * p100 + 1.33333 * p150) / (r * r * r);
      zeroDivisor = r == 0;
      break;
    }
    default:
      // No flow law: the record carries no flow and adds nothing to the matrix.
      net.Flow[j] = 0;
      net.Conduct[j] = 0;
      net.LinCoef[j] = 0;
      break;
  }
  const int flags = std::fetestexcept(kWatchedFlags);
  bool sawNaN = false;
  const bool finite = AllFinite({net.Flow[j], net.D4[j], net.D5[j], net.CoefA[j], net.CoefB[j],
                                 net.CoefC[j], net.Conduct[j]},
                                sawNaN);
  if (flags != 0 || zeroDivisor || !finite) {
    Restore(net, j, saved);
    Fail(net, j, Step::kInit, kPlaceInit, zeroDivisor ? FE_DIVBYZERO : flags, sawNaN);
  }
}

// Checked explicitly rather than through the exception flags: this runs for
// every item in every iteration, and every failure here shows as a zero
// divisor or an infinite or NaN result.
void UpdateFlowLaw(Network& net, int j) {
  const double conduct0 = net.Conduct[j], linCoef0 = net.LinCoef[j];
  double q = std::fabs(net.Flow[j]);
  bool zeroDivisor = false;
  switch (net.EType[j]) {
    case kPipe: {
      const double flow = q;
      if (net.D5[j] > q) q = net.D5[j];  // below Re ~5000, friction at Re ~5000
      const double lnTerm = std::log(net.CoefB[j] / std::pow(q, kReExponent) + net.CoefA[j]);
      net.Conduct[j] = lnTerm * lnTerm * net.D4[j];
      // Linearised at the flow itself, also below D5, so that at the solution
      // LinCoef * dP is the law's flow sqrt(Conduct * dP). A flow below
      // kNoFlow * D5 (0 exactly, or far below any tolerance) counts as no
      // flow and is linearised at D5: a huge coefficient would only cost the
      // neighbouring nodes their precision.
      const double linFlow = flow >= kNoFlow * q ? flow : q;
      net.LinCoef[j] = net.Conduct[j] / linFlow;
      zeroDivisor = linFlow == 0;
      break;
    }
    case kValve:
      net.LinCoef[j] = net.Conduct[j] / q;  // no lower limit on the flow
      zeroDivisor = q == 0;
      break;
    case kPump: {
      if (0.1 * net.D5[j] > q) q = 0.1 * net.D5[j];
      const double h = PumpHead(net, j, q);
      const double drop = net.D1[j] - h;
      net.Conduct[j] = std::fabs(q * q / drop);
      net.LinCoef[j] = net.Conduct[j] / q;
      zeroDivisor = drop == 0 || q == 0;
      break;
    }
    default:
      return;
  }
  bool sawNaN = false;
  const bool finite = AllFinite({net.Conduct[j], net.LinCoef[j]}, sawNaN);
  if (zeroDivisor || !finite) {
    net.Conduct[j] = conduct0;
    net.LinCoef[j] = linCoef0;
    Fail(net, j, Step::kUpdate, kPlaceUpdate, zeroDivisor ? FE_DIVBYZERO : 0, sawNaN);
  }
}

double FlowFromPressures(const Network& net, int j) {
  const Int16 type = net.EType[j];
  if (type != kPipe && type != kValve && type != kPump) return 0;
  const double pu = net.NodePress[net.UpNodeNo[j]];
  const double pv = net.NodePress[net.DnNodeNo[j]];
  const double delta = type == kPump ? (net.D1[j] + pu) - pv : pu - pv;
  const double s = delta < 0 ? -1 : 1;
  const double q = s * std::sqrt(net.Conduct[j] * std::fabs(delta));
  if (!std::isfinite(q)) Fail(net, j, Step::kFlow, kPlaceFlow, 0, std::isnan(q));
  return q;
}

}  // namespace kalvo
