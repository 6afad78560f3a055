#include "app/screens.h"

namespace kalvo {
void DataEntryMenu(Console&, ProgramState&) {}
}  // namespace kalvo
