// The data entry menu and the liquid data screen, driven by scripted keys.
#include <gtest/gtest.h>

#include "screens/program.h"
#include "screens/entry.h"
#include "support/entry_rig.h"

namespace kalvo {
namespace {

using testing::EntryRig;

constexpr std::uint8_t kEditing = ColorAttr(1, 7);
constexpr std::uint8_t kNormal = ColorAttr(7, 1);
constexpr std::uint8_t kBar = ColorAttr(1, 7);
constexpr int kSnap = HeadlessTerminal::kSnapshot;

// Menu items are centred in the 40-column menu window: column 1 + 20 - 17 \ 2.
constexpr int kItemCol = 13;

TEST(DataEntryMenu, Layout) {
  EntryRig rig;
  EXPECT_FALSE(rig.Menu());
  // Help window: black on green, double frame, level 1.
  EXPECT_EQ(rig.Char(5, 41), 201);
  EXPECT_TRUE(rig.RowHas(5, " Menu Help Screen "));
  EXPECT_EQ(rig.Attr(6, 43), ColorAttr(0, 2));
  const char* help[] = {"Enter the first letter of the menu", "item or use the [Up-Arrow] or",
                        "[Down-Arrow] keys to position the", "highlight bar over the desired item",
                        "and hit [Enter] to execute the", "desired function."};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(rig.Text(6 + i, 43, std::string(help[i]).size()), help[i]);
  EXPECT_EQ(rig.Text(14, 77, 2), " 1");
  // Menu window with its title and level 2.
  EXPECT_EQ(rig.Char(5, 1), 201);
  const std::string title = " DATA ENTRY / EDIT MENU ";
  EXPECT_EQ(rig.Text(5, 1 + 20 - 12, title.size()), title);
  EXPECT_EQ(rig.Attr(5, 9), ColorAttr(14, 1));
  EXPECT_EQ(rig.Text(14, 37, 2), " 2");
  const char* items[] = {"Equipment Data", "Node Data", "Liquid Data", "Go to Main Menu"};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(rig.Text(6 + i, kItemCol, std::string(items[i]).size()), items[i]);
  // Opens on the current item, 1 at start-up.
  EXPECT_EQ(rig.Attr(6, 2), kBar);
  EXPECT_NE(rig.Attr(8, 2), kBar);
}

TEST(DataEntryMenu, StaysActiveAfterAScreenOnItsItem) {
  EntryRig rig;
  rig.Key('L');
  rig.Key(kEsc);  // leave the liquid screen at once
  EXPECT_FALSE(rig.Menu());
  EXPECT_EQ(rig.st.net.Liquid.LiquidEntered, 1);
  EXPECT_TRUE(rig.RowHas(5, " DATA ENTRY / EDIT MENU "));
  EXPECT_EQ(rig.Attr(8, 2), kBar);  // "Liquid Data"
  EXPECT_NE(rig.Attr(6, 2), kBar);
  // The liquid screen's windows are gone: its reference window covered row 15.
  EXPECT_FALSE(rig.RowHas(15, "Typical Fluid Information"));
}

TEST(DataEntryMenu, LeavingSetsTheCurrentItem) {
  struct Case {
    const char* name;
    std::initializer_list<int> keys;
    Int16 current;
  } const cases[] = {
      // Esc restores the number the menu had when it last became active,
      // not where the highlight was moved.
      {"esc after liquid", {'L', kEsc, kDown, kEsc}, 3},
      {"esc at once", {kDown, kDown, kEsc}, 1},
      {"go to main menu", {'G'}, 4},
      {"go to main menu after nodes", {'N', kEsc, 'G'}, 4},
  };
  for (const Case& c : cases) {
    EntryRig rig;
    rig.Keys(c.keys);
    EXPECT_TRUE(rig.Menu()) << c.name;
    EXPECT_EQ(rig.st.menus.state.current, c.current) << c.name;
    EXPECT_EQ(rig.con.win().Depth(), 0) << c.name;  // both menu windows closed
  }
}

// Through the whole program: the main menu reaches the data entry menu and
// gets back the item number it leaves.
TEST(DataEntryMenu, FromAndBackToTheMainMenu) {
  struct Case {
    const char* name;
    std::initializer_list<int> keys;  // after the title screen
    int mainRow;                      // highlighted main menu row
  } const cases[] = {
      {"opens on equipment data", {'D', kSnap}, 0},
      {"liquid then esc: compile model", {'D', 'L', kEsc, kEsc}, 8},
      {"go to main menu: solve system", {'D', 'G'}, 9},
  };
  for (const Case& c : cases) {
    HeadlessTerminal term;
    term.Push(' ');
    term.Push(c.keys);
    try {
      RunProgram(term);
      FAIL() << c.name << ": the program ended";
    } catch (const ScriptEnded&) {
    }
    if (c.mainRow == 0) {
      const Screen& s = term.snapshots().at(0);
      EXPECT_NE(s.RowText(5).find(" DATA ENTRY / EDIT MENU "), std::string::npos) << c.name;
      EXPECT_EQ(s.At(6, 2).attr, kBar) << c.name;
      EXPECT_EQ(s.Text(6, kItemCol, 14), "Equipment Data") << c.name;
      continue;
    }
    const Screen& s = term.screen();
    EXPECT_NE(s.RowText(5).find(" MAIN MENU "), std::string::npos) << c.name;
    EXPECT_EQ(s.At(c.mainRow, 2).attr, kBar) << c.name;
  }
}

TEST(LiquidScreen, Layout) {
  EntryRig rig;
  rig.Key('L');
  EXPECT_FALSE(rig.Menu());
  // Reference window: single frame over rows 15..24, level 3.
  EXPECT_EQ(rig.Char(15, 1), 218);
  EXPECT_EQ(rig.Char(24, 80), 217);
  const std::string refTitle = " Typical Fluid Information ";
  EXPECT_EQ(rig.Text(15, 1 + 40 - 13, refTitle.size()), refTitle);
  EXPECT_EQ(rig.Attr(15, 28), ColorAttr(14, 1));
  EXPECT_EQ(rig.Text(24, 77, 2), " 3");
  EXPECT_EQ(rig.Text(16, 3, 77),
            "Liquid           Density [60F]  Density [130F]  Visc [cs 60F]  Visc [cs 130F]");
  EXPECT_EQ(rig.Text(17, 4, 72),
            "Water               62.37           61.56           1.12            0.51");
  EXPECT_EQ(rig.Text(18, 4, 71),
            "35 API Crude        52.83           51.39          17.8             4.9");
  EXPECT_EQ(rig.Text(19, 4, 73),
            "#2 Diesel           51.14             --            2 - 6           1 - 4");
  EXPECT_EQ(rig.Text(20, 4, 72),
            "Gasoline            46.15             --            0.88            0.68");
  // Liquid window: double-vertical frame, red-backed title, level 4.
  EXPECT_EQ(rig.Char(5, 1), 214);
  EXPECT_EQ(rig.Text(5, 1 + 20 - 6, 13), " Liquid Data ");
  EXPECT_EQ(rig.Attr(5, 15), ColorAttr(15, 4));
  const std::string esc = " Press [ESC] to Continue ";
  EXPECT_EQ(rig.Text(14, 1 + 20 - 12, esc.size()), esc);
  EXPECT_EQ(rig.Attr(14, 9), ColorAttr(15, 1));
  EXPECT_EQ(rig.Text(14, 37, 2), " 4");
  EXPECT_EQ(rig.Text(7, 3, 11), "Liquid Name");
  EXPECT_EQ(rig.Text(8, 3, 17), "Density [lb/ft^3]");
  EXPECT_EQ(rig.Text(9, 3, 14), "Viscosity [cs]");
  // Help window: empty, level 5.
  EXPECT_EQ(rig.Char(5, 41), 201);
  EXPECT_EQ(rig.Text(5, 41 + 20 - 6, 13), " Help Window ");
  EXPECT_EQ(rig.Attr(5, 55), ColorAttr(14, 1));
  EXPECT_EQ(rig.Text(14, 77, 2), " 5");
  for (int r = 6; r <= 13; ++r) EXPECT_EQ(rig.Text(r, 42, 38), std::string(38, ' ')) << r;
  // The name field is being edited: ten cells at column 28, row 7.
  EXPECT_EQ(rig.Attr(7, 28), kEditing);
  EXPECT_EQ(rig.Attr(7, 37), kEditing);
}

TEST(LiquidScreen, LeavingAtOnceOnAFreshStart) {
  for (int key : {kEsc, kHome}) {
    EntryRig rig;
    rig.Keys({'L', key, 'G'});
    EXPECT_TRUE(rig.Menu());
    EXPECT_EQ(rig.st.net.Liquid.Density, 0);
    EXPECT_EQ(rig.st.net.Liquid.Viscosity, 0);
    EXPECT_EQ(rig.st.net.Liquid.LiquidEntered, 1);
  }
}

TEST(LiquidScreen, ConversionAndRefill) {
  EntryRig rig;
  rig.Key('L');
  rig.Field("Crude", kEnter);
  rig.Field("52.83", kEnter);
  rig.Field("17.8", kEsc);
  // Second visit: move through the fields, look, leave without typing.
  rig.Keys({'L', kEnter, kEnter, HeadlessTerminal::kSnapshot, kEsc, 'G'});
  EXPECT_TRUE(rig.Menu());
  const Network& net = rig.st.net;
  EXPECT_EQ(net.Liquid.LiquidName, "Crude");
  EXPECT_EQ(net.Liquid.Density, 52.83);
  EXPECT_EQ(net.Liquid.Viscosity, 52.83 * 17.8 / 62.37);
  EXPECT_NEAR(net.Liquid.Viscosity, 15.08, 0.01);
  EXPECT_EQ(rig.st.entry.DensityText, " 52.83");
  EXPECT_EQ(rig.st.entry.ViscosityText, " 17.8");
  ASSERT_EQ(rig.term.snapshots().size(), 1u);
  const Screen& s = rig.term.snapshots()[0];
  EXPECT_EQ(s.Text(7, 28, 10), "Crude     ");
  EXPECT_EQ(s.Text(8, 28, 10), " 52.83    ");
  EXPECT_EQ(s.Text(9, 28, 10), " 17.8     ");
  EXPECT_EQ(s.At(8, 28).attr, kNormal);
  EXPECT_EQ(s.At(9, 28).attr, kEditing);
}

// The viscosity comes back from Viscosity x 62.37 / Density, which carries
// round-off (.68 over 51.39 comes back as .6799999999999999). Cut to five
// characters it showed .679, and a visit left with Esc stored that. Shown
// rounded to the field, every visit stores exactly what was there.
TEST(LiquidScreen, ViscosityRevisitedWithEscIsUnchanged) {
  struct Case {
    const char* density;
    const char* viscosity;
    const char* shown;
  };
  const Case cases[] = {
      {"51.39", ".68", " .68"},
      {"61.56", "4.9", " 4.9"},
      {"50", "123.456", " 123.456"},  // all typed digits fit the field
      {"62.37", "1.12", " 1.12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.viscosity);
    EntryRig rig;
    rig.Keys({'L', kDown});
    rig.Field(c.density, kDown);
    rig.Field(c.viscosity, kEsc);
    // Three visits, each looked at and left with Esc.
    for (int i = 0; i < 3; ++i) rig.Keys({'L', kSnap, kEsc});
    rig.Key('G');
    const double typed = DecimalValue(c.viscosity);
    const double stored = DecimalValue(c.density) * typed / 62.37;
    EXPECT_TRUE(rig.Menu());
    EXPECT_EQ(rig.st.net.Liquid.Viscosity, stored);
    EXPECT_EQ(rig.st.net.Liquid.Density, DecimalValue(c.density));
    EXPECT_EQ(rig.st.entry.ViscosityText, c.shown);
    ASSERT_EQ(rig.term.snapshots().size(), 3u);
    // The viscosity field shows its text before it is reached.
    std::string field = c.shown;
    field.resize(10, ' ');
    EXPECT_EQ(rig.term.snapshots()[2].Text(9, 28, 10), field);
    EXPECT_EQ(rig.term.snapshots()[2].At(9, 28).attr, kNormal);
  }
}

// A viscosity that does not fit the field is shown as the printer columns
// fit it (cut after the digits that fit); a visit
// left without typing keeps the stored values exactly all the same, and
// changing the density converts what the field shows.
TEST(LiquidScreen, LongViscosityIsRoundedToFitAndKept) {
  EntryRig rig;
  rig.st.net.Liquid.Density = 50;
  rig.st.net.Liquid.Viscosity = 50 * 1.23456789012 / 62.37;
  const double viscosity = rig.st.net.Liquid.Viscosity;
  rig.Keys({'L', kEsc});
  rig.Keys({'L', kDown});
  rig.Keys({kBackspace, kBackspace, kBackspace});
  rig.Field("60", kEsc);
  rig.Key('G');
  EXPECT_TRUE(rig.Menu());
  EXPECT_EQ(rig.st.entry.ViscosityText, " 1.2345678");
  EXPECT_EQ(rig.st.net.Liquid.Density, 60);
  EXPECT_EQ(rig.st.net.Liquid.Viscosity, 60 * 1.2345678 / 62.37);
  EntryRig again;
  again.st.net.Liquid.Density = 50;
  again.st.net.Liquid.Viscosity = viscosity;
  again.Keys({'L', kEsc, 'G'});
  EXPECT_TRUE(again.Menu());
  EXPECT_EQ(again.st.net.Liquid.Viscosity, viscosity);
}

TEST(LiquidScreen, DensityTextThatIsNotANumber) {
  EntryRig rig;
  rig.Keys({'L', kDown});
  rig.Field("abc", kDown);
  rig.Field("2", kHome);
  rig.Key('G');
  EXPECT_TRUE(rig.Menu());
  EXPECT_EQ(rig.st.net.Liquid.Density, 0);
  EXPECT_EQ(rig.st.net.Liquid.Viscosity, 0);
  EXPECT_EQ(rig.st.entry.DensityText, "abc");  // kept as typed: nothing refills it
  EXPECT_EQ(rig.st.net.Liquid.LiquidEntered, 1);
}

TEST(LiquidScreen, FieldsWrapBothWays) {
  EntryRig rig;
  rig.Key('L');
  rig.Key(kUp);  // field 1 -> field 3
  rig.Field("3", kDown);  // field 3 -> field 1
  rig.Field("W", kUp);
  rig.Field("7", kUp);  // field 3 again, then field 2
  rig.Field("10", kEsc);
  rig.Key('G');
  EXPECT_TRUE(rig.Menu());
  EXPECT_EQ(rig.st.net.Liquid.LiquidName, "W");
  EXPECT_EQ(rig.st.entry.DensityText, "10");
  EXPECT_EQ(rig.st.entry.ViscosityText, "37");
  EXPECT_EQ(rig.st.net.Liquid.Viscosity, 10 * 37 / 62.37);
}

}  // namespace
}  // namespace kalvo
