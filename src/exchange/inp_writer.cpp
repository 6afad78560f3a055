#include "exchange/inp_writer.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <map>
#include <set>
#include <string_view>
#include <unordered_map>

#include "core/equipment_types.h"
#include "core/fittings.h"
#include "core/flow_formulas.h"
#include "core/numtext.h"
#include "core/pump_curves.h"
#include "core/text.h"
#include "exchange/inp_units.h"

namespace kalvo {

// How KALVO's laws become EPANET's (US units: flow gpm = 448.831 x cfs, head
// in ft, pipe diameter in inches, Darcy-Weisbach roughness in millifeet,
// pressure psi = 0.4333 x specific gravity x ft of head). The values are
// worked out so, then written in the file's units (InpFileUnits): every
// value a row writes that has a unit goes through it.
//
// Liquid. One ft of liquid is Density / 144 psi in KALVO and 0.4333 SG psi in
// EPANET, so SG = Density / (144 x 0.4333). Every KALVO pressure then becomes
// a head as ft = psi x 144 / Density, and elevations carry over unchanged.
//
// Pipe. KALVO: dP = 0.000286 L rho Q^2 / (d^5 ln(e/3.7 + 5.74/Re^0.9000001)^2)
// with Re = 50.6 Q rho / (d mu) (Q gpm, d in, mu cP) and the relative
// roughness e = 12 D3 (D3 is the absolute roughness in ft over the diameter
// in inches; the solver mends the unit with the factor 12). Since
// 1/ln(x)^2 = f / ((ln 10)^2 / 4) for the Swamee-Jain factor
// f = 0.25 / log10(x)^2, dP = 0.000286 x 4/(ln 10)^2 x f L rho Q^2 / d^5.
// EPANET: h = f x 8 L' q^2 / (32.2 pi^2 D^5) (q cfs, D ft) with
// f = 0.25 / log10(e/3.7 + 5.74/Re'^0.9), Re' = 4 q / (pi D nu).
// - Same relative roughness: EPANET's e is roughness / D, so the roughness
//   is 12 D3 x d/12 ft = 1000 D3 d millifeet, the absolute roughness as
//   entered.
// - Same Reynolds number with D = d/12: 4 (Q/448.831) / (pi (d/12) nu) =
//   50.6 Q rho / (d mu) gives nu = 48 mu / (448.831 pi 50.6 rho) ft^2/s for
//   every pipe, written relative to EPANET's water, 1.1E-5 ft^2/s.
// - Same loss: h x rho/144 = dP gives the length
//   L' = L x 144 x 0.000286 x 4/(ln 10)^2 x 448.831^2 x 32.2 pi^2 / 8 / 12^5
//   (about 0.99926 L; the factor is KALVO's rounded 0.000286).
// Not matched: KALVO evaluates the friction at flow D5 (Re 4999.28) for any
// smaller flow; EPANET uses its transition (Re 2000 to 4000) and laminar
// laws there. The exponent of Re is 0.9000001 in KALVO and 0.9 in EPANET, a
// relative difference of Re^1E-7 - 1 (about 1E-6) in the 5.74/Re term.
//
// Valve. KALVO: dP = (rho/62.4) (Q/Cv)^2 psi, a head of
// h = (144/62.4) (Q/Cv)^2 ft. EPANET's throttle control valve with setting K
// loses h = 0.02517 K / D^4 x q^2 (D ft, q cfs). With D = 12 in (1 ft):
// K = 144 x 448.831^2 / (62.4 x 0.02517 x Cv^2). The law has no clamp, so
// it matches for every flow and both directions.
//
// Pump. KALVO adds P0 - Q^2 |P0 - H(q)| / q^2 psi at flow Q, q = max(Q, 0.1 R),
// H the cubic through the four points with the decimal constants; this is
// H(Q) from 0.1 R up and a parabola through P0 below. The head curve samples
// this gain (in ft) evenly from 0 to 2 R (0.1 R among the samples, where
// the two pieces meet), the spacing halved from 0.05 R until linear
// interpolation stays within 0.001 psi of the gain between the samples,
// then halved again where the curve is so flat (near shut-off) that the
// interpolation would move the flow against a flat system curve by more
// than .05 gpm + 1E-4 Q, plus the operating point of a solved network; the
// spacing is stated in the title. A pump never runs backwards in
// EPANET (it closes), while KALVO evaluates the curve at |Q|.
//
// Inlet/outlet. A reservoir whose head is the node's elevation plus the
// gauge pressure D1 as head. Solved nodes are junctions with NetFlow (gpm,
// positive withdrawn) as demand.
//
// IDs. A name EPANET refuses (see IsValidInpId) gets a substitute: each
// refused character becomes '_', a leading '[' too, the result is cut to 31
// characters ("_" for an empty name); if that ID is already taken (IDs are
// compared without regard to case, nodes and links apart) it is cut to 27
// characters and "~2", "~3", ... is appended. Every substitute is listed in a
// comment at the top of the file.

namespace {

constexpr double kGpmPerCfs = kInpGpmPerCfs;
constexpr double kEpanetWaterNu = kInpWaterViscosityFt2s;  // ft^2/s
constexpr double kTcvConstant = kInpTcvConstant;
constexpr double kValveDiameterIn = 12;
constexpr int kPumpSamples = 40;  // the coarsest sampling: intervals of 0.05 R up to 2 R
constexpr int kMaxPumpSamples = 40 << 12;
constexpr std::size_t kMaxId = 31;
// EPANET refuses a roughness of 0; a smooth pipe is written with this one
// (mft), whose relative roughness (below 1E-100) vanishes beside the
// friction factor's Reynolds term at any flow (above 1E-10).
constexpr double kSmoothRoughnessMft = 1E-100;

const double kLengthFactor = kInpPipeLengthFactor;
// The least gap EPANET takes between the minimum and required pressures.
constexpr double kInpLeastPressureRange = 0.1;

std::string Num(double x) { return ShortestNumber(x); }

bool Allowed(unsigned char c) { return c > 0x20 && c < 0x7F && c != ';' && c != '"'; }

// Printable form of a name for a comment: other bytes as \xNN.
std::string Escaped(std::string_view name) {
  std::string out;
  for (unsigned char c : name) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      static constexpr char kHex[] = "0123456789ABCDEF";
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// Hands out IDs for one namespace (nodes or links).
class IdSpace {
 public:
  explicit IdSpace(InpSubstitute::Kind kind) : kind_(kind) {}
  void Reserve(std::string_view name) {
    if (IsValidInpId(name)) taken_.insert(Lower(name));
  }
  std::string Assign(std::string_view name, std::vector<InpSubstitute>& subs) {
    if (IsValidInpId(name) && !assigned_.contains(Lower(name))) {
      assigned_.insert(Lower(name));
      return std::string(name);
    }
    std::string base;
    for (unsigned char c : name) base += Allowed(c) ? static_cast<char>(c) : '_';
    if (base.empty()) base = "_";
    if (base[0] == '[') base[0] = '_';
    if (base.size() > kMaxId) base.resize(kMaxId);
    std::string id = base;
    for (int k = 2; taken_.contains(Lower(id)) || assigned_.contains(Lower(id)); ++k) {
      id = base.substr(0, 27) + "~" + std::to_string(k);
    }
    taken_.insert(Lower(id));
    assigned_.insert(Lower(id));
    subs.push_back({kind_, std::string(name), id});
    return id;
  }

 private:
  InpSubstitute::Kind kind_;
  std::set<std::string> taken_;     // valid names of the network, and substitutes
  std::set<std::string> assigned_;  // IDs already in the file
};

// The pressure a pump adds at flow Q >= 0 (psi), as KALVO's law gives it.
struct PumpLaw {
  double p0;
  law::PumpCubic cubic;
  double r;
  double Gain(double flow) const { return law::PumpRise(p0, cubic, r, flow); }
};

PumpLaw PumpLawOf(const Network& net, int j) {
  const EquipRecord& e = net.Equip[j];
  return {e.D1, law::PumpCubicOf(e.D1, e.D2, e.D3, e.D4, e.D5), e.D5};
}

bool Finite(double x) { return std::isfinite(x); }

[[noreturn]] void Refuse(const std::string& what) { throw InpExportError(what); }

// A value computed for the file, which must be a number EPANET can read
// back; field and item say which one is not.
double Checked(double x, const char* field, const std::string& item) {
  if (!Finite(x)) Refuse(std::string(field) + " is not a finite number" + (item.empty() ? "" : " at " + item));
  return x;
}

// The head loss formula of the file: Hazen-Williams or Chezy-Manning where
// every pipe follows it, else Darcy-Weisbach (KALVO's own pipes written as
// above). EPANET takes one formula per file: a network mixing
// Hazen-Williams or Chezy-Manning with any other law is refused, naming two
// pipes that differ.
PipeLaw FileLaw(const Network& net) {
  const EquipRecord* first = nullptr;
  for (int j = 1; j <= net.NumEquip; ++j) {
    const EquipRecord& e = net.Equip[j];
    if (e.EType != kPipe) continue;
    if (first == nullptr) {
      first = &e;
      continue;
    }
    // Hazen-Williams and Chezy-Manning take a coefficient; the two
    // Darcy-Weisbach laws a roughness.
    const bool coef = PipeLawCoefKey(first->Law) != nullptr;
    const bool same = coef ? e.Law == first->Law : PipeLawCoefKey(e.Law) == nullptr;
    if (!same) {
      Refuse("EPANET takes one head loss formula for every pipe; " + Escaped(first->EName) + " (" +
             PipeLawWord(first->Law) + ") and " + Escaped(e.EName) + " (" + PipeLawWord(e.Law) + ") differ");
    }
  }
  return first != nullptr && PipeLawCoefKey(first->Law) != nullptr ? first->Law : PipeLaw::kDarcyWeisbach;
}

void CheckData(const Network& net) {
  if (net.NotCompiled != 0) Refuse("the network is not compiled");
  FileLaw(net);
  if (!(net.Liquid.Density > 0) || !Finite(net.Liquid.Density)) Refuse("the liquid's density is not above 0");
  if (!(net.Liquid.Viscosity > 0) || !Finite(net.Liquid.Viscosity)) Refuse("the liquid's viscosity is not above 0");
  for (int j = 1; j <= net.NumEquip; ++j) {
    const std::string at = " at " + Escaped(net.Equip[j].EName);
    switch (net.Equip[j].EType) {
      case kPipe:
        if (!(net.Equip[j].D1 > 0) || !Finite(net.Equip[j].D1)) Refuse("pipe diameter is not above 0" + at);
        if (!(net.Equip[j].D2 > 0) || !Finite(net.Equip[j].D2)) Refuse("pipe length is not above 0" + at);
        if (!(net.Equip[j].D3 >= 0) || !Finite(net.Equip[j].D3)) Refuse("pipe roughness is negative" + at);
        if (PipeLawCoefKey(net.Equip[j].Law) != nullptr &&
            (!(net.Equip[j].LawCoef > 0) || !Finite(net.Equip[j].LawCoef))) {
          Refuse(std::string("pipe ") + PipeLawCoefKey(net.Equip[j].Law) + " is not above 0" + at);
        }
        break;
      case kValve:
        if (!(net.Equip[j].D1 > 0) || !Finite(net.Equip[j].D1)) Refuse("valve Cv is not above 0" + at);
        break;
      case kPump:
        if (!(net.Equip[j].D5 > 0) || !Finite(net.Equip[j].D5)) Refuse("pump rated flow is not above 0" + at);
        for (double p : {net.Equip[j].D1, net.Equip[j].D2, net.Equip[j].D3, net.Equip[j].D4}) {
          if (!Finite(p)) Refuse("pump pressure is not a number" + at);
        }
        break;
      case kInOut:
        if (!Finite(net.Equip[j].D1)) Refuse("inlet/outlet pressure is not a number" + at);
        break;
      default:
        // A kind of the table that has no row here.
        if (const EquipType* t = FindEquipType(net.Equip[j].EType)) {
          if (t->law == EquipLaw::kPump) break;  // a curve pump, checked as it was read
          if (t->law == EquipLaw::kLossCurve) {
            if (!(net.Equip[j].D1 > 0) || !Finite(net.Equip[j].D1)) Refuse(KindWithArticle(t->code) + "'s diameter is not above 0" + at);
            if (!LossCurveFault(*net.Equip[j].LossCurve).empty()) Refuse(KindWithArticle(t->code) + "'s head loss curve cannot be written" + at);
            break;
          }
          if (t->control != ControlKind::kNone) {
            if (!(net.Equip[j].D1 > 0) || !Finite(net.Equip[j].D1)) Refuse(KindWithArticle(t->code) + "'s diameter is not above 0" + at);
            if (!Finite(net.Equip[j].D2) || FaultOf(net.Equip[j].D2, t->fields[1].limit) != ValueFault::kNone) {
              Refuse(KindWithArticle(t->code) + "'s setting is out of range" + at);
            }
            if (!(net.Equip[j].D3 >= 0) || !Finite(net.Equip[j].D3)) Refuse(KindWithArticle(t->code) + "'s open loss coefficient is negative" + at);
            // EPANET refuses a PRV, PSV or FCV joined to a reservoir, which
            // every fixed-pressure node becomes (its error 219).
            if (t->control != ControlKind::kPbv) {
              for (const int n : {net.Comp.UpNodeNo[j], net.Comp.DnNodeNo[j]}) {
                if (n > net.Comp.NumUnknown && n <= net.Comp.NumCompNodes) {
                  Refuse("EPANET joins no " + std::string(t->inpWord) + " to a reservoir, as the fixed-pressure node " +
                         Escaped(net.Comp.NodeTab[n]) + " is written" + at);
                }
              }
            }
            break;
          }
          if (t->inpThrottle) {
            for (double x : {net.Equip[j].D1, net.Equip[j].D2}) {
              if (!(x > 0) || !Finite(x)) Refuse(KindWithArticle(t->code) + "'s diameter or k is not above 0" + at);
            }
            break;
          }
          Refuse(KindWithArticle(t->code) + " has no EPANET link" + at);
        }
        Refuse("equipment without a type" + at);
    }
  }
}

// Node record of compiled node n (the first record of that name), or 0.
// The first node record of each name, found by hashing.
class NodeRecords {
 public:
  explicit NodeRecords(const Network& net) : net_(net) {
    first_.reserve(static_cast<std::size_t>(NodeCount(net)));
    for (int m = NodeCount(net); m >= 1; --m) first_[net.Node[m].NodeName] = m;
  }
  // The first record holding compiled node n, or 0.
  int Of(int n) const {
    const auto it = first_.find(net_.Comp.NodeTab[n]);
    return it == first_.end() ? 0 : it->second;
  }

 private:
  const Network& net_;
  std::unordered_map<std::string_view, int> first_;
};

// The roughness written for pipe j (mft): the absolute roughness as
// entered, or for a smooth pipe the least EPANET takes for one.
double PipeRoughnessMft(const Network& net, int j) {
  const double e = 1000 * net.Equip[j].D3 * net.Equip[j].D1;
  return e > 0 ? e : kSmoothRoughnessMft;
}

// Flow and head samples of pump j's curve (gpm, ft), heads strictly falling.
std::vector<std::pair<double, double>> PumpCurve(const Network& net, int j, bool solved) {
  const double ftPerPsi = law::FtPerPsi(net.Liquid.Density);
  std::vector<double> flows = PumpSampleFlows(net, j);
  if (solved && net.Item[j].Flow > 0 && Finite(net.Item[j].Flow)) {
    // The curve is written at speed 1: the operating point at its flow there.
    const double q = net.Item[j].Flow / net.Equip[j].Pump->speed;
    std::erase_if(flows, [&](double x) { return std::fabs(x - q) < 1E-6 * net.Equip[j].D5; });
    flows.push_back(q);
    std::sort(flows.begin(), flows.end());
  }
  std::vector<std::pair<double, double>> points;
  for (double q : flows) {
    const double h = PumpGainPsi(net, j, q) * ftPerPsi;
    if (!Finite(h)) break;
    if (!points.empty() && !(h < points.back().second)) break;
    points.emplace_back(q, h);
  }
  return points;
}

void Line(std::string& out, std::initializer_list<std::string_view> items) {
  bool first = true;
  for (std::string_view s : items) {
    if (!first) out += ' ';
    out += s;
    first = false;
  }
  out += '\n';
}

}  // namespace

double PumpGainPsi(const Network& net, int j, double q) { return PumpLawOf(net, j).Gain(q); }

namespace {

// Halvings of one even interval at most, and samples of a curve at most.
constexpr int kMaxFlatDepth = 30;
constexpr std::size_t kMaxCurveSamples = 1 << 16;

// The flow error linear interpolation between a and b can cause against a
// flat system curve, over the tolerance for it (above 1 when too large), at
// three points of the interval: the pressure gap over the curve's slope.
double FlatFlowError(const Network& net, int j, double a, double b) {
  const double ga = PumpGainPsi(net, j, a), gb = PumpGainPsi(net, j, b);
  double worst = 0;
  for (double t : {0.25, 0.5, 0.75}) {
    const double q = a + (b - a) * t, h = (b - a) * 1E-3;
    const double gap = std::fabs(ga + (gb - ga) * t - PumpGainPsi(net, j, q));
    const double slope = std::fabs(PumpGainPsi(net, j, q + h) - PumpGainPsi(net, j, q - h)) / (2 * h);
    const double allowed = kPumpCurveFlowGpm + kPumpCurveFlowFraction * q;
    const double ratio = slope > 0 ? gap / slope / allowed : (gap > 0 ? 2.0 : 0.0);
    if (Finite(ratio)) worst = std::max(worst, ratio);
  }
  return worst;
}

// Appends the samples after a up to b: b itself, or where the interval is
// too flat for its chord, the samples of its two halves.
void AddFlatSamples(const Network& net, int j, double a, double b, int depth, std::vector<double>& flows) {
  if (depth < kMaxFlatDepth && flows.size() < kMaxCurveSamples && FlatFlowError(net, j, a, b) > 0.5) {
    const double mid = a + (b - a) / 2;
    AddFlatSamples(net, j, a, mid, depth + 1, flows);
    AddFlatSamples(net, j, mid, b, depth + 1, flows);
    return;
  }
  flows.push_back(b);
}

}  // namespace

std::vector<double> PumpSampleFlows(const Network& net, int j, int* intervals) {
  const double r = net.Equip[j].D5;
  auto flowAt = [&](int k, int n) { return r * 2 * k / n; };
  int n = kPumpSamples;
  for (; n < kMaxPumpSamples; n *= 2) {
    // The worst gap between the chord and the curve, at three points of
    // each interval, over the falling part that is written.
    double worst = 0;
    double prev = PumpGainPsi(net, j, 0);
    for (int k = 1; k <= n; ++k) {
      const double a = flowAt(k - 1, n), b = flowAt(k, n);
      const double next = PumpGainPsi(net, j, b);
      if (!Finite(next) || !(next < prev)) break;
      for (double t : {0.25, 0.5, 0.75}) {
        const double chord = prev + (next - prev) * t;
        worst = std::max(worst, std::fabs(chord - PumpGainPsi(net, j, a + (b - a) * t)));
      }
      prev = next;
    }
    if (!(worst > kPumpCurveTolerancePsi / 2)) break;
  }
  if (intervals) *intervals = n;
  std::vector<double> flows{0};
  for (int k = 1; k <= n; ++k) AddFlatSamples(net, j, flowAt(k - 1, n), flowAt(k, n), 0, flows);
  return flows;
}

bool IsValidInpId(std::string_view name) {
  if (name.empty() || name.size() > kMaxId || name[0] == '[') return false;
  for (unsigned char c : name) {
    if (!Allowed(c)) return false;
  }
  return true;
}

namespace {

// The export under way: the network, its IDs and the text so far.
// The units the file is written in: those of the INP file the network was
// read from (its flow unit, and m, mm and m of head for an SI one), else
// gpm, ft, in and psi. Every value is KALVO's US one times its factor here;
// EPANET's own factors, so that it reads back the values KALVO holds.
struct InpFileUnits {
  InpFlowUnits flow = InpFlowUnits::kGpm;
  bool si = false;
  double gpmPerFlow = 1, ftPerLength = 1, inPerDiameter = 1, mftPerRoughness = 1;
  explicit InpFileUnits(const SourceFile& source) {
    if (const std::optional<InpFlowUnits> u = InpFlowUnitsNamed(source.flowUnit)) flow = *u;
    si = IsSiFlowUnits(flow);
    gpmPerFlow = GpmPerInpFlow(flow);
    if (si) {
      ftPerLength = kInpFtPerM;
      inPerDiameter = kInpInPerMm;
      mftPerRoughness = kInpFtPerM;  // 0.001 ft per mm
    }
  }
  // Values in the file's units, divided by the factors the reader
  // multiplies by, so that a value read and written again stays as it was.
  double Flow(double gpm) const { return gpm / gpmPerFlow; }
  double Length(double ft) const { return ft / ftPerLength; }
  double Diameter(double in) const { return in / inPerDiameter; }
  double Roughness(double mft) const { return mft / mftPerRoughness; }
  // A nozzle's coefficient, gpm per psi^n, in the file's flow per its
  // pressure unit (psi, or m of the liquid) to the n.
  double Emitter(double k, double exponent, double density) const {
    const double psiPerUnit = si ? kInpFtPerM / law::FtPerPsi(density) : 1.0;
    return Flow(k) * std::pow(psiPerUnit, exponent);
  }
  // A pressure (psi) in the file's pressure unit: psi, or m of the liquid.
  double Pressure(double psi, double density) const { return si ? psi * law::FtPerPsi(density) / kInpFtPerM : psi; }
  // A heading's comment with its units as the file's.
  std::string Heading(std::string_view heading) const {
    std::string out(heading);
    if (flow == InpFlowUnits::kGpm) return out;
    const std::pair<std::string_view, std::string> words[] = {
        {"(gpm)", "(" + std::string(kInpFlowUnitWords[static_cast<int>(flow)]) + ")"},
        {"(ft)", si ? "(m)" : "(ft)"},
        {"(in)", si ? "(mm)" : "(in)"},
        {"(mft)", si ? "(mm)" : "(mft)"}};
    for (const auto& [from, to] : words) {
      for (std::size_t at = out.find(from); at != std::string::npos; at = out.find(from, at + to.size())) {
        out.replace(at, from.size(), to);
      }
    }
    return out;
  }
};

struct InpText {
  const Network& net;
  bool solved;
  InpExport& ex;
  std::string& o;
  const InpFileUnits& u;
  std::pair<std::string, std::string> EndIds(int j) const {
    return {ex.nodeId[net.Comp.UpNodeNo[j]], ex.nodeId[net.Comp.DnNodeNo[j]]};
  }
};

// Each kind's row in its section of links, with the section's heading.
// Closed pipes say so in their row; closed pumps and valves in [STATUS].
// EPANET's minor loss coefficient giving KALVO's minor loss M (psi per
// gpm^2) in a bore of d inches: EPANET's loss is kTcvConstant K / d_ft^4
// ft per cfs^2.
double InpMinorLoss(const Network& net, double m, double d) {
  const double dFt = d / units::kInchesPerFoot;
  return m * law::FtPerPsi(net.Liquid.Density) * kGpmPerCfs * kGpmPerCfs * dFt * dFt * dFt * dFt / kTcvConstant;
}

// A pipe's row: closed, a check valve (CV), or open.
const char* PipeStatusWord(const EquipRecord& e) {
  return e.Status == ItemStatus::kClosed ? "Closed" : e.CheckValve ? "CV" : "Open";
}

void PipeRow(const InpText& t, int j) {
  const EquipRecord& e = t.net.Equip[j];
  const auto [up, dn] = t.EndIds(j);
  const std::string item = Escaped(e.EName);
  const double m = law::MinorLossCoefficient(MinorLossK(e, e.D1), e.D1, t.net.Liquid.Density);
  // A pipe whose law the file names keeps its length and coefficient (a
  // Hazen-Williams C and a Manning n are the same in either unit system).
  const bool own = e.Law == PipeLaw::kKalvo;
  const bool coef = PipeLawCoefKey(e.Law) != nullptr;
  Line(t.o, {t.ex.linkId[j], up, dn, Num(Checked(t.u.Length(own ? e.D2 * kLengthFactor : e.D2), "pipe length", item)),
             Num(t.u.Diameter(e.D1)),
             Num(Checked(coef ? e.LawCoef : t.u.Roughness(PipeRoughnessMft(t.net, j)), "pipe roughness", item)),
             HasMinorLoss(e) ? Num(Checked(InpMinorLoss(t.net, m, e.D1), "pipe minor loss", item)) : "0",
             PipeStatusWord(e)});
}

// A valve's loss coefficient as an EPANET valve of kValveDiameterIn takes it.
double InpValveLoss(const InpText& t, int j) {
  const double cv = t.net.Equip[j].D1;
  return units::kSquareInchesPerSquareFoot * kGpmPerCfs * kGpmPerCfs /
         (law::kValveReferenceDensity * kTcvConstant * cv * cv) *
         std::pow(kValveDiameterIn / units::kInchesPerFoot, 4);
}

// EPANET has no check valve in a valve: a valve with one is a pipe of
// kValveDiameterIn, kCheckValvePipeFt long and smooth, with the valve's loss
// coefficient as its minor loss, and status CV. Its friction adds a few
// millionths of the valve's drop.
constexpr double kCheckValvePipeFt = 0.001;
void CheckValveValveRow(const InpText& t, int j) {
  const auto [up, dn] = t.EndIds(j);
  const EquipRecord& e = t.net.Equip[j];
  Line(t.o, {t.ex.linkId[j], up, dn, Num(t.u.Length(kCheckValvePipeFt)), Num(t.u.Diameter(kValveDiameterIn)),
             Num(t.u.Roughness(kSmoothRoughnessMft)),
             Num(Checked(InpValveLoss(t, j), "valve loss coefficient", Escaped(e.EName))),
             e.Status == ItemStatus::kClosed ? "Closed" : "CV"});
}

// EPANET's power (hp) of a constant power pump: its head is 8.814 P / q ft
// (q cfs), KALVO's HeadFlowPerHp(density) hp / Q ft (Q gpm).
double InpPower(const Network& net, double hp) {
  return hp * HeadFlowPerHp(net.Liquid.Density) / (kInpFtCfsPerHp * kGpmPerCfs);
}

// A pump's row: its head curve (the curve of its own ID) or its power, and
// its speed where it is not 1.
void PumpRow(const InpText& t, int j) {
  const auto [up, dn] = t.EndIds(j);
  const EquipRecord& e = t.net.Equip[j];
  const std::string speed = e.Pump->speed != 1 ? " SPEED " + Num(e.Pump->speed) : "";
  if (e.EType == kCurvePump && e.Pump->head.empty()) {
    // An SI file gives its power in kW. EPANET divides such a power by its
    // kW per hp twice, and so runs the pump at 1/0.7457 of it: said, as the
    // reader says it.
    const double power = InpPower(t.net, e.Pump->powerHp) * (t.u.si ? kInpKwPerHp : 1.0);
    if (t.u.si) {
      t.ex.warnings.push_back("pump " + Escaped(e.EName) +
                              "'s power is written in kW, as an SI file gives it; EPANET runs it at 1/0.7457 of that");
    }
    Line(t.o, {t.ex.linkId[j], up, dn, "POWER", Num(Checked(power, "pump power", Escaped(e.EName))) + speed});
    return;
  }
  Line(t.o, {t.ex.linkId[j], up, dn, "HEAD", t.ex.linkId[j] + speed});
}

void ValveRow(const InpText& t, int j) {
  if (t.net.Equip[j].CheckValve) return;  // among the pipes
  const double k = InpValveLoss(t, j);
  const auto [up, dn] = t.EndIds(j);
  Line(t.o, {t.ex.linkId[j], up, dn, Num(t.u.Diameter(kValveDiameterIn)), "TCV",
             Num(Checked(k, "valve loss coefficient", Escaped(t.net.Equip[j].EName))), "0"});
}

// The loss coefficient that gives a kind of fixed Conduct (gpm^2/psi) its
// law as an EPANET valve of its own diameter: EPANET's loss is
// kTcvConstant K / d_ft^4 ft per cfs^2.
double InpThrottleK(const InpText& t, const EquipRecord& e) {
  const double conduct = FindEquipType(e.EType)->fixedConduct->conduct(e, t.net.Liquid);
  const double dFt = e.D1 / units::kInchesPerFoot;
  return law::FtPerPsi(t.net.Liquid.Density) * kGpmPerCfs * kGpmPerCfs / conduct * dFt * dFt * dFt * dFt / kTcvConstant;
}

// A kind the export writes as a throttle control valve: a TCV of its own
// diameter whose loss coefficient gives its fixed Conduct.
void ThrottleRow(const InpText& t, int j) {
  const EquipRecord& e = t.net.Equip[j];
  const double k = InpThrottleK(t, e);
  const auto [up, dn] = t.EndIds(j);
  Line(t.o, {t.ex.linkId[j], up, dn, Num(t.u.Diameter(e.D1)), "TCV",
             Num(Checked(k, "valve loss coefficient", Escaped(e.EName))), "0"});
}

// A control valve: EPANET's valve of its type and diameter, its setting in
// psi or gpm as EPANET reads them with this file's units, and as its minor
// loss the loss coefficient of its fully open law.
void ControlRow(const InpText& t, int j) {
  const EquipRecord& e = t.net.Equip[j];
  const EquipType* kind = FindEquipType(e.EType);
  const double k = InpThrottleK(t, e);
  const auto [up, dn] = t.EndIds(j);
  // In the file's units: its diameter, and its setting a flow (an fcv's)
  // or a pressure.
  const double setting = kind->control == ControlKind::kFcv ? t.u.Flow(e.D2) : t.u.Pressure(e.D2, t.net.Liquid.Density);
  Line(t.o, {t.ex.linkId[j], up, dn, Num(t.u.Diameter(e.D1)), std::string(kind->inpWord), Num(setting),
             Num(Checked(k, "valve loss coefficient", Escaped(e.EName)))});
}

// A general purpose valve: EPANET's GPV of its diameter, its head loss
// curve under its own ID.
void GpvRow(const InpText& t, int j) {
  const auto [up, dn] = t.EndIds(j);
  Line(t.o, {t.ex.linkId[j], up, dn, Num(t.u.Diameter(t.net.Equip[j].D1)), "GPV", t.ex.linkId[j], "0"});
}

struct InpLinkSection {
  EquipLaw law;
  const char* heading;
  void (*row)(const InpText&, int j);
};
constexpr InpLinkSection kLinkSections[] = {
    {EquipLaw::kPipe, "\n[PIPES]\n;ID Node1 Node2 Length(ft) Diameter(in) Roughness(mft) MinorLoss Status\n", PipeRow},
    {EquipLaw::kPump, "\n[PUMPS]\n;ID Node1 Node2 Parameters\n", PumpRow},
    {EquipLaw::kValve, "\n[VALVES]\n;ID Node1 Node2 Diameter(in) Type Setting MinorLoss\n", ValveRow},
};

bool Follows(const Network& net, int j, EquipLaw law) {
  const EquipType* t = FindEquipType(net.Equip[j].EType);
  return t && t->law == law;
}

void WriteTitle(const InpText& t, const Table<int>& record) {
  const Network& net = t.net;
  std::string& o = t.o;
  o += "[TITLE]\n";
  o += "KALVO liquid piping network, " + std::to_string(net.NumEquip) + " items on " +
       std::to_string(net.Comp.NumCompNodes) + " nodes\n";
  o += "Differs: pipe friction held at flow D5 (Re 4999.28) in KALVO below it\n";
  o += "Differs: pump curve linear between samples, within " + Num(kPumpCurveTolerancePsi) + " psi of KALVO's\n";
  o += "Differs: Re exponent .9000001 in KALVO, .9 here; pumps never run backwards\n";
  o += "Valves: TCV of 12 in whose loss coefficient gives KALVO's Cv law\n";
  for (int n = net.Comp.NumUnknown + 1; n <= net.Comp.NumCompNodes; ++n) {
    if (net.Node[record[n]].EmitterK != 0) {
      o += "Differs: a nozzle at a reservoir lets out nothing here; in KALVO K p^n at its fixed pressure, "
           "which its inlet/outlet supplies\n";
      break;
    }
  }
  for (int j = 1; j <= net.Comp.NumFlowItems; ++j) {
    if (Follows(net, j, EquipLaw::kPipe) && net.Equip[j].D3 == 0) {
      o += "Smooth pipes: roughness 0 in KALVO, " + Num(kSmoothRoughnessMft) + " mft here\n";
      break;
    }
  }
  for (int j = 1; j <= net.Comp.NumFlowItems; ++j) {
    if (net.Equip[j].EType != kPump) continue;
    int intervals = 0;
    const std::size_t samples = PumpSampleFlows(net, j, &intervals).size();
    const std::size_t finer = samples - static_cast<std::size_t>(intervals) - 1;
    o += "Pump " + t.ex.linkId[j] + ": curve sampled every " + Num(2 * net.Equip[j].D5 / intervals) + " gpm (2 R / " +
         std::to_string(intervals) + ") from 0 to 2 R" +
         (finer > 0 ? ", " + std::to_string(finer) + " more where it is flat" : "") +
         (t.solved ? ", and at its operating point" : "") + "\n";
  }
  if (!t.ex.substitutes.empty()) {
    o += "\n; IDs that stand in for names EPANET refuses (KALVO name -> ID):\n";
    for (const InpSubstitute& s : t.ex.substitutes) {
      o += std::string("; ") + (s.kind == InpSubstitute::kNode ? "node" : "link") + " \"" +
           Escaped(s.name) + "\" -> " + s.id + "\n";
    }
  }
}

void WriteNodes(const InpText& t, const Table<int>& record) {
  const Network& net = t.net;
  t.o += t.u.Heading("\n[JUNCTIONS]\n;ID Elevation(ft) Demand(gpm)\n");
  for (int n = 1; n <= net.Comp.NumUnknown; ++n) {
    const int m = record[n];
    Line(t.o, {t.ex.nodeId[n], Num(t.u.Length(net.Node[m].NodeElev)), Num(t.u.Flow(net.Node[m].NetFlow))});
  }
  const double ftPerPsi = law::FtPerPsi(net.Liquid.Density);
  // The inlet/outlet of fixed node n, or 0.
  auto inOutAt = [&](int n) {
    for (int j = net.Comp.NumFlowItems + 1; j <= net.NumEquip; ++j) {
      if (net.Equip[j].EType == kInOut && net.Equip[j].DnNode == net.Comp.NodeTab[n]) return j;
    }
    return 0;
  };
  auto head = [&](int n, int j) {
    return Checked(t.u.Length(net.Node[record[n]].NodeElev + net.Equip[j].D1 * ftPerPsi), "reservoir head",
                   Escaped(net.Equip[j].EName));
  };
  t.o += t.u.Heading("\n[RESERVOIRS]\n;ID Head(ft)\n");
  bool limited = false;
  for (int n = net.Comp.NumUnknown + 1; n <= net.Comp.NumCompNodes; ++n) {
    const int j = inOutAt(n);
    if (j == 0) continue;
    if (net.Equip[j].Limit != TankLimit::kNone) {
      limited = true;
      continue;
    }
    Line(t.o, {t.ex.nodeId[n], Num(head(n, j))});
  }
  // A tank full or empty: a tank whose level at time 0 is its top or its
  // bottom, 10 ft of level below its head, as EPANET closes its links.
  if (limited) {
    t.o += t.u.Heading("\n[TANKS]\n;ID Elevation(ft) InitLevel(ft) MinLevel(ft) MaxLevel(ft) Diameter(ft) MinVol\n");
    const double level = t.u.Length(10);
    for (int n = net.Comp.NumUnknown + 1; n <= net.Comp.NumCompNodes; ++n) {
      const int j = inOutAt(n);
      if (j == 0 || net.Equip[j].Limit == TankLimit::kNone) continue;
      const bool full = net.Equip[j].Limit == TankLimit::kFull;
      Line(t.o, {t.ex.nodeId[n], Num(head(n, j) - level), Num(level), Num(full ? 0 : level),
                 Num(full ? level : 2 * level), Num(t.u.Length(50)), "0"});
    }
  }
  // Nozzles: EPANET's emitters, their exponent one for all ([OPTIONS]),
  // after the reservoirs, whose nodes may have one too (EPANET reads it and
  // lets nothing out there; the title says so).
  bool emitters = false;
  for (int n = 1; n <= net.Comp.NumCompNodes; ++n) {
    const NodeRecord& node = net.Node[record[n]];
    if (node.EmitterK == 0) continue;
    if (!emitters) {
      t.o += t.u.si ? "\n[EMITTERS]\n;Junction Coefficient(" + std::string(kInpFlowUnitWords[static_cast<int>(t.u.flow)]) +
                          "/m^n)\n"
                    : t.u.Heading("\n[EMITTERS]\n;Junction Coefficient(gpm/psi^n)\n");
    }
    emitters = true;
    Line(t.o, {t.ex.nodeId[n], Num(Checked(t.u.Emitter(node.EmitterK, node.EmitterExp, net.Liquid.Density),
                                           "emitter coefficient", Escaped(node.NodeName)))});
  }
}

// The pumps' efficiency curves (in percent, by flow at speed 1), each under
// "~E" and its pump's record number (within EPANET's 31 characters, and
// apart from the head curves, which carry their pumps' IDs, while no pump
// is named so), named in [ENERGY]; a constant efficiency is a curve of one
// point.
std::string EfficiencyCurveId(const InpText&, int j) { return "~E" + std::to_string(j); }
bool HasEfficiency(const Network& net, int j) {
  return Follows(net, j, EquipLaw::kPump) && (net.Equip[j].Pump->efficiency != 0 || !net.Equip[j].Pump->efficiencyCurve.empty());
}
void WriteEfficiencies(const InpText& t) {
  const Network& net = t.net;
  for (int j = 1; j <= net.Comp.NumFlowItems; ++j) {
    if (!HasEfficiency(net, j)) continue;
    const PumpData& p = *net.Equip[j].Pump;
    const Curve curve = p.efficiencyCurve.empty() ? Curve{{1, p.efficiency}} : p.efficiencyCurve;
    for (const CurvePoint& c : curve) Line(t.o, {EfficiencyCurveId(t, j), Num(c.flow), Num(100 * c.value)});
  }
  bool energy = false;
  for (int j = 1; j <= net.Comp.NumFlowItems; ++j) {
    if (!HasEfficiency(net, j)) continue;
    if (!energy) t.o += "\n[ENERGY]\n";
    energy = true;
    Line(t.o, {"PUMP", t.ex.linkId[j], "EFFIC", EfficiencyCurveId(t, j)});
  }
}

void WriteLinks(const InpText& t) {
  const Network& net = t.net;
  for (const InpLinkSection& section : kLinkSections) {
    t.o += t.u.Heading(section.heading);
    for (int j = 1; j <= net.Comp.NumFlowItems; ++j) {
      if (Follows(net, j, section.law)) section.row(t, j);
      // The throttles after the valves, in the valves' section.
      if (section.law == EquipLaw::kValve && Follows(net, j, EquipLaw::kFixedConduct)) {
        if (IsControlValve(net.Equip[j].EType)) {
          ControlRow(t, j);
        } else {
          ThrottleRow(t, j);
        }
      }
      if (section.law == EquipLaw::kValve && Follows(net, j, EquipLaw::kLossCurve)) GpvRow(t, j);
      if (section.law == EquipLaw::kPipe && Follows(net, j, EquipLaw::kValve) && net.Equip[j].CheckValve) {
        CheckValveValveRow(t, j);
      }
    }
  }
  bool status = false;
  for (int j = 1; j <= net.Comp.NumFlowItems; ++j) {
    // A control valve fixed open is Open here; any other, free.
    const bool heldOpen = net.Equip[j].Status == ItemStatus::kHeldOpen;
    if ((net.Equip[j].Status != ItemStatus::kClosed && !heldOpen) || Follows(net, j, EquipLaw::kPipe) || net.Equip[j].CheckValve) continue;
    if (!status) t.o += "\n[STATUS]\n;ID Status\n";
    status = true;
    Line(t.o, {t.ex.linkId[j], heldOpen ? "Open" : "Closed"});
  }
  t.o += t.u.Heading("\n[CURVES]\n;ID Flow(gpm) Head(ft)\n");
  for (int j = 1; j <= net.Comp.NumFlowItems; ++j) {
    if (Follows(net, j, EquipLaw::kLossCurve)) {
      for (const CurvePoint& p : *net.Equip[j].LossCurve) Line(t.o, {t.ex.linkId[j], Num(t.u.Flow(p.flow)), Num(t.u.Length(p.value))});
    }
    if (!Follows(net, j, EquipLaw::kPump)) continue;
    // A curve pump's own points; a data-file pump's curve sampled.
    if (net.Equip[j].EType == kCurvePump) {
      for (const CurvePoint& p : net.Equip[j].Pump->head) Line(t.o, {t.ex.linkId[j], Num(t.u.Flow(p.flow)), Num(t.u.Length(p.value))});
      continue;
    }
    const auto points = PumpCurve(net, j, t.solved);
    for (const auto& [q, h] : points) Line(t.o, {t.ex.linkId[j], Num(t.u.Flow(q)), Num(t.u.Length(h))});
    // EPANET takes only a falling curve: one that stops falling is written
    // up to there, and EPANET runs along its last piece beyond.
    const double end = 2 * net.Equip[j].D5;
    if (!points.empty() && points.back().first < end) {
      t.ex.warnings.push_back("pump " + Escaped(net.Equip[j].EName) + "'s curve stops falling at " +
                              Num(points.back().first) + " gpm, before twice its rated flow (" + Num(end) +
                              " gpm): written up to there; EPANET extends its last piece beyond");
    }
  }
  WriteEfficiencies(t);
}

void WriteMap(const InpText& t, const InpMap& map) {
  const Network& net = t.net;
  t.o += "\n[COORDINATES]\n;Node X-Coord Y-Coord\n";
  const std::map<std::string, InpPoint> at(map.nodes.begin(), map.nodes.end());
  for (int n = 1; n <= net.Comp.NumCompNodes; ++n) {
    const auto it = at.find(net.Comp.NodeTab[n]);
    if (it != at.end()) Line(t.o, {t.ex.nodeId[n], Num(it->second.x), Num(it->second.y)});
  }
  t.o += "\n[VERTICES]\n;Link X-Coord Y-Coord\n";
  for (int j = 1; j <= net.Comp.NumFlowItems; ++j) {
    if (static_cast<std::size_t>(j) >= map.vertices.size()) continue;
    for (const InpPoint& p : map.vertices[j]) Line(t.o, {t.ex.linkId[j], Num(p.x), Num(p.y)});
  }
}

bool KeepsSection(const Network& net, std::string_view heading) {
  return std::any_of(net.Source.sections.begin(), net.Source.sections.end(),
                     [&](const KeptSection& k) { return k.heading == heading; });
}

void WriteOptions(const InpText& t) {
  const double rho = t.net.Liquid.Density;
  const double sg = rho / (units::kSquareInchesPerSquareFoot * kInpPsiPerFt);
  const double nu = InpViscosityFt2s(t.net.Liquid.Viscosity, rho);
  // EPANET reads a viscosity above 1E-3 as relative to water, below as ft^2/s.
  // (m^2/s in an SI file).
  const double viscosity = nu / kEpanetWaterNu > 1E-3 ? nu / kEpanetWaterNu : t.u.Length(t.u.Length(nu));
  std::string& o = t.o;
  o += "\n[OPTIONS]\n";
  const PipeLaw law = FileLaw(t.net);
  o += "UNITS " + std::string(kInpFlowUnitWords[static_cast<int>(t.u.flow)]) + "\nHEADLOSS " +
       (law == PipeLaw::kHazenWilliams ? "H-W" : law == PipeLaw::kChezyManning ? "C-M" : "D-W") + "\n";
  o += "SPECIFIC GRAVITY " + Num(Checked(sg, "the liquid's specific gravity", "")) + "\n";
  o += "VISCOSITY " + Num(Checked(viscosity, "the liquid's viscosity", "")) + "\n";
  o += "TRIALS 500\nACCURACY 0.00001\nHEADERROR 0.00001\nFLOWCHANGE 0.00001\nUNBALANCED STOP\n";
  o += "DEMAND MULTIPLIER 1\n";
  // Pressure-driven demand, its pressures in the file's pressure unit.
  if (t.net.Demand.PressureDriven) {
    if (!(t.net.Demand.RequiredPsig - t.net.Demand.MinimumPsig >= kInpLeastPressureRange)) {
      Refuse("EPANET takes a required pressure at least " + Num(kInpLeastPressureRange) + " psi above the minimum");
    }
    o += "DEMAND MODEL PDA\nMINIMUM PRESSURE " + Num(t.u.Pressure(t.net.Demand.MinimumPsig, rho)) +
         "\nREQUIRED PRESSURE " + Num(t.u.Pressure(t.net.Demand.RequiredPsig, rho)) + "\nPRESSURE EXPONENT " +
         Num(t.net.Demand.Exponent) + "\n";
  }
  // Emitters: one exponent, and no flow into the network below 0 psig.
  const NodeRecord* first = nullptr;
  for (int n = 1; n <= NodeCount(t.net); ++n) {
    const NodeRecord& node = t.net.Node[n];
    if (node.EmitterK == 0) continue;
    if (first == nullptr) first = &node;
    if (node.EmitterExp != first->EmitterExp) {
      Refuse("EPANET takes one emitter exponent for every node; " + Escaped(first->NodeName) + " and " +
             Escaped(node.NodeName) + " differ");
    }
  }
  if (first != nullptr) o += "EMITTER EXPONENT " + Num(first->EmitterExp) + "\nBACKFLOW ALLOWED NO\n";
  // A [TIMES] or [REPORT] kept from the file the network was read from
  // stands in place of these, so that the file read again keeps the same.
  if (!KeepsSection(t.net, "[TIMES]")) o += "\n[TIMES]\nDURATION 0\n";
  if (!KeepsSection(t.net, "[REPORT]")) o += "\n[REPORT]\nSTATUS NO\nSUMMARY NO\n";
}

// The sections of the INP file the network was read from that it does not
// model, after KALVO's own, as they stood.
// Controls and rules stand as comments: the file is the network at time 0
// (its tanks reservoirs, its patterns and the controls that act at time 0
// in the values written), which they would change again.
void WriteKeptSections(const InpText& t) {
  for (const KeptSection& k : t.net.Source.sections) {
    const bool comment = k.heading == "[CONTROLS]" || k.heading == "[RULES]";
    t.o += "\n" + k.heading + "\n";
    if (comment) t.o += ";Kept from the file read, as comments: the values above are those at time 0\n";
    for (const std::string& line : k.lines) t.o += (comment ? ";" : "") + line + "\n";
  }
}

}  // namespace

InpExport ExportInp(const Network& net, bool solved, const InpMap* map) {
  CheckData(net);
  InpExport ex;
  ex.nodeId.resize(SlotsFor(net.Comp.NumCompNodes));
  ex.linkId.resize(SlotsFor(net.NumEquip));
  Table<int> record(SlotsFor(net.Comp.NumCompNodes));
  const NodeRecords records(net);
  for (int n = 1; n <= net.Comp.NumCompNodes; ++n) {
    record[n] = records.Of(n);
    if (record[n] == 0) Refuse("no data for node " + Escaped(net.Comp.NodeTab[n]));
  }

  IdSpace nodes(InpSubstitute::kNode), links(InpSubstitute::kLink);
  for (int n = 1; n <= net.Comp.NumCompNodes; ++n) nodes.Reserve(net.Comp.NodeTab[n]);
  for (int j = 1; j <= net.NumEquip; ++j) links.Reserve(net.Equip[j].EName);
  for (int n = 1; n <= net.Comp.NumCompNodes; ++n) ex.nodeId[n] = nodes.Assign(net.Comp.NodeTab[n], ex.substitutes);
  for (int j = 1; j <= net.NumEquip; ++j) ex.linkId[j] = links.Assign(net.Equip[j].EName, ex.substitutes);

  const InpFileUnits units(net.Source);
  const InpText t{net, solved, ex, ex.text, units};
  WriteTitle(t, record);
  WriteNodes(t, record);
  WriteLinks(t);
  if (map != nullptr) WriteMap(t, *map);
  WriteOptions(t);
  WriteKeptSections(t);
  t.o += "\n[END]\n";
  return ex;
}

std::string WriteInp(const Network& net, bool solved) { return ExportInp(net, solved).text; }

}  // namespace kalvo
