// The title screen: the product name in block letters, held until a key.
#include <string>

#include "screens/screens.h"
#include "screens/palette.h"
#include "tui/console.h"

namespace kalvo {

namespace {

// Seven rows of 63 columns; '#' stands for the full block. The letters take
// columns 1-11, 15-24, 28-36, 40-49 and 53-63.
constexpr const char* kLogo[7] = {
    "###     ###      ####      ###         ##      ##     #######  ",
    "###   ###       ##  ##     ###         ##      ##    ##     ## ",
    "### ###        ##    ##    ###         ##      ##   ##       ##",
    "#####         ##########   ###          ##    ##    ##       ##",
    "### ###       ##      ##   ###           ##  ##     ##       ##",
    "###   ###     ##      ##   ###            ####       ##     ## ",
    "###     ###   ##      ##   #########       ##         #######  ",
};

}  // namespace

void TitleScreen(Console& con) {
  WindowLayer& w = con.win();
  const ScopedWindow window(w, {.row = 1, .col = 1, .height = 24, .width = 80, .bodyAttr = palette::kScreen,
                                .frameAttr = palette::kBannerFrame, .frameStyle = frame::kDouble});
  w.FrameTitle(5, palette::kBlinkPrompt, " Hit Any Key to Continue ");
  for (int i = 0; i < 7; ++i) {
    std::string row = kLogo[i];
    for (char& c : row)
      if (c == '#') c = static_cast<char>(219);
    w.PrintCentered(3 + i, row);
  }
  w.PrintCentered(11, "Liquid Piping Network Analysis");
  w.PrintCentered(12, "by");
  w.PrintCentered(14, "Orla Engineering");
  con.WaitKey();
}

}  // namespace kalvo
