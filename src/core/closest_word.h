// The word a user most likely meant, for a message that offers it: a
// command, an option or a key of a JSON network.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace kalvo {

// The candidate closest to word, when one is close enough to be what was
// meant: a letter or two wrong, missing, extra or swapped, or the start of
// just one candidate. Empty when none is.
std::string ClosestWord(std::string_view word, std::span<const std::string> candidates);

}  // namespace kalvo
