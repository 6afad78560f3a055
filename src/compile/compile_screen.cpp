#include "app/screens.h"

namespace kalvo {
void CompileModel(Console&, ProgramState&) {}
}  // namespace kalvo
