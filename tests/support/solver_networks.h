// Helpers for the solver tests: a builder for small networks compiled with
// the real compiler, and lookups by name.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "compile/compiler.h"
#include "core/network.h"

namespace kalvo::testing {

class SilentReporter : public CompileReporter {
 public:
  void Clear() override {}
  void Line(int, std::string_view text) override { last = std::string(text); }
  void Pause() override {}
  std::string last;
};

// Water at about 60 F unless a test says otherwise.
constexpr double kWaterDensity = 62.37;
constexpr double kWaterViscosity = 1.12;

class NetBuilder {
 public:
  NetBuilder() : net_(std::make_unique<Network>()) { Liquid(kWaterDensity, kWaterViscosity); }

  NetBuilder& Liquid(double density, double viscosity) {
    net_->LiquidName = "Water";
    net_->Density = density;
    net_->Viscosity = viscosity;
    net_->LiquidEntered = 1;
    return *this;
  }
  // roughnessRatio is D3 as stored: roughness in ft over diameter in inches.
  NetBuilder& Pipe(std::string name, std::string up, std::string dn, double d, double len,
                   double roughnessRatio = 0.00015 / 4) {
    const int j = Add(std::move(name), kPipe, std::move(up), std::move(dn));
    net_->D1[j] = d;
    net_->D2[j] = len;
    net_->D3[j] = roughnessRatio;
    ++net_->NumPipes;
    return *this;
  }
  NetBuilder& Valve(std::string name, std::string up, std::string dn, double cv) {
    const int j = Add(std::move(name), kValve, std::move(up), std::move(dn));
    net_->D1[j] = cv;
    ++net_->NumValves;
    return *this;
  }
  NetBuilder& Pump(std::string name, std::string up, std::string dn, double p0, double p50,
                   double p100, double p150, double rated) {
    const int j = Add(std::move(name), kPump, std::move(up), std::move(dn));
    net_->D1[j] = p0;
    net_->D2[j] = p50;
    net_->D3[j] = p100;
    net_->D4[j] = p150;
    net_->D5[j] = rated;
    ++net_->NumPumps;
    return *this;
  }
  NetBuilder& InOut(std::string name, std::string dn, double psig) {
    const int j = Add(std::move(name), kInOut, "", std::move(dn));
    net_->D1[j] = psig;
    ++net_->NumInOut;
    return *this;
  }
  NetBuilder& Node(std::string name, double elev = 0, double netFlow = 0) {
    const int n = ++net_->NumNodes;
    net_->NodeName[n] = std::move(name);
    net_->NodeElev[n] = elev;
    net_->NetFlow[n] = netFlow;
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

 private:
  int Add(std::string name, Int16 type, std::string up, std::string dn) {
    const int j = ++net_->NumEquip;
    net_->EName[j] = std::move(name);
    net_->EType[j] = type;
    net_->UpNode[j] = std::move(up);
    net_->DnNode[j] = std::move(dn);
    return j;
  }
  std::unique_ptr<Network> net_;
};

// Equipment record of the given name (0 when absent).
inline int Equip(const Network& net, std::string_view name) {
  for (int j = 1; j <= net.NumEquip; ++j) {
    if (net.EName[j] == name) return j;
  }
  ADD_FAILURE() << "no equipment " << name;
  return 0;
}

// Compiled node number of the given name (0 when absent).
inline int CompNode(const Network& net, std::string_view name) {
  for (int n = 1; n <= net.NumCompNodes; ++n) {
    if (net.NodeTab[n] == name) return n;
  }
  ADD_FAILURE() << "no compiled node " << name;
  return 0;
}

inline double FlowOf(const Network& net, std::string_view name) { return net.Flow[Equip(net, name)]; }

// Gauge pressure (psig) of a node by name, after a run.
inline double GaugeOf(const Network& net, std::string_view name) {
  return NodeGaugePressure(net, CompNode(net, name));
}

// Two fixed-pressure nodes joined by one pipe through B, and a pipe between
// N1 and N2 that reaches nothing else: their two equations are one, so the
// system is singular.
inline std::unique_ptr<Network> IslandNetwork() {
  return NetBuilder()
      .InOut("IN", "A", 60)
      .Pipe("P1", "A", "B", 4, 300)
      .InOut("OUT", "B", 10)
      .Pipe("ISLAND", "N1", "N2", 4, 100)
      .Node("A").Node("B").Node("N1").Node("N2")
      .Compiled();
}

}  // namespace kalvo::testing
