// The save and load screens behind "File Data" and "Load Data" (declared in
// screens/screens.h), with the fault hooks of the write and the read open to
// tests.
#pragma once

#include "screens/state.h"
#include "host/safe_write.h"

namespace kalvo {

class Console;

// SaveNetwork, with fault handed to the file write.
void SaveNetwork(Console& con, ProgramState& st, const WriteFaultHook& fault);

// LoadNetwork, with fault handed to the file read's open.
void LoadNetwork(Console& con, ProgramState& st, const OpenFaultHook& fault);

}  // namespace kalvo
