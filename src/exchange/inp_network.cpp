#include "exchange/inp_network.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <deque>
#include <memory>
#include <string_view>

#include "core/equipment_types.h"
#include "core/name_index.h"
#include "core/pump_curves.h"
#include "exchange/inp_units.h"
#include "exchange/inp_writer.h"

namespace kalvo {

namespace {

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
SourceFile SourceOf(const InpModel& m, const std::vector<std::int32_t>& taken) {
  SourceFile source = SourceUnits(m.options.flowUnits);
  for (const InpRawLine& raw : m.rawLines) {
    if (std::find(taken.begin(), taken.end(), raw.line) != taken.end()) continue;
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

  bool appliedWarned = false;
  for (const InpControl& c : m.controls) {
    InpAtStart at = ControlAtStart(m, c);
    if (at == InpAtStart::kApplies && !appliedWarned) {
      appliedWarned = true;
      warnings.push_back({c.line, InpSection::kControls, "controls that act at time 0 are applied to the links they set"});
    }
    if (at == InpAtStart::kDuringSolution)
      Refuse(c.line, InpSection::kControls, m.Link(c.link).id,
             "a control on a junction's pressure, which EPANET applies within its solution at time 0, "
             "cannot be held yet");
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
                        "EPANET's ACCURACY, TRIALS, UNBALANCED and other iteration options do not apply; "
                        "KALVO solves to its own tolerance"});
  for (const InpValve& v : m.valves) {
    if (v.type == InpValveType::kPcv)
      Refuse(v.line, InpSection::kValves, v.id, "PCV valves cannot be held yet; only PRV, PSV, PBV, FCV, TCV and GPV");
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

  // Pumps: curve pumps of the file's head curve (flows in gpm, heads in ft
  // of the liquid) or of its constant power, at their speed at time 0 (the
  // speed pattern's multiplier where one is given); a pump closed or at
  // speed 0 at time 0 is closed. Their efficiency curves in [ENERGY] (%
  // by flow) become fractions by gpm; GLOBAL EFFIC stands for a pump
  // without one.
  const double density = o.specificGravity * 144 * kInpPsiPerFt;
  std::vector<PumpData> pumpData(m.pumps.size());
  std::vector<char> pumpClosed(m.pumps.size(), 0);
  // A point of 0 % (a curve's usual first point, at no flow) is taken as
  // 1 %, the least efficiency the reference solver reckons energy with.
  auto efficiencyCurve = [&](const InpCurve& c, std::int32_t line, std::string_view pump) {
    Curve curve;
    bool raised = false;
    for (auto [q, pct] : c.points) {
      if (pct == 0) {
        pct = 1;
        raised = true;
      }
      if (!(pct > 0 && pct <= 100) || (!curve.empty() && !(q * gpm > curve.back().flow)) || q < 0)
        Refuse(line, InpSection::kEnergy, pump,
               "efficiency curve " + c.id + " is not of rising flows from 0 and efficiencies above 0 and at most 100%");
      curve.push_back({q * gpm, pct / 100});
    }
    if (raised)
      warnings.push_back({line, InpSection::kEnergy,
                          "efficiency curve " + c.id + "'s efficiencies of 0% are taken as 1%, as EPANET takes them"});
    return curve;
  };
  for (std::size_t i = 0; i < m.pumps.size(); ++i) {
    const InpPump& u = m.pumps[i];
    PumpData& p = pumpData[i];
    if (u.kind == InpPumpCurveKind::kHeadCurve) {
      for (const auto& [q, h] : m.curves[u.headCurve].points) p.head.push_back({q * gpm, h * ft});
      if (const std::string fault = CurveFault(p.head); !fault.empty())
        Refuse(u.line, InpSection::kPumps, u.id, "its head curve " + m.curves[u.headCurve].id + " " + fault);
    } else if (u.kind == InpPumpCurveKind::kConstantPower) {
      const double hp = si ? u.power / kInpKwPerHp : u.power;
      if (si)
        warnings.push_back({u.line, InpSection::kPumps,
                            "pump " + u.id + "'s power is read as the kW it gives; EPANET converts "
                            "kW to hp twice and runs it at 1/0.7457 of that"});
      // The reference solver's head of a power, 8.814 P / q ft, takes no
      // account of the specific gravity: the power that gives its head in
      // this liquid.
      p.powerHp = hp * kInpFtCfsPerHp * kInpGpmPerCfs / HeadFlowPerHp(density);
      if (!(p.powerHp > 0) || !std::isfinite(p.powerHp)) Refuse(u.line, InpSection::kPumps, u.id, "its power is not above 0");
    } else {
      Refuse(u.line, InpSection::kPumps, u.id, "a pump without a head curve or a power");
    }
    const double speed = u.speedPattern != kInpNoPattern ? PatternMultiplierAtStart(m, u.speedPattern) : u.speed;
    if (!std::isfinite(speed) || speed < 0) Refuse(u.line, InpSection::kPumps, u.id, "its speed is negative");
    if (speed > 0) p.speed = speed;
    pumpClosed[i] = u.status == InpStatus::kClosed || speed == 0;
    if (m.globalEfficiency != 0) {
      if (!(m.globalEfficiency > 0 && m.globalEfficiency <= 100))
        Refuse(m.globalEfficiencyLine, InpSection::kEnergy, "GLOBAL EFFIC", "not above 0 and at most 100%");
      p.efficiency = m.globalEfficiency / 100;
    }
  }
  // A line naming no pump or no curve of the file stays as it was, kept.
  std::vector<std::int32_t> takenLines;
  for (const InpPumpEfficiency& e : m.pumpEfficiencies) {
    const auto pump = std::find_if(m.pumps.begin(), m.pumps.end(), [&](const InpPump& u) { return u.id == e.pump; });
    const auto curve = std::find_if(m.curves.begin(), m.curves.end(), [&](const InpCurve& c) { return c.id == e.curve; });
    if (pump == m.pumps.end() || curve == m.curves.end()) {
      warnings.push_back({e.line, InpSection::kEnergy,
                          std::string("an efficiency curve of ") + (pump == m.pumps.end() ? "no pump" : "no curve") +
                              " of the file is kept as it stands"});
      continue;
    }
    takenLines.push_back(e.line);
    PumpData& p = pumpData[static_cast<std::size_t>(pump - m.pumps.begin())];
    p.efficiencyCurve = efficiencyCurve(*curve, e.line, e.pump);
    p.efficiency = 0;
  }

  auto net = std::make_unique<Network>();
  const std::size_t fixed = m.reservoirs.size() + m.tanks.size();
  const std::size_t nodes = m.NodeCount(), equip = m.pipes.size() + m.pumps.size() + m.valves.size() + fixed;
  if (nodes > INT32_MAX / 2 || equip > INT32_MAX / 2) Refuse(0, InpSection::kJunctions, "", "too many records");
  SizeRecordTables(*net, static_cast<int>(nodes), static_cast<int>(equip));

  // The liquid: one ft of it weighs 0.4333 SG psi in the reference solver.
  net->Liquid.LiquidName = "Water";
  net->Liquid.Density = density;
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
  // An emitter lets out Ke p^n in the file's flow and pressure units: in
  // KALVO's, gpm per psi^n.
  const double emitterScale = gpm / std::pow(PsiPerInpPressure(o), o.emitterExponent);
  bool emitters = false;
  for (const InpJunction& j : m.junctions) {
    NodeRecord& node = net->Node[++n];
    node = {j.id, j.elevation * ft, 0};
    if (j.emitterCoefficient > 0) {
      node.EmitterK = j.emitterCoefficient * emitterScale;
      node.EmitterExp = o.emitterExponent;
      emitters = true;
    }
  }
  if (emitters && o.emitterBackflow) {
    warnings.push_back({0, InpSection::kOptions,
                        "emitters take no flow in below 0 psig in KALVO; EPANET's EMITTER BACKFLOW lets "
                        "them, which differs only where a node with an emitter has a negative pressure"});
  }
  for (const InpDemand& d : m.demands)
    net->Node[d.junction + 1].NetFlow += d.base * PatternMultiplierAtStart(m, d.pattern) * o.demandMultiplier * gpm;
  // A reservoir's head at time 0 (its pattern's multiplier of its
  // elevation), a tank's at its initial level: the node's elevation, the
  // inlet/outlet's gauge pressure 0.
  for (const InpReservoir& r : m.reservoirs)
    // Without a pattern of its own a reservoir's head is fixed: the default
    // pattern is the demands'.
    net->Node[++n] = {
        r.id, r.elevation * (r.headPattern != kInpNoPattern ? PatternMultiplierAtStart(m, r.headPattern) : 1.0) * ft,
        0};
  // A tank at a limit: the reference solver closes, during its solution,
  // each link that would fill it beyond its top or drain it below its
  // bottom; its inlet/outlet keeps the limit for the run's own way rules.
  // A control valve there, whose own state would meet them, and a tank at
  // both limits are refused.
  std::vector<TankLimit> tankLimit(m.tanks.size(), TankLimit::kNone);
  for (std::size_t i = 0; i < m.tanks.size(); ++i) {
    const InpTank& t = m.tanks[i];
    const bool full = t.initialLevel >= t.maximumLevel && !t.canOverflow, empty = t.initialLevel <= t.minimumLevel;
    if (full && empty)
      Refuse(t.line, InpSection::kTanks, t.id, "a tank both full and empty at time 0 (its levels all one) cannot be held");
    if (!full && !empty) continue;
    tankLimit[i] = full ? TankLimit::kFull : TankLimit::kEmpty;
    for (const InpValve& v : m.valves) {
      auto here = [&](InpNodeRef r) { return r.kind == InpNodeKind::kTank && r.index == static_cast<std::int32_t>(i); };
      if (v.type != InpValveType::kTcv && (here(v.from) || here(v.to)))
        Refuse(v.line, InpSection::kValves, v.id,
               std::string("a control valve at a tank ") + (full ? "full" : "empty") + " at time 0 cannot be held yet");
    }
  }
  bool tankWarned = false;
  for (const InpTank& t : m.tanks) {
    net->Node[++n] = {t.id, t.elevation * ft, 0};
    if (!tankWarned) {
      tankWarned = true;
      warnings.push_back({t.line, InpSection::kTanks, "tanks are held at their level at time 0, as fixed heads"});
    }
  }
  net->NumNodes = n;
  // The map: each node's position and each link's vertices, by name, in
  // the file's units as they stand.
  // The nodes are sorted by name first (the reader has refused a node ID
  // given twice), so that each goes in at the map's end without a search.
  std::vector<const InpNode*> placed;
  placed.reserve(m.NodeCount());
  auto place = [&](const InpNode& p) {
    if (p.hasCoordinates) placed.push_back(&p);
  };
  std::for_each(m.junctions.begin(), m.junctions.end(), place);
  std::for_each(m.reservoirs.begin(), m.reservoirs.end(), place);
  std::for_each(m.tanks.begin(), m.tanks.end(), place);
  std::stable_sort(placed.begin(), placed.end(), [](const InpNode* a, const InpNode* b) { return a->id < b->id; });
  for (const InpNode* p : placed) net->Positions.node.insert_or_assign(net->Positions.node.end(), p->id, MapPoint{p->x, p->y});
  for (const InpVertex& v : m.vertices) net->Positions.vertices[m.Link(v.link).id].push_back({v.x, v.y});
  net->Source = SourceOf(m, takenLines);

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
    EquipRecord& r = add(u.id, u.line, InpSection::kPumps);
    r = {u.id, kCurvePump, nodeName(u.from), nodeName(u.to), 0, 0, 0, 0, 0};
    r.Pump = pumpData[i];
    if (pumpClosed[i]) r.Status = ItemStatus::kClosed;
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
    if (v.type == InpValveType::kGpv) {
      // A general purpose valve: its diameter and its head loss curve in
      // gpm and ft of the liquid; open or closed, never active. The
      // reference solver gives it no minor loss.
      EquipRecord& r = add(v.id, v.line, InpSection::kValves);
      r = {v.id, kGpv, nodeName(v.from), nodeName(v.to), v.diameter * in, 0, 0, 0, 0};
      // The reference solver reads a GPV row without a curve and has no
      // loss for it: refused.
      if (v.lossCurve < 0 || static_cast<std::size_t>(v.lossCurve) >= m.curves.size())
        Refuse(v.line, InpSection::kValves, v.id, "a GPV without a head loss curve cannot be held");
      Curve loss;
      for (const auto& [q, h] : m.curves[v.lossCurve].points) loss.push_back({q * gpm, h * ft});
      if (const std::string fault = LossCurveFault(loss); !fault.empty())
        Refuse(v.line, InpSection::kValves, v.id, "its head loss curve " + m.curves[v.lossCurve].id + " " + fault);
      r.LossCurve = loss;
      if (v.status == InpStatus::kClosed) r.Status = ItemStatus::kClosed;
      if (v.minorLoss != 0)
        warnings.push_back({v.line, InpSection::kValves, "GPV " + v.id + "'s minor loss is not applied, as EPANET applies none"});
      continue;
    }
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
  std::deque<std::string> renames;
  auto addFixed = [&](const std::string& id, std::int32_t line, InpSection section, const char* kind) -> EquipRecord& {
    std::string name = id;
    for (int k = 1; names.Contains(name); ++k) {
      name = id + " " + kind + (k > 1 ? " " + std::to_string(k) : "");
    }
    if (name != id && !renamed) {
      renamed = true;
      warnings.push_back({line, section, "a link shares the ID " + id + "; its " + kind + "'s inlet/outlet is named " + name});
    }
    // The index keeps the characters of the name it is given, not a copy:
    // the file's ID, or the new name kept for as long as the index.
    const std::string& kept = name == id ? id : renames.emplace_back(std::move(name));
    EquipRecord& r = add(kept, line, section);
    r = {kept, kInOut, "", id, 0, 0, 0, 0, 0};
    return r;
  };
  // A reservoir by its head (its node's elevation, at no gauge pressure); a
  // tank by its level at time 0 above its bottom, its node.
  for (std::size_t i = 0; i < m.reservoirs.size(); ++i) {
    EquipRecord& r = addFixed(m.reservoirs[i].id, m.reservoirs[i].line, InpSection::kReservoirs, "reservoir");
    r.Fixed = FixedBy::kHead;
    r.FixedFt = net->Node[static_cast<int>(m.junctions.size() + i) + 1].NodeElev;
  }
  for (std::size_t i = 0; i < m.tanks.size(); ++i) {
    EquipRecord& r = addFixed(m.tanks[i].id, m.tanks[i].line, InpSection::kTanks, "tank");
    r.Fixed = FixedBy::kLevel;
    r.FixedFt = m.tanks[i].initialLevel * ft;
    r.D1 = law::TankPressurePsig(r.FixedFt, 0, net->Liquid.Density);
    r.Limit = tankLimit[i];
  }
  net->NumEquip = e;
  net->NumPipes = static_cast<int>(m.pipes.size());
  net->NumValves = static_cast<int>(std::count_if(m.valves.begin(), m.valves.end(), [](const InpValve& v) { return v.type == InpValveType::kTcv; }));
  net->NumInOut = static_cast<int>(fixed);
  net->NotCompiled = 1;
  out = std::move(*net);
}

}  // namespace kalvo
