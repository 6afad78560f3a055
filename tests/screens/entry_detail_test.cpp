// The pipe, valve, pump and inlet/outlet detail screens, reached through the
// equipment screens by scripted keys: layouts, the values written to D1..D5
// and the values kept between screens.
#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "screens/entry.h"
#include "support/entry_rig.h"
#include "core/numtext.h"

namespace kalvo {
namespace {

using testing::EntryRig;
using testing::FillEquipment;

// Pseudo-key in the script: it copies the screen at that point, after the keys before it have
// taken effect. Keys are only queued until rig.Menu() plays them, so snapshots and records are
// read after that call.
constexpr int kSnap = HeadlessTerminal::kSnapshot;
// Attribute of the field being edited. The tests read it at a field's first cell to tell which
// field is waiting for input.
constexpr std::uint8_t kEditing = ColorAttr(1, 7);
constexpr std::uint8_t kRedFrame = ColorAttr(15, 4);

// Types a name and a type and leaves the equipment data screen with Esc, so
// the detail screen of the type follows.
void Enter(EntryRig& rig, std::string_view name, std::string_view type) {
  // Enter after the name moves on to the type field, where an existing record shows its old digit.
  // Without the erase the new digit would meet a field that is already filled.
  rig.Field(name, kEnter);
  rig.Erase(1);  // an existing record's type is filled in
  rig.Field(type, kEsc);
}

// Leaves the equipment listing and the data entry menu.
void Finish(EntryRig& rig) { rig.Keys({kEsc, 'G'}); }

std::string Blank(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

TEST(PipeScreen, LayoutAndHelpPerField) {
  EntryRig rig;
  rig.Key('E');
  Enter(rig, "P", "1");
  // Each snapshot comes before the Enter that leaves its field, so the four show diameter, length,
  // roughness and, after the wrap, diameter again.
  rig.Keys({kSnap, kEnter, kSnap, kEnter, kSnap, kEnter, kSnap});
  // False because the keys run out while the pipe screen still waits. Tests that call Finish() get
  // true instead.
  EXPECT_FALSE(rig.Menu());
  const auto& shots = rig.term.snapshots();
  ASSERT_EQ(shots.size(), 4u);

  const Screen& d = shots[0];  // diameter
  // Data window rows 11..15, double-vertical frame in white on red, level 5.
  EXPECT_EQ(d.At(11, 1).ch, 214);
  EXPECT_EQ(d.At(11, 1).attr, kRedFrame);
  EXPECT_EQ(d.Text(11, 16, 11), " Pipe Data ");
  EXPECT_EQ(d.At(11, 16).attr, kRedFrame);
  EXPECT_EQ(d.Text(15, 9, 25), " Press [ESC] to Continue ");
  EXPECT_EQ(d.At(15, 9).attr, kRedFrame);
  // The equipment data window is level 4 and its help window was level 5. A 5 here means that help
  // window was closed before this one opened.
  EXPECT_EQ(d.Text(15, 37, 2), " 5");
  EXPECT_EQ(d.At(15, 37).attr, kRedFrame);
  EXPECT_EQ(d.Text(12, 3, 20), "Inside Diameter [in]");
  EXPECT_EQ(d.Text(13, 3, 24), "Length [equiv. lin. ft.]");
  EXPECT_EQ(d.Text(14, 3, 23), "Absolute Roughness [ft]");
  EXPECT_EQ(d.Text(12, 28, 10), "       .00");
  EXPECT_EQ(d.At(12, 28).attr, kEditing);
  // Help window: no title, red frame, level 6, the diameter help.
  EXPECT_EQ(d.At(5, 41).ch, 201);
  EXPECT_EQ(d.At(5, 41).attr, kRedFrame);
  // Columns 42 to 79 are all border character, so a title anywhere in the top edge would fail
  // this.
  EXPECT_EQ(d.Text(5, 42, 38), std::string(38, '\xcd'));
  EXPECT_EQ(d.Text(15, 77, 2), " 6");
  EXPECT_EQ(d.Text(9, 43, 37), Blank(37));
  EXPECT_EQ(d.Text(10, 43, 25), "Enter the inside diameter");
  EXPECT_EQ(d.Text(11, 43, 30), "of the pipe segment in inches.");
  // The equipment data window stays underneath.
  EXPECT_EQ(d.Text(5, 13, 16), " Equipment Data ");

  const Screen& l = shots[1];  // length
  const char* lengthHelp[] = {"Enter length of straight pipe", "plus equivalent linear fee for",
                              "valves and fittings.  Use MORVA", "to estimate ELF."};
  EXPECT_EQ(l.Text(7, 43, 37), Blank(37));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(l.Text(8 + i, 43, std::string(lengthHelp[i]).size()), lengthHelp[i]);
  EXPECT_EQ(l.At(13, 28).attr, kEditing);

  const Screen& r = shots[2];  // roughness
  EXPECT_EQ(r.Text(5, 52, 18), "Absolute Roughness");
  EXPECT_EQ(r.At(5, 52).attr, ColorAttr(14, 1));
  const char* roughHelp[] = {"Drawn Tubing              = 0.000005", "New Steel & Wrought Iron  = 0.00015",
                             "Cast Iron, asphalt dipped = 0.0004",   "Galvanized Iron           = 0.0005",
                             "Cast Iron, uncoated       = 0.00085",  "Concrete                  = 0.001"};
  EXPECT_EQ(r.Text(6, 43, 37), Blank(37));
  for (int i = 0; i < 6; ++i) EXPECT_EQ(r.Text(7 + i, 43, std::string(roughHelp[i]).size()), roughHelp[i]);
  // The roughness is kept as text, so with nothing entered yet it shows blanks, where the numeric
  // diameter shows .00.
  EXPECT_EQ(r.Text(14, 28, 10), Blank(10));
  EXPECT_EQ(r.At(14, 28).attr, kEditing);

  // Enter on the roughness goes back to the diameter; the help frame keeps
  // its title while the interior shows the diameter help again.
  const Screen& back = shots[3];
  EXPECT_EQ(back.At(12, 28).attr, kEditing);
  EXPECT_EQ(back.Text(5, 52, 18), "Absolute Roughness");
  // Row 7 held the first roughness line, so a blank here proves the old help was cleared and not
  // just partly overwritten.
  EXPECT_EQ(back.Text(7, 43, 37), Blank(37));
  EXPECT_EQ(back.Text(10, 43, 25), "Enter the inside diameter");
}

TEST(PipeScreen, StoresDiameterLengthAndRoughnessRatio) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, int>> fields;  // text, key, from the diameter on
    double d1, d2, d3;
  };
  // Uses the program's own text conversion, so the exact comparisons below hold to the last bit.
  const double rough = TextNumber("0.00015");
  const double kHuge = std::numeric_limits<double>::max();
  // D3 is roughness divided by diameter. In the third case Up goes from the diameter to the
  // roughness and Up again to the length, giving 0.001 / 2. A zero diameter stores 0 instead of
  // dividing. 1E308 / .5 would be 2E308, beyond the range of a double, so the largest finite value
  // is stored.
  const Case cases[] = {
      {"typed", {{"4", kEnter}, {"100", kEnter}, {"0.00015", kEsc}}, 4, 100, rough / 4},
      {"esc keeps the field it ended", {{"4", kEsc}}, 4, 0, 0},  // empty roughness text
      {"up wraps to the roughness", {{"2", kUp}, {"0.001", kUp}, {"50", kEsc}}, 2, 50, TextNumber("0.001") / 2},
      {"no diameter gives no ratio", {{"", kDown}, {"10", kDown}, {"0.5", kEsc}}, 0, 10, 0},
      {"huge ratio stays finite", {{".5", kEnter}, {"", kEnter}, {"1E308", kEsc}}, .5, 0, kHuge},
  };
  for (const Case& c : cases) {
    EntryRig rig;
    rig.Key('E');
    Enter(rig, "P", "1");
    for (const auto& [text, key] : c.fields) rig.Field(text, key);
    Finish(rig);
    ASSERT_TRUE(rig.Menu()) << c.name;
    const Network& net = rig.st.net;
    EXPECT_EQ(net.Equip[1].D1, c.d1) << c.name;
    EXPECT_EQ(net.Equip[1].D2, c.d2) << c.name;
    EXPECT_EQ(net.Equip[1].D3, c.d3) << c.name;
  }
}

TEST(PipeScreen, RoughnessRatioOfTheExamplePipe) {
  EntryRig rig;
  rig.Key('E');
  Enter(rig, "P1", "1");
  rig.Field("4", kEnter);
  rig.Field("250", kEnter);
  rig.Field(".00015", kEsc);
  // Taken after Esc has closed the pipe screen, when the listing already shows the stored record.
  rig.Key(kSnap);
  Finish(rig);
  ASSERT_TRUE(rig.Menu());
  // 0.00015 / 4 = 0.0000375. The text form below has nine characters with its leading space, so
  // the listing's eight-character cut drops the final 5.
  EXPECT_DOUBLE_EQ(rig.st.net.Equip[1].D3, 0.0000375);
  EXPECT_EQ(NumText(rig.st.net.Equip[1].D3), " .0000375");
  // The listing shows D3 cut to eight characters.
  EXPECT_EQ(rig.term.snapshots().at(0).Text(18, 56, 8), " .000037");
}

TEST(PipeScreen, EscAtOnceOnAnExistingPipe) {
  EntryRig rig;
  FillEquipment(rig.st.net, 2, kPipe);
  // A leftover roughness from an earlier pipe. It must give way to the one worked out from record
  // 2, or Esc would store a wrong ratio.
  rig.st.entry.RoughnessText = "0.0005";
  rig.Key('E');
  Enter(rig, "E2", "1");
  rig.Key(kEsc);
  Finish(rig);
  ASSERT_TRUE(rig.Menu());
  // The screen started from the record, so Esc changes nothing.
  const Network& net = rig.st.net;
  EXPECT_EQ(net.Equip[2].D1, 2);
  EXPECT_EQ(net.Equip[2].D2, 20);
  EXPECT_EQ(net.Equip[2].D3, 200);
  EXPECT_EQ(net.Equip[2].D4, 2000);  // the solver's coefficients stay
  EXPECT_EQ(net.Equip[2].D5, 20000);
  // Choosing type 1 again for a record that is already a pipe must not count it twice.
  EXPECT_EQ(net.NumPipes, 2);
  EXPECT_EQ(rig.st.entry.RoughnessText, " 400");  // ratio 200 times diameter 2
}

TEST(PipeScreen, SecondPipeOffersTheFirstPipesRoughness) {
  EntryRig rig;
  rig.Key('E');
  Enter(rig, "P1", "1");
  rig.Field("6", kUp);
  rig.Field("0.0004", kEsc);
  Enter(rig, "P2", "1");
  // Only the roughness carries over. Had the first pipe's 6 been offered too, typing 3 would give
  // 63 and the ratio checked below would not be 0.0004 / 3.
  rig.Field("3", kUp);
  rig.Keys({kSnap, kEsc});
  Finish(rig);
  ASSERT_TRUE(rig.Menu());
  EXPECT_EQ(rig.term.snapshots().at(0).Text(14, 28, 10), "0.0004    ");
  EXPECT_EQ(rig.st.entry.RoughnessText, "0.0004");
  EXPECT_EQ(rig.st.net.Equip[2].D3, TextNumber("0.0004") / 3);
}

TEST(ValveScreen, LayoutAndLeavingKeys) {
  // The screen has a single field, so Enter has no next field to go to and leaves just as Esc
  // does.
  for (int key : {kEnter, kEsc}) {
    EntryRig rig;
    rig.Key('E');
    Enter(rig, "V1", "2");
    rig.Keys({kSnap, '1', '2', '.', '5', key});
    Finish(rig);
    ASSERT_TRUE(rig.Menu());
    EXPECT_EQ(rig.st.net.Equip[1].D1, 12.5);
    const Screen& s = rig.term.snapshots().at(0);
    EXPECT_EQ(s.At(10, 1).ch, 214);
    EXPECT_EQ(s.Text(10, 15, 12), " Valve Data ");
    EXPECT_EQ(s.At(10, 15).attr, kRedFrame);
    // Columns 2 to 39 of the bottom edge: plain border with the level in columns 37 and 38, and no
    // [ESC] title as on the pipe and pump windows.
    EXPECT_EQ(s.Text(12, 2, 38), std::string(35, '\xc4') + " 5" + std::string(1, '\xc4'));
    EXPECT_EQ(s.Text(11, 3, 8), "Valve Cv");
    EXPECT_EQ(s.At(11, 28).attr, kEditing);
    EXPECT_EQ(s.Text(7, 43, 31), "Enter the flow coefficient, Cv,");
    EXPECT_EQ(s.Text(8, 43, 14), "for the valve.");
    EXPECT_EQ(s.Text(15, 77, 2), " 6");
  }
}

TEST(ValveScreen, PumpChangedIntoValveKeepsD2ToD5) {
  EntryRig rig;
  FillEquipment(rig.st.net, 1, kPump);
  rig.Key('E');
  Enter(rig, "E1", "2");
  rig.Field("30", kEnter);
  Finish(rig);
  ASSERT_TRUE(rig.Menu());
  const Network& net = rig.st.net;
  // 30 and not 130: after a type change the field does not start from the pump's D1 of 1. Compare
  // InOutScreen, where the type stays the same and typed digits are added to the old value.
  EXPECT_EQ(net.Equip[1].D1, 30);
  EXPECT_EQ(net.Equip[1].D2, 10);
  EXPECT_EQ(net.Equip[1].D3, 100);
  EXPECT_EQ(net.Equip[1].D4, 1000);
  EXPECT_EQ(net.Equip[1].D5, 10000);
  EXPECT_EQ(net.NumPumps, 0);
  EXPECT_EQ(net.NumValves, 1);
}

TEST(PumpScreen, LayoutWithAnEmptyHelpWindow) {
  EntryRig rig;
  rig.Key('E');
  Enter(rig, "PU", "3");
  rig.Key(kSnap);
  EXPECT_FALSE(rig.Menu());
  const Screen& s = rig.term.snapshots().at(0);
  EXPECT_EQ(s.At(10, 1).ch, 214);
  EXPECT_EQ(s.At(16, 1).ch, 211);
  EXPECT_EQ(s.Text(10, 16, 11), " Pump Data ");
  EXPECT_EQ(s.Text(16, 9, 25), " Press [ESC] to Continue ");
  EXPECT_EQ(s.At(16, 9).attr, kRedFrame);
  const char* labels[] = {"Block Pressure [psia]", "Press. at 50% rated flow", "Press. at 100% rated flow",
                          "Press. at 150% rated flow", "Rated Flow [gpm]"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(s.Text(11 + i, 3, std::string(labels[i]).size()), labels[i]);
  EXPECT_EQ(s.At(11, 28).attr, kEditing);
  // The help window is open but has no text for any pump field; its whole interior must be blank.
  for (int r = 6; r <= 14; ++r) EXPECT_EQ(s.Text(r, 42, 38), Blank(38)) << r;
}

TEST(PumpScreen, FieldsWrapAndValuesCarryToTheNextPump) {
  EntryRig rig;
  rig.Key('E');
  Enter(rig, "PU1", "3");
  rig.Field("100", kEnter);
  rig.Field("95", kEnter);
  rig.Field("80", kEnter);
  rig.Field("55", kEnter);
  rig.Field("200", kEnter);  // wraps to the first field
  // The wrapped field still holds 100 and typing appends, so 1 makes it 1001. Up from the first
  // field then wraps to the last.
  rig.Field("1", kUp);       // block pressure 1001, then up to the rated flow
  rig.Key(kEsc);
  Enter(rig, "PU2", "3");
  rig.Key(kEsc);  // second pump at once: the first one's values
  Finish(rig);
  ASSERT_TRUE(rig.Menu());
  const Network& net = rig.st.net;
  for (int k : {1, 2}) {
    EXPECT_EQ(net.Equip[k].D1, 1001) << k;
    EXPECT_EQ(net.Equip[k].D2, 95) << k;
    EXPECT_EQ(net.Equip[k].D3, 80) << k;
    EXPECT_EQ(net.Equip[k].D4, 55) << k;
    EXPECT_EQ(net.Equip[k].D5, 200) << k;
  }
  // These values outlive the screen and are what the second pump was offered.
  EXPECT_EQ(rig.st.entry.PumpValues, (std::array<double, 5>{1001, 95, 80, 55, 200}));
  EXPECT_EQ(net.NumPumps, 2);
}

TEST(InOutScreen, LayoutAndValue) {
  struct Case {
    const char* typed;
    int key;
    double d1;
  } const cases[] = {
      // The field starts from the record's pressure, 1.
      {"50", kEnter, 150},
      {"2.25", kEsc, 12.25},
      {"-5", kEnter, 15},  // no minus sign can be typed
      {"", kEnter, 1},
  };
  for (const Case& c : cases) {
    EntryRig rig;
    FillEquipment(rig.st.net, 1, kInOut);
    rig.Key('E');
    Enter(rig, "E1", "4");
    rig.Key(kSnap);
    // Typed characters follow the 1 already there: 50 gives 150 and 2.25 gives 12.25. For -5 the
    // minus is refused and the 5 still lands, giving 15.
    rig.Field(c.typed, c.key);
    Finish(rig);
    ASSERT_TRUE(rig.Menu()) << c.typed;
    EXPECT_EQ(rig.st.net.Equip[1].D1, c.d1) << c.typed;
    EXPECT_EQ(rig.st.net.Equip[1].D2, 10) << c.typed;
    const Screen& s = rig.term.snapshots().at(0);
    EXPECT_EQ(s.Text(10, 12, 19), " Inlet/Outlet Data ");
    EXPECT_EQ(s.Text(11, 3, 15), "Pressure [psig]");
    EXPECT_EQ(s.At(11, 30).attr, kEditing);
    // This field starts at column 30, two to the right of the fields on the other detail screens.
    EXPECT_NE(s.At(11, 29).attr, kEditing);
    for (int r = 6; r <= 14; ++r) EXPECT_EQ(s.Text(r, 42, 38), Blank(38)) << r;
  }
}

TEST(DetailScreens, RecordOutOfRangeIsAProgramError) {
  EntryRig rig;
  // One past the last record, as the equipment table holds 100. The screen is called directly
  // because the menu path sets CurEquip itself.
  rig.st.CurEquip = 101;
  try {
    PipeDataScreen(rig.con, rig.st);
    FAIL() << "no error";
  } catch (const RunTimeError& e) {
    EXPECT_EQ(e.number, kErrSubscriptOutOfRange);
  }
  // The error must leave no window open on the stack.
  EXPECT_EQ(rig.con.win().Depth(), 0);
}

}  // namespace
}  // namespace kalvo
