// A pump's curves and running data beyond D1..D5 (JSON and INP networks
// only), and the law of a pump by its curve: the head it adds at a flow, as
// the reference solver fits a curve of one point, of three from no flow, or
// of any other number of points, or of a constant power. Units: flow gpm,
// head ft of the liquid, power hp.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace kalvo {

// A point of a curve: flow (gpm) and its value (head ft, or a fraction).
struct CurvePoint {
  double flow = 0, value = 0;
  bool operator==(const CurvePoint&) const = default;
};
using Curve = std::vector<CurvePoint>;

// What a pump carries besides D1..D5. A curve pump has a head curve or a
// constant power; any pump may run at a relative speed, and give its
// efficiency and its NPSH required, each a number or a curve by flow.
struct PumpData {
  Curve head;           // curve_pump: (gpm, ft), flows rising, heads falling
  double powerHp = 0;   // curve_pump without a head curve: constant power (hp)
  double speed = 1;     // relative speed, by the affinity laws
  double efficiency = 0;  // a fraction above 0 and at most 1; 0: none given
  Curve efficiencyCurve;  // (gpm, fraction); empty: efficiency
  double npshFt = 0;      // NPSH required (ft); 0: none given
  Curve npshCurve;        // (gpm, ft); empty: npshFt
  bool operator==(const PumpData&) const = default;
  // Whether anything here differs from a pump with its D1..D5 alone.
  bool Given() const { return *this != PumpData{}; }
};

// A value a record holds apart from itself: a record without one (every
// pipe, valve and inlet/outlet) pays a pointer; one with it holds its own,
// copied with the record and compared by value. Read through * and ->
// (T{} where none is held); Edit() makes one to change.
template <typename T>
class Boxed {
 public:
  Boxed() = default;
  // A value stands for its box: T{} for none.
  Boxed(const T& v) : p_(v == T{} ? nullptr : std::make_unique<T>(v)) {}
  Boxed(const Boxed& o) : p_(o.p_ ? std::make_unique<T>(*o.p_) : nullptr) {}
  Boxed(Boxed&&) noexcept = default;
  Boxed& operator=(const Boxed& o) {
    if (this != &o) p_ = o.p_ ? std::make_unique<T>(*o.p_) : nullptr;
    return *this;
  }
  Boxed& operator=(Boxed&&) noexcept = default;
  const T& operator*() const { return p_ ? *p_ : None(); }
  const T* operator->() const { return &**this; }
  T& Edit() {
    if (!p_) p_ = std::make_unique<T>();
    return *p_;
  }
  bool operator==(const Boxed& o) const { return **this == *o; }

 private:
  static const T& None() {
    static const T none{};
    return none;
  }
  std::unique_ptr<T> p_;
};

// How a head curve is read, as the reference solver reads it: one point is
// the design point of a power law through 4/3 of its head at no flow and no
// head at twice its flow; three points from no flow give a power law
// through them; any other curve is linear between its points (and beyond
// its ends along its first and last pieces).
enum class CurveForm { kPower, kLinear, kConstantPower };

// The law of a pump by its curve at speed 1: for kPower, head
// a + b q^c (b < 0); for kLinear the points; for kConstantPower the head
// k / q (ft gpm). shutoff is the head at no flow (kPower a, kLinear the
// first piece's at 0); designFlow the flow its iteration starts from
// (the reference solver's: the design flow, or for a linear curve the
// middle of its flows).
struct CurveLaw {
  CurveForm form = CurveForm::kLinear;
  double a = 0, b = 0, c = 1, k = 0;
  double shutoff = 0, designFlow = 0;
};

// The ft gpm of head one hp gives: 550 ft lbf/s of power over the liquid's
// weight per gpm; the reference solver's constant 8.814 ft cfs per hp is
// this for water of 62.4 lb/ft^3.
double HeadFlowPerHp(double density);

// Why a head curve (or power) cannot make a pump law, or "" when it can:
// "its flows do not rise", "its heads do not fall", ...
std::string CurveFault(const Curve& head);
// The law of a pump with head curve head (CurveFault says none) or, with
// no curve, of constant power powerHp in a liquid of density (lb/ft^3).
CurveLaw CurveLawOf(const Curve& head, double powerHp, double density);

// The head (ft) the law adds at flow q >= 0 (gpm) at relative speed s, and
// its slope dHead/dq (ft/gpm) there. The affinity laws: a head curve at
// speed s is s^2 H(q / s); a constant power's is s^3 k / q.
struct CurveHead {
  double head, slope;
};
CurveHead CurveHeadAt(const CurveLaw& law, const Curve& head, double s, double q);

// A curve of values by flow at q, linear between its points and held at
// its end values beyond them.
double CurveValueAt(const Curve& curve, double q);

// A head loss curve (a gpv's): (gpm, ft) points, flows rising from 0 or
// above, losses rising, none below 0 at any flow (the first segment's
// line meets no flow at 0 ft or above). Why one is not, or "" when it is.
std::string LossCurveFault(const Curve& loss);
// The line of the curve's segment that brackets flow q >= 0, the first or
// the last beyond its ends, as the reference solver takes it: the loss at
// no flow on that line (ft) and its slope (ft/gpm); NaN for a curve of
// fewer than two points.
struct CurveLine {
  double h0, slope;
};
CurveLine LossLineAt(const Curve& loss, double q);

// The pump's efficiency at flow q (a fraction), or 0 where none is given.
double EfficiencyAt(const PumpData& p, double q);
// The pump's NPSH required at flow q (ft), or 0 where none is given.
double NpshRequiredAt(const PumpData& p, double q);

}  // namespace kalvo
