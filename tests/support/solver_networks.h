// Helpers for the solver tests: a builder for small networks compiled with
// the real compiler, and lookups by name.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "compile/compiler.h"
#include "core/equipment_types.h"
#include "core/network.h"

namespace kalvo::testing {

class SilentReporter : public CompileReporter {
 public:
  void Stage(CompileStage) override {}
  void Message(const CompileMessage& m) override { last = MessageLine(m); }
  std::string last;
};

// Water at about 60 F unless a test says otherwise.
constexpr double kWaterDensity = 62.37;
constexpr double kWaterViscosity = 1.12;

class NetBuilder {
 public:
  NetBuilder() : net_(std::make_unique<Network>()) { Liquid(kWaterDensity, kWaterViscosity); }

  NetBuilder& Liquid(double density, double viscosity) {
    net_->Liquid.LiquidName = "Water";
    net_->Liquid.Density = density;
    net_->Liquid.Viscosity = viscosity;
    net_->Liquid.LiquidEntered = 1;
    return *this;
  }
  // roughnessRatio is D3 as stored: roughness in ft over diameter in inches.
  NetBuilder& Pipe(std::string name, std::string up, std::string dn, double d, double len,
                   double roughnessRatio = 0.00015 / 4) {
    const int j = Add(std::move(name), kPipe, std::move(up), std::move(dn));
    net_->Equip[j].D1 = d;
    net_->Equip[j].D2 = len;
    net_->Equip[j].D3 = roughnessRatio;
    ++net_->NumPipes;
    return *this;
  }
  NetBuilder& Valve(std::string name, std::string up, std::string dn, double cv) {
    const int j = Add(std::move(name), kValve, std::move(up), std::move(dn));
    net_->Equip[j].D1 = cv;
    ++net_->NumValves;
    return *this;
  }
  NetBuilder& Pump(std::string name, std::string up, std::string dn, double p0, double p50,
                   double p100, double p150, double rated) {
    const int j = Add(std::move(name), kPump, std::move(up), std::move(dn));
    net_->Equip[j].D1 = p0;
    net_->Equip[j].D2 = p50;
    net_->Equip[j].D3 = p100;
    net_->Equip[j].D4 = p150;
    net_->Equip[j].D5 = rated;
    ++net_->NumPumps;
    return *this;
  }
  // A curve pump by its head curve (gpm, ft), or with none by its power.
  NetBuilder& CurvePump(std::string name, std::string up, std::string dn, Curve head, double powerHp = 0,
                        double speed = 1) {
    const int j = Add(std::move(name), kCurvePump, std::move(up), std::move(dn));
    net_->Equip[j].Pump.Edit().head = std::move(head);
    net_->Equip[j].Pump.Edit().powerHp = powerHp;
    net_->Equip[j].Pump.Edit().speed = speed;
    return *this;
  }
  // A general purpose valve of diameter d (in) by its head loss curve (gpm, ft).
  NetBuilder& Gpv(std::string name, std::string up, std::string dn, double d, Curve loss) {
    const int j = Add(std::move(name), kGpv, std::move(up), std::move(dn));
    net_->Equip[j].D1 = d;
    net_->Equip[j].LossCurve = std::move(loss);
    return *this;
  }
  NetBuilder& InOut(std::string name, std::string dn, double psig) {
    const int j = Add(std::move(name), kInOut, "", std::move(dn));
    net_->Equip[j].D1 = psig;
    ++net_->NumInOut;
    return *this;
  }
  NetBuilder& Node(std::string name, double elev = 0, double netFlow = 0) {
    SizeRecordTables(*net_, net_->NumNodes + 1, net_->NumEquip);
    const int n = ++net_->NumNodes;
    net_->Node[n].NodeName = std::move(name);
    net_->Node[n].NodeElev = elev;
    net_->Node[n].NetFlow = netFlow;
    return *this;
  }

  // Compiles with the real compiler; the test fails unless it succeeds.
  std::unique_ptr<Network> Compiled() {
    SilentReporter out;
    const CompileOutcome outcome = CompileModel(*net_, out);
    EXPECT_EQ(outcome, CompileOutcome::Compiled) << out.last;
    return std::move(net_);
  }
  std::unique_ptr<Network> Uncompiled() { return std::move(net_); }
  // Compiled, then the field of the named record set to a value the
  // compiler refuses: a model changed behind the compiler's back, for the
  // guards of the steps after it.
  std::unique_ptr<Network> CompiledThenSet(std::string_view item, double EquipRecord::*field, double value) {
    auto net = Compiled();
    for (int j = 1; j <= net->NumEquip; ++j) {
      if (net->Equip[j].EName == item) net->Equip[j].*field = value;
    }
    return net;
  }
  std::unique_ptr<Network> CompiledThenSetLiquid(double density, double viscosity) {
    auto net = Compiled();
    net->Liquid.Density = density;
    net->Liquid.Viscosity = viscosity;
    return net;
  }

 private:
  int Add(std::string name, Int16 type, std::string up, std::string dn) {
    SizeRecordTables(*net_, net_->NumNodes, net_->NumEquip + 1);  // beyond the first 100 records too
    const int j = ++net_->NumEquip;
    net_->Equip[j].EName = std::move(name);
    net_->Equip[j].EType = type;
    net_->Equip[j].UpNode = std::move(up);
    net_->Equip[j].DnNode = std::move(dn);
    return j;
  }
  std::unique_ptr<Network> net_;
};

// Equipment record of the given name (0 when absent).
inline int Equip(const Network& net, std::string_view name) {
  for (int j = 1; j <= net.NumEquip; ++j) {
    if (net.Equip[j].EName == name) return j;
  }
  ADD_FAILURE() << "no equipment " << name;
  return 0;
}

// Compiled node number of the given name (0 when absent).
inline int CompNode(const Network& net, std::string_view name) {
  for (int n = 1; n <= net.Comp.NumCompNodes; ++n) {
    if (net.Comp.NodeTab[n] == name) return n;
  }
  ADD_FAILURE() << "no compiled node " << name;
  return 0;
}

inline double FlowOf(const Network& net, std::string_view name) { return net.Item[Equip(net, name)].Flow; }

// Gauge pressure (psig) of a node by name, after a run.
inline double GaugeOf(const Network& net, std::string_view name) {
  return NodeGaugePressure(net, CompNode(net, name));
}

// Two fixed-pressure nodes joined by one pipe through B, and a pipe between
// N1 and N2 that reaches nothing else: their two equations are one, so the
// system is singular. The compiler refuses such a part once it has built
// every table; the model is marked compiled behind its back, for the
// solver's own guard.
inline std::unique_ptr<Network> IslandNetwork() {
  auto net = NetBuilder()
                 .InOut("IN", "A", 60)
                 .Pipe("P1", "A", "B", 4, 300)
                 .InOut("OUT", "B", 10)
                 .Pipe("ISLAND", "N1", "N2", 4, 100)
                 .Node("A").Node("B").Node("N1").Node("N2")
                 .Uncompiled();
  SilentReporter out;
  EXPECT_EQ(CompileModel(*net, out), CompileOutcome::Refused);
  EXPECT_EQ(out.last, "NO IN/OUTLET FOR NODES N1, N2");
  net->NotCompiled = 0;
  return net;
}

}  // namespace kalvo::testing
