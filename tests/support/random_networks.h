// Random valid networks for the solver's convergence near zero flow and for
// the export: trees, loops, grids and mixes of them, with pipes, valves and
// pumps of every size, idle branches and dead-end stubs (many behind
// valves), each built from its number and a seed alone.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/network.h"

namespace kalvo::testing {

enum class RandomShape { kTree, kLoops, kGrid, kMixed };

struct RandomNetworkTraits {
  RandomShape shape;
  int nodes;        // solved and fixed nodes together
  bool idleBranch;  // a branch of several nodes that withdraws nothing
  bool stubs;       // dead-end stubs off the network
};

class RandomNetworkMaker {
 public:
  explicit RandomNetworkMaker(std::uint32_t seed) : seed_(seed), rng_(seed) {}

  // Network k of the set: uncompiled, liquid entered, every part reaching
  // an inlet/outlet.
  std::unique_ptr<Network> Make(int k, RandomNetworkTraits* traits = nullptr) {
    rng_.seed(seed_ + static_cast<std::uint32_t>(k) * 7919u);
    net_ = std::make_unique<Network>();
    items_ = 0;
    fixed_.assign(512, 0);
    const RandomShape shape = static_cast<RandomShape>(k % 4);
    const int nodes = 7 + static_cast<int>(std::lround(std::exp(Uniform(0, std::log(291.0)))) - 1);
    SizeRecordTables(*net_, 2 * nodes + 64, 4 * nodes + 64);
    net_->Liquid.LiquidName = "Liquid";
    net_->Liquid.Density = Uniform(50, 75);
    net_->Liquid.Viscosity = LogUniform(0.3, 500);
    net_->Liquid.LiquidEntered = 1;

    std::vector<std::pair<int, int>> links;
    int count = nodes;
    if (shape == RandomShape::kGrid || shape == RandomShape::kMixed) {
      const int w = std::max(2, static_cast<int>(std::sqrt(static_cast<double>(nodes))));
      const int h = std::max(2, nodes / w / (shape == RandomShape::kMixed ? 2 : 1));
      for (int r = 0; r < h; ++r) {
        for (int c = 0; c < w; ++c) {
          const int n = r * w + c;
          if (c > 0) links.emplace_back(n - 1, n);
          if (r > 0) links.emplace_back(n - w, n);
        }
      }
      const int grid = w * h;
      for (int n = grid; n < count; ++n) links.emplace_back(Below(n), n);
      count = std::max(count, grid);
    } else {
      for (int n = 1; n < count; ++n) links.emplace_back(Below(n), n);
      if (shape == RandomShape::kLoops) {
        for (int extra = 1 + count / 6; extra > 0; --extra) {
          const int a = Below(count), b = Below(count);
          if (a != b) links.emplace_back(std::min(a, b), std::max(a, b));
        }
      }
    }
    for (int n = 0; n < count; ++n) {
      AddNode(Name(n), Uniform(0, 100), rng_() % 3 == 0 ? Uniform(0.1, 20) : 0);
    }
    // Inlet/outlets: the first node always, and up to two more.
    AddInOut(0, Uniform(20, 120));
    for (int extra = static_cast<int>(rng_() % 3); extra > 0; --extra) {
      const int n = 1 + Below(count - 1);
      if (!fixed_[static_cast<std::size_t>(n)]) AddInOut(n, Uniform(0, 80));
    }
    // Pumps boost along the tree's links only, outward from the first
    // node; a loop or a grid joins its nodes by pipes and valves.
    // With one inlet/outlet a tree's link from a to b carries the demand of
    // b's subtree; a pump there is rated from once to 20 times it.
    const bool treeLinks = shape == RandomShape::kTree && net_->NumInOut == 1;
    std::vector<double> below(static_cast<std::size_t>(count));
    for (int n = count - 1; n >= 0; --n) {
      below[static_cast<std::size_t>(n)] += net_->Node[n + 1].NetFlow;
      if (n > 0 && treeLinks) below[static_cast<std::size_t>(links[static_cast<std::size_t>(n) - 1].first)] += below[static_cast<std::size_t>(n)];
    }
    for (const auto& [a, b] : links) {
      rated_ = (below[static_cast<std::size_t>(b)] + 1) * LogUniform(1, 20);
      AddItem(Name(a), Name(b), rng_() % (treeLinks ? 10 : 9), true);
    }
    rated_ = 0;

    RandomNetworkTraits made{shape, count, false, false};
    if (rng_() % 4 != 0) {
      // An idle branch: a small tree hanging off one node, withdrawing
      // nothing, with a loop in it now and then.
      made.idleBranch = true;
      const int root = Below(count);
      const int size = 2 + static_cast<int>(rng_() % 6);
      std::vector<std::string> branch{Name(root)};
      for (int i = 0; i < size; ++i) {
        const std::string name = "I" + std::to_string(i);
        AddNode(name, Uniform(0, 100), 0);
        AddItem(branch[rng_() % branch.size()], name, i == 0 ? 8 : rng_() % 9);
        branch.push_back(name);
      }
      if (rng_() % 2) AddItem(branch[1], branch.back(), 0);
    }
    if (rng_() % 4 != 0) {
      // Dead-end stubs: chains of one to three items, often behind a valve;
      // a pump in one is at shut-off.
      made.stubs = true;
      for (int s = 1 + static_cast<int>(rng_() % 4); s > 0; --s) {
        std::string at = Name(Below(count));
        const int length = 1 + static_cast<int>(rng_() % 3);
        for (int i = 0; i < length; ++i) {
          const std::string name = "S" + std::to_string(s) + "_" + std::to_string(i);
          AddNode(name, Uniform(0, 100), 0);
          AddItem(at, name, i == 0 && rng_() % 2 ? 8 : rng_() % 10);
          at = name;
        }
      }
    }
    if (traits != nullptr) *traits = made;
    return std::move(net_);
  }

