#include "exchange/inp_network.h"

#include "core/equipment_types.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string_view>

#include "core/name_index.h"
#include "exchange/inp_units.h"
#include "exchange/inp_writer.h"

namespace kalvo {

namespace {

// A pump's head curve as the reference solver makes it a power function,
// h = a + b q^c (b < 0) in the file's flow and head units: from one point
// (the design point; shutoff 1.33334 times its head, no head at twice its
// flow) or from three starting at no flow. False for any other curve.
struct PowerCurve {
  double a = 0, b = 0, c = 0, designFlow = 0, maxFlow = 0;
};
bool PowerCurveOf(const InpCurve& curve, PowerCurve& out) {
  const auto& p = curve.points;
  double h0, h1, h2, q1, q2;
  if (p.size() == 1) {
    q1 = p[0].first, h1 = p[0].second, h0 = 1.33334 * h1, q2 = 2 * q1, h2 = 0;
  } else if (p.size() == 3 && p[0].first == 0) {
    h0 = p[0].second, q1 = p[1].first, h1 = p[1].second, q2 = p[2].first, h2 = p[2].second;
  } else {
    return false;
  }
  constexpr double kTiny = 1E-6;
  if (h0 < kTiny || h0 - h1 < kTiny || h1 - h2 < kTiny || q1 < kTiny || q2 - q1 < kTiny) return false;
  out.a = h0;
  out.c = std::log((h0 - h2) / (h0 - h1)) / std::log(q2 / q1);
  if (!(out.c > 0 && out.c <= 20)) return false;
  out.b = -(h0 - h1) / std::pow(q1, out.c);
  out.designFlow = q1;
  out.maxFlow = std::pow(-out.a / out.b, 1 / out.c);
  return std::isfinite(out.maxFlow);
}

// psi of the liquid per unit of the file's pressure (as the reference
// solver converts its pressures: psi and its multiples by 0.4333 SG psi per
// ft, m and ft as heads of the liquid).
double PsiPerInpPressure(const InpOptions& o) {
  const double psiPerFt = kInpPsiPerFt * o.specificGravity;
  InpPressureUnits u = o.pressureUnits;
  if (u == InpPressureUnits::kDefault) u = IsSiFlowUnits(o.flowUnits) ? InpPressureUnits::kMeters : InpPressureUnits::kPsi;
  switch (u) {
    case InpPressureUnits::kKpa: return 1 / 6.895;
    case InpPressureUnits::kBar: return 1 / 0.068948;
    case InpPressureUnits::kMeters: return kInpFtPerM * psiPerFt;
    case InpPressureUnits::kFeet: return psiPerFt;
    default: return 1;
  }
}

// KALVO's pump law may stray this far from the reference solver's curve
// (psi) over the flows the curve covers.
constexpr double kPumpCurveMatchPsi = 0.01;

[[noreturn]] void Refuse(std::int32_t line, InpSection section, std::string_view id, std::string_view why) {
  std::string s = line > 0 ? "line " + std::to_string(line) + ", " : std::string();
  s += InpSectionName(section);
  if (!id.empty()) s += " " + std::string(id);
  s += ": ";
  s += why;
  throw InpConvertError(s);
}

// The file's own units and its kept lines, by section in order of first
// appearance.
SourceFile SourceOf(const InpModel& m) {
  SourceFile source = SourceUnits(m.options.flowUnits);
  for (const InpRawLine& raw : m.rawLines) {
    const std::string_view heading = InpSectionName(raw.section);
    auto at = std::find_if(source.sections.begin(), source.sections.end(),
                           [&](const KeptSection& k) { return k.heading == heading; });
    if (at == source.sections.end()) at = source.sections.insert(at, {std::string(heading), {}});
    at->lines.push_back(raw.text);
  }
  return source;
}

// The file with the controls that act at time 0 applied in their order (a
// later one on the same link wins), as the reference solver applies them
// before its first solution: a link's status, a pump's speed (in place of
// its pattern's), a valve's setting.
InpModel WithControlsAtStart(const InpModel& file) {
  InpModel m = file;
  for (const InpControl& c : file.controls) {
    if (ControlAtStart(file, c) != InpAtStart::kApplies) continue;
    switch (c.link.kind) {
      case InpLinkKind::kPipe:
        m.pipes[c.link.index].status = c.status;
        break;
      case InpLinkKind::kPump: {
        InpPump& u = m.pumps[c.link.index];
        u.status = c.status;
        if (c.hasSetting) u.speed = c.setting, u.speedPattern = kInpNoPattern;
        break;
      }
      case InpLinkKind::kValve: {
        InpValve& v = m.valves[c.link.index];
        v.status = c.hasSetting ? InpStatus::kActive : c.status;
        if (c.hasSetting) v.setting = c.setting;
        break;
      }
    }
  }
  return m;
}

}  // namespace

void InpToNetwork(const InpModel& file, Network& out, std::vector<InpWarning>& warnings) {
  const bool controlled = std::any_of(file.controls.begin(), file.controls.end(),
                                      [&](const InpControl& c) { return ControlAtStart(file, c) == InpAtStart::kApplies; });
  InpModel applied;
  if (controlled) applied = WithControlsAtStart(file);
  const InpModel& m = controlled ? applied : file;
  const InpOptions& o = m.options;
  const bool si = IsSiFlowUnits(o.flowUnits);
  const double ft = si ? kInpFtPerM : 1.0;                 // ft per length unit of the file
  const double in = si ? kInpInPerMm : 1.0;                // in per diameter unit
  const double mft = si ? kInpFtPerM / 1000 : 1.0 / 1000;  // ft per roughness unit (mm or millifeet)
  const double gpm = GpmPerInpFlow(o.flowUnits);

  for (const InpJunction& j : m.junctions)
    if (j.emitterCoefficient > 0) Refuse(j.line, InpSection::kJunctions, j.id, "emitters cannot be held yet");
  bool appliedWarned = false;
  for (const InpControl& c : m.controls) {
    InpAtStart at = ControlAtStart(m, c);
    if (at == InpAtStart::kApplies && !appliedWarned) {
      appliedWarned = true;
      warnings.push_back({c.line, InpSection::kControls, "controls that act at time 0 are applied to the links they set"});
    }
    if (at == InpAtStart::kDuringSolution)
      Refuse(c.line, InpSection::kControls, m.Link(c.link).id, "a control on a junction's pressure cannot be held yet");
  }
  for (const InpControl& c : m.controls) {
    if (ControlAtStart(m, c) == InpAtStart::kDoesNotApply) {
      warnings.push_back(
          {c.line, InpSection::kControls, "controls that do not act at time 0 do not change its solution"});
      break;
    }
  }
  const InpOptions defaults;
  if (o.accuracy != defaults.accuracy || o.trials != defaults.trials ||
      o.unbalancedExtraTrials != defaults.unbalancedExtraTrials || o.headError != defaults.headError ||
      o.flowChange != defaults.flowChange || o.checkFrequency != defaults.checkFrequency ||
      o.maxCheck != defaults.maxCheck || o.dampLimit != defaults.dampLimit)
    warnings.push_back({0, InpSection::kOptions,
                        "the reference solver's ACCURACY, TRIALS, UNBALANCED and other iteration options do not apply; "
                        "KALVO solves to its own tolerance"});
  for (const InpValve& v : m.valves) {
    if (v.type == InpValveType::kGpv || v.type == InpValveType::kPcv)
      Refuse(v.line, InpSection::kValves, v.id,
             std::string(kInpValveTypeWords[static_cast<int>(v.type)]) + " valves cannot be held yet; only PRV, PSV, PBV, FCV and TCV");
    if (v.type == InpValveType::kTcv && (v.status != InpStatus::kActive || !(v.setting > 0) || v.minorLoss != 0))
      Refuse(v.line, InpSection::kValves, v.id, "only a TCV throttling at a loss coefficient above 0 can be held");
    if ((v.type == InpValveType::kFcv || v.type == InpValveType::kPbv) && v.setting < 0)
      Refuse(v.line, InpSection::kValves, v.id, "a negative setting cannot be held");
  }
  // A pressure setting in psi: the reference solver's head of it (the
  // setting over its pressure unit's factor) in psi of the liquid.
  InpPressureUnits pressureUnits = o.pressureUnits;
  if (pressureUnits == InpPressureUnits::kDefault) pressureUnits = si ? InpPressureUnits::kMeters : InpPressureUnits::kPsi;
  const double psiPerFtHead = kInpPsiPerFt * o.specificGravity;
  const double psiPerSetting = pressureUnits == InpPressureUnits::kMeters ? kInpFtPerM * psiPerFtHead
                               : pressureUnits == InpPressureUnits::kKpa  ? 1 / kInpKpaPerPsi
                               : pressureUnits == InpPressureUnits::kBar  ? 1 / kInpBarPerPsi
                               : pressureUnits == InpPressureUnits::kFeet ? psiPerFtHead
                                                                          : 1.0;

  // Pumps: the reference solver's power function at the pump's speed at
  // time 0 (h = s^2 a + b s^(2-c) q^c), as KALVO's cubic through its values
  // at 0, 50, 100 and 150% of the design flow, in psi of the liquid; held
  // only where the cubic stays within kPumpCurveMatchPsi of the curve.
  const double psiPerHead = (si ? kInpFtPerM : 1.0) * kInpPsiPerFt * o.specificGravity;
  std::vector<std::array<double, 5>> pumpFields;
  pumpFields.reserve(m.pumps.size());
  for (const InpPump& u : m.pumps) {
    if (u.kind != InpPumpCurveKind::kHeadCurve)
      Refuse(u.line, InpSection::kPumps, u.id, "pumps of constant power cannot be held yet");
    const double speed = u.speedPattern != kInpNoPattern ? PatternMultiplierAtStart(m, u.speedPattern) : u.speed;
    if (u.status == InpStatus::kClosed || !(speed > 0))
      Refuse(u.line, InpSection::kPumps, u.id, "a pump closed at time 0 cannot be held yet");
    PowerCurve k;
    if (!PowerCurveOf(m.curves[u.headCurve], k))
      Refuse(u.line, InpSection::kPumps, u.id,
             "only a head curve of one point, or of three from no flow, can be held yet");
    auto gainPsi = [&](double q) {  // q in the file's flow unit
      return (speed * speed * k.a + k.b * std::pow(speed, 2 - k.c) * std::pow(q, k.c)) * psiPerHead;
    };
    const double r = k.designFlow * speed;  // the design point moves with the speed
    std::array<double, 5> f = {gainPsi(0), gainPsi(0.5 * r), gainPsi(r), gainPsi(1.5 * r), r * gpm};
    const law::PumpCubic cubic = law::PumpCubicOf(f[0], f[1], f[2], f[3], f[4]);
    double worst = 0;
    const double top = k.maxFlow * speed;
    constexpr int kChecks = 200;
    for (int i = 0; i <= kChecks; ++i) {
      const double q = top * i / kChecks;
      worst = std::max(worst, std::fabs(law::PumpRise(f[0], cubic, f[4], q * gpm) - gainPsi(q)));
    }
    if (!(worst <= kPumpCurveMatchPsi)) {
      char psi[32];
      std::snprintf(psi, sizeof psi, "%.3g", worst);
      Refuse(u.line, InpSection::kPumps, u.id,
             std::string("KALVO's pump curve, a cubic, strays ") + psi + " psi from this one (more than 0.01)");
    }
    pumpFields.push_back(f);
  }

  auto net = std::make_unique<Network>();
  const std::size_t fixed = m.reservoirs.size() + m.tanks.size();
  const std::size_t nodes = m.NodeCount(), equip = m.pipes.size() + m.pumps.size() + m.valves.size() + fixed;
  if (nodes > INT32_MAX / 2 || equip > INT32_MAX / 2) Refuse(0, InpSection::kJunctions, "", "too many records");
  SizeRecordTables(*net, static_cast<int>(nodes), static_cast<int>(equip));

  // The liquid: one ft of it weighs 0.4333 SG psi in the reference solver.
  net->Liquid.LiquidName = "Water";
  net->Liquid.Density = o.specificGravity * 144 * kInpPsiPerFt;
  net->Liquid.Viscosity = KalvoViscosityCp(KinematicViscosityFt2s(o), net->Liquid.Density);
  net->Liquid.LiquidEntered = 1;
  // Pressure-driven demand: its pressures in the file's pressure unit (psi,
  // or m of the liquid in an SI file, unless PRESSURE names another) as the
  // liquid's psi.
  if (o.demandModel == InpDemandModel::kPressureDriven) {
    const double psi = PsiPerInpPressure(o);
    net->Demand = {true, o.minimumPressure * psi, o.requiredPressure * psi, o.pressureExponent};
  }

  // Nodes: each junction's demand at time 0 (its categories by their
  // patterns' multipliers, times DEMAND MULTIPLIER) as its NetFlow.
  int n = 0;
  for (const InpJunction& j : m.junctions) net->Node[++n] = {j.id, j.elevation * ft, 0};
  for (const InpDemand& d : m.demands)
    net->Node[d.junction + 1].NetFlow += d.base * PatternMultiplierAtStart(m, d.pattern) * o.demandMultiplier * gpm;
  // A reservoir's head at time 0 (its pattern's multiplier of its
  // elevation), a tank's at its initial level: the node's elevation, the
  // inlet/outlet's gauge pressure 0.
  for (const InpReservoir& r : m.reservoirs)
    net->Node[++n] = {r.id, r.elevation * PatternMultiplierAtStart(m, r.headPattern) * ft, 0};
  // A tank at a limit: the reference solver closes, during its solution,
  // each link that would fill it beyond its top or drain it below its
  // bottom, which a fixed head cannot.
  for (const InpTank& t : m.tanks) {
    if (t.initialLevel >= t.maximumLevel && !t.canOverflow)
      Refuse(t.line, InpSection::kTanks, t.id, "a tank full at time 0 (its links closed against filling it) cannot be held yet");
    if (t.initialLevel <= t.minimumLevel)
      Refuse(t.line, InpSection::kTanks, t.id, "a tank empty at time 0 (its links closed against draining it) cannot be held yet");
  }
  bool tankWarned = false;
  for (const InpTank& t : m.tanks) {
    net->Node[++n] = {t.id, (t.elevation + t.initialLevel) * ft, 0};
    if (!tankWarned) {
      tankWarned = true;
      warnings.push_back({t.line, InpSection::kTanks, "tanks are held at their level at time 0, as fixed heads"});
    }
  }
  net->NumNodes = n;
  // The map: each node's position and each link's vertices, by name, in
  // the file's units as they stand.
  auto place = [&](const InpNode& p) {
    if (p.hasCoordinates) net->Positions.node[p.id] = {p.x, p.y};
  };
  std::for_each(m.junctions.begin(), m.junctions.end(), place);
  std::for_each(m.reservoirs.begin(), m.reservoirs.end(), place);
  std::for_each(m.tanks.begin(), m.tanks.end(), place);
  for (const InpVertex& v : m.vertices) net->Positions.vertices[m.Link(v.link).id].push_back({v.x, v.y});
  net->Source = SourceOf(m);

  // Equipment. Names are shared by all of it; a node's inlet/outlet takes
  // the node's ID.
  NameIndex names(equip);
  int e = 0;
  auto add = [&](const std::string& id, std::int32_t line, InpSection section) -> EquipRecord& {
    if (!names.Emplace(id, e + 1).second)
      Refuse(line, section, id, "an ID a link and a reservoir or tank share, which KALVO's equipment cannot");
    return net->Equip[++e];
  };
  auto nodeName = [&](InpNodeRef r) -> const std::string& { return m.Node(r).id; };
  for (const InpPipe& p : m.pipes) {
    EquipRecord& r = add(p.id, p.line, InpSection::kPipes);
    const double d = p.diameter * in;
    r = {p.id, kPipe, nodeName(p.from), nodeName(p.to), d, p.length * ft, 0, 0, 0};
    // The file's head loss formula, as the reference solver evaluates it:
    // Darcy-Weisbach's roughness as KALVO's D3, or the pipe's C or n.
    switch (o.headLoss) {
      case InpHeadLoss::kDarcyWeisbach:
        r.Law = PipeLaw::kDarcyWeisbach;
        r.D3 = p.roughness * mft / d;
        break;
      case InpHeadLoss::kHazenWilliams:
        r.Law = PipeLaw::kHazenWilliams;
        r.LawCoef = p.roughness;
        break;
      case InpHeadLoss::kChezyManning:
        r.Law = PipeLaw::kChezyManning;
        r.LawCoef = p.roughness;
        break;
    }
    // A closed pipe, a check valve (CV), and the minor loss: the reference
    // solver's 0.02517 K q^2 / D^4 ft (D ft, q cfs) as K velocity heads of
    // KALVO's, whose drop per gpm^2 at K = 1 is MinorLossCoefficient.
    if (p.status == InpStatus::kClosed) r.Status = ItemStatus::kClosed;
    r.CheckValve = p.checkValve;
    if (p.minorLoss != 0) {
      const double dFt = d / 12;
      const double psiPerGpm2 = kInpTcvConstant * p.minorLoss / (dFt * dFt * dFt * dFt) /
                                (kInpGpmPerCfs * kInpGpmPerCfs) * net->Liquid.Density / 144;
      r.MinorLossK = psiPerGpm2 / law::MinorLossCoefficient(1, d, net->Liquid.Density);
    }
  }
  for (std::size_t i = 0; i < m.pumps.size(); ++i) {
    const InpPump& u = m.pumps[i];
    const auto& f = pumpFields[i];
    EquipRecord& r = add(u.id, u.line, InpSection::kPumps);
    r = {u.id, kPump, nodeName(u.from), nodeName(u.to), f[0], f[1], f[2], f[3], f[4]};
  }
  // A minor loss coefficient of the reference solver's as K velocity heads
  // of KALVO's: its 0.02517 K q^2 / D^4 ft (D ft, q cfs), whose drop per
  // gpm^2 at K = 1 is MinorLossCoefficient.
  auto velocityHeads = [&](double k, double d) {
    const double dFt = d / 12;
    const double psiPerGpm2 =
        kInpTcvConstant * k / (dFt * dFt * dFt * dFt) / (kInpGpmPerCfs * kInpGpmPerCfs) * net->Liquid.Density / 144;
    return psiPerGpm2 / law::MinorLossCoefficient(1, d, net->Liquid.Density);
  };
  for (const InpValve& v : m.valves) {
    if (v.type != InpValveType::kTcv) {
      // A control valve: its diameter, its setting in psi or gpm, its
      // minor loss as its open loss; free unless [STATUS] fixes it.
      const Int16 kind = v.type == InpValveType::kPrv ? kPrv : v.type == InpValveType::kPsv ? kPsv : v.type == InpValveType::kPbv ? kPbv : kFcv;
      const double d = v.diameter * in;
      const double setting = kind == kFcv ? v.setting * gpm : v.setting * psiPerSetting;
      EquipRecord& r = add(v.id, v.line, InpSection::kValves);
      r = {v.id, kind, nodeName(v.from), nodeName(v.to), d, setting, v.minorLoss > 0 ? velocityHeads(v.minorLoss, d) : 0, 0, 0};
      if (v.status == InpStatus::kClosed) r.Status = ItemStatus::kClosed;
      if (v.status == InpStatus::kOpen) r.Status = ItemStatus::kHeldOpen;
      continue;
    }
    // h = 0.02517 K q^2 / D^4 (D ft, q cfs) is KALVO's (144 / 62.4) (Q / Cv)^2.
    const double dFt = v.diameter * in / 12;
    const double cv =
        kInpGpmPerCfs * dFt * dFt * std::sqrt(144 / (law::kValveReferenceDensity * kInpTcvConstant * v.setting));
    EquipRecord& r = add(v.id, v.line, InpSection::kValves);
    r = {v.id, kValve, nodeName(v.from), nodeName(v.to), cv, 0, 0, 0, 0};
  }
  // A reservoir's or tank's inlet/outlet takes its node's ID, or where a
  // link has that ID (the file's nodes and links have IDs of their own) the
  // ID with the kind after it, "9 reservoir", and a number where that too
  // is taken.
  bool renamed = false;
  auto addFixed = [&](const std::string& id, std::int32_t line, InpSection section, const char* kind) {
    std::string name = id;
    for (int k = 1; names.Contains(name); ++k) {
      name = id + " " + kind + (k > 1 ? " " + std::to_string(k) : "");
    }
    if (name != id && !renamed) {
      renamed = true;
      warnings.push_back({line, section, "a link shares the ID " + id + "; its " + kind + "'s inlet/outlet is named " + name});
    }
    add(name, line, section) = {name, kInOut, "", id, 0, 0, 0, 0, 0};
  };
  for (const InpReservoir& s : m.reservoirs) addFixed(s.id, s.line, InpSection::kReservoirs, "reservoir");
  for (const InpTank& s : m.tanks) addFixed(s.id, s.line, InpSection::kTanks, "tank");
  net->NumEquip = e;
  net->NumPipes = static_cast<int>(m.pipes.size());
  net->NumValves = static_cast<int>(std::count_if(m.valves.begin(), m.valves.end(), [](const InpValve& v) { return v.type == InpValveType::kTcv; }));
  net->NumPumps = static_cast<int>(m.pumps.size());
  net->NumInOut = static_cast<int>(fixed);
  net->NotCompiled = 1;
  out = std::move(*net);
}

}  // namespace kalvo
