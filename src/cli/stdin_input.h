// Standard input as a data file: read whole, whatever it is (a pipe, a
// file, a terminal up to its end of file).
#pragma once

#include <cstddef>
#include <string>

namespace kalvo::cli {

// The bytes of standard input up to its end, at most limit. A read that
// fails throws CommandFailure with status 2.
std::string ReadStandardInput(std::size_t limit);

}  // namespace kalvo::cli