 private:
  double Uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng_); }
  double LogUniform(double lo, double hi) { return std::exp(Uniform(std::log(lo), std::log(hi))); }
  int Below(int n) { return static_cast<int>(rng_() % static_cast<std::uint32_t>(n)); }
  static std::string Name(int n) { return "N" + std::to_string(n); }

  void AddNode(std::string name, double elev, double netFlow) {
    const int n = ++net_->NumNodes;
    net_->Node[n].NodeName = std::move(name);
    net_->Node[n].NodeElev = elev;
    net_->Node[n].NetFlow = netFlow;
  }
  EquipRecord& Add(Int16 type, std::string prefix, std::string up, std::string dn) {
    const int j = ++net_->NumEquip;
    EquipRecord& e = net_->Equip[j];
    e.EName = std::move(prefix) + std::to_string(++items_);
    e.EType = type;
    e.UpNode = std::move(up);
    e.DnNode = std::move(dn);
    return e;
  }
  void AddInOut(int n, double psig) {
    fixed_[static_cast<std::size_t>(n)] = 1;
    Add(kInOut, "IO", "", Name(n)).D1 = psig;
    ++net_->NumInOut;
  }
  // Item of kind 0..9 from up to dn: mostly pipes, valves at 7 and 8, a
  // pump at 9. The main network's pipes are no smaller than 2 in, so that
  // its demands leave pressures of a plausible size.
  void AddItem(const std::string& up, const std::string& dn, unsigned kind, bool main = false) {
    if (kind == 9) {
      EquipRecord& e = Add(kPump, "U", up, dn);
      const double p0 = Uniform(10, 150);
      e.D1 = p0;
      e.D2 = p0 * Uniform(0.85, 0.99);
      e.D3 = e.D2 * Uniform(0.7, 0.95);
      e.D4 = e.D3 * Uniform(0.4, 0.9);
      e.D5 = rated_ > 0 ? rated_ : LogUniform(1, 10000);
      ++net_->NumPumps;
    } else if (kind >= 7) {
      Add(kValve, "V", up, dn).D1 = LogUniform(main ? 20 : 1, 5000);
      ++net_->NumValves;
    } else {
      EquipRecord& e = Add(kPipe, "P", up, dn);
      e.D1 = LogUniform(main ? 2 : 0.5, 48);
      e.D2 = LogUniform(1, 5000);
      // Roughness in ft over the diameter in inches; smooth now and then.
      e.D3 = rng_() % 5 == 0 ? 0 : LogUniform(1e-6, 0.01) / 12;
      ++net_->NumPipes;
    }
  }

  std::uint32_t seed_;
  std::mt19937 rng_;
  std::unique_ptr<Network> net_;
  int items_ = 0;
  double rated_ = 0;  // the rated flow of a pump on the next link, 0 for any
  std::vector<char> fixed_;  // by node number: has an inlet/outlet
};

}  // namespace kalvo::testing
