// The liquid data screen: name, density and kinematic viscosity over a table
// of typical liquids. The viscosity is stored as dynamic viscosity.
#include <string>

#include "screens/entry.h"
#include "screens/palette.h"
#include "screens/window_presets.h"
#include "tui/console.h"
#include "tui/fields.h"
#include "tui/form.h"
#include "core/numtext.h"
#include "tui/window.h"

namespace kalvo {

namespace {
constexpr int kFieldWidth = 10;

struct FluidLine {
  int row, col;
  const char* text;
};
constexpr FluidLine kTypicalFluids[] = {
    {1, 2, "Liquid           Density [60F]  Density [130F]  Visc [cs 60F]  Visc [cs 130F]"},
    {2, 3, "Water               62.37           61.56           1.12            0.51"},
    {3, 3, "35 API Crude        52.83           51.39          17.8             4.9"},
    {4, 3, "#2 Diesel           51.14             --            2 - 6           1 - 4"},
    {5, 3, "Gasoline            46.15             --            0.88            0.68"},
};
}  // namespace

void LiquidScreen(Console& con, ProgramState& st) {
  WindowLayer& w = con.win();
  Network& net = st.net;
  EntryTexts& texts = st.entry;

  const ScopedWindow fluids = OpenTitledWindow(w, kLowerWindow, " Typical Fluid Information ", palette::kTitle);
  for (const FluidLine& line : kTypicalFluids) w.PrintInWindow(line.row, line.col, line.text);

  const Form form{
      .fields = {{"Liquid Name", {2, 2}, {7, 28}, TextEditor{&net.Liquid.LiquidName, kFieldWidth}, {}},
                 {"Density [lb/ft^3]", {3, 2}, {8, 28}, TextEditor{&texts.DensityText, kFieldWidth}, {}},
                 {"Viscosity [cs]", {4, 2}, {9, 28}, TextEditor{&texts.ViscosityText, kFieldWidth}, {}}},
      .exitKeys = kLiquidExitKeys,
      .endKeys = kEscOrHome};

  const ScopedWindow data = OpenTitledWindow(w, kFormWindow, " Liquid Data ", palette::kAlertTitle,
                                             " Press [ESC] to Continue ", palette::kFormTitle);
  PrintLabels(w, form);

  // Show the stored values again, the viscosity back in centistokes, rounded
  // to fit the field as typed.
  FilledText density, viscosity;
  if (net.Liquid.Density != 0) {
    texts.DensityText = NumText(net.Liquid.Density);
    density = {texts.DensityText, net.Liquid.Density, true};
  }
  if (net.Liquid.Viscosity != 0 && net.Liquid.Density != 0) {
    texts.ViscosityText = ClippedNumText(ShownViscosity(net.Liquid), kFieldWidth);
    viscosity = {texts.ViscosityText, net.Liquid.Viscosity, true};
  }
  // Every field shows what leaving the screen will store.
  ShowFields(con, form);

  const ScopedWindow help = OpenTitledWindow(w, kHelpWindow, " Help Window ", palette::kTitle);
  RunForm(con, form);

  // Texts left as they were filled keep the stored values exactly.
  const bool untouched = density.filled && viscosity.filled && texts.DensityText == density.text &&
                         texts.ViscosityText == viscosity.text;
  if (!untouched) {
    net.Liquid.Density = FieldValue(texts.DensityText, density);
    net.Liquid.Viscosity = HeldViscosity(net.Liquid.Density, DecimalValue(texts.ViscosityText));
  }
  net.Liquid.LiquidEntered = 1;
}

}  // namespace kalvo
