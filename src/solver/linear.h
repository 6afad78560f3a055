// Gauss-Jordan elimination with partial pivoting by rows for the node
// equations: in place, the matrix in single precision, the right-hand side in
// double, the solution left in the right-hand side.
#pragma once

#include <array>

#include "core/network.h"

namespace kalvo {

// Mat[c][r]: the coefficient of unknown c in equation r (slots 1..n used).
using Matrix = std::array<std::array<float, kSlots>, kSlots>;

// Solves the n equations; returns 1 when a pivot column is all zero (the
// elimination then stops with the matrix partly eliminated), else 0. After a
// complete elimination the matrix holds the identity in rows and columns 1..n.
Int16 SolveLinear(Matrix& mat, Table<double>& rhs, int n);

// The network's Mat and Rhs with n = NumUnknown; sets Singular.
void SolveLinear(Network& net);

}  // namespace kalvo
