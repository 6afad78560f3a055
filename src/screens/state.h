// The one program state: everything a restart returns to its start-up value.
#pragma once

#include <array>
#include <string>

#include "core/network.h"
#include "report/titles.h"
#include "screens/menus.h"

namespace kalvo {

// Texts and values the entry screens keep for the whole run.
struct EntryTexts {
  std::string DensityText, ViscosityText;   // liquid screen
  std::string ElevText, NetFlowText;        // node screen
  std::string RoughnessText;                // pipe screen
  std::array<double, 5> PumpValues{};       // pump screen, D1..D5
};

struct ProgramState {
  Network net;
  Menus menus;
  Int16 ListTop = 1;   // first record shown on the entry listings
  Int16 CurEquip = 0;  // equipment record on the detail screens
  EntryTexts entry;
  std::string ToleranceText;
  std::string OutputDeviceText;  // last answer of the output device prompt
  double Tolerance = 0;
  OutputTitles titles;
};

}  // namespace kalvo
