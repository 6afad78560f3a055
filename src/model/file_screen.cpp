/*
 * Saving and loading both return at once, leaving console and state untouched.
 */
#include "app/screens.h"

namespace kalvo {
void SaveNetwork(Console&, ProgramState&) {}
void LoadNetwork(Console&, ProgramState&) {}
}  // namespace kalvo
