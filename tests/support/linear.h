// The reference elimination of the tests: the node equations in a dense
// single-precision matrix, solved by Gauss-Jordan elimination with partial
// pivoting by rows, in place, the right-hand side in double, the solution
// left in the right-hand side. The solver's own node system is held against
// it.
#pragma once

#include <array>
#include <memory>

#include "core/network.h"
#include "solver/node_system.h"

namespace kalvo {

// Mat[c][r]: the coefficient of unknown c in equation r (slots 1..n used).
using Matrix = std::array<std::array<float, kSlots>, kSlots>;

// Solves the n equations; returns 1 when a pivot column is all zero (the
// elimination then stops with the matrix partly eliminated), else 0. After a
// complete elimination the matrix holds the identity in rows and columns 1..n.
Int16 SolveLinear(Matrix& mat, Table<double>& rhs, int n);

// The node equations of a network of at most 100 solved nodes in the dense
// matrix, as the solver's iteration states them.
struct ReferenceSystem {
  Matrix Mat{};
  Table<double> Rhs = NewTable<double>();
  Int16 Singular = 0;
};

// The equations from this iteration's LinCoef into sys, and FlowErr(i) =
// -NetFlow(i) in the network, as the node system assembles them.
void AssembleEquations(Network& net, ReferenceSystem& sys);

// sys's Mat and Rhs with n = NumUnknown; sets Singular.
void SolveLinear(const Network& net, ReferenceSystem& sys);

}  // namespace kalvo
