// The form engine: labels, fields shown and edited from a table, the help of
// the field being edited, the moves between fields and the keys that end it.
#include "tui/form.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "term/headless_terminal.h"
#include "tui/console.h"
#include "tui/fields.h"
#include "tui/keys.h"
#include "tui/screen.h"
#include "tui/window.h"

namespace kalvo {
namespace {

constexpr std::uint8_t kBody = ColorAttr(15, 1);
constexpr std::uint8_t kFrame = ColorAttr(15, 2);
constexpr std::uint8_t kNormal = ColorAttr(7, 1);

struct FormRig {
  FormRig() : con(term) {
    con.win().Init();
    con.win().OpenWindow(5, 1, 8, 40, kBody, kFrame, 2);  // the labels' window, inner rows 6..11
  }
  Form MakeForm(bool clearHelp) {
    return Form{.fields = {{"Name", {1, 2}, {6, 20}, TextEditor{&name, 8},
                            {{1, 2, "name help"}, {0, 0, "Name Title", true, ColorAttr(14, 1)}}},
                           {"Size", {2, 2}, {7, 20}, RealEditor{&size, 8}, {{2, 2, "size help"}}},
                           {"Kind", {3, 2}, {8, 20}, ChoiceEditor{&kind, "AB"}, {}}},
                .exitKeys = kListingKeys,
                .endKeys = kEnds,
                .clearHelp = clearHelp};
  }
  void OpenHelp() { con.win().OpenWindow(5, 42, 8, 38, kBody, kFrame, 2); }
  std::string Help(int row) { return con.screen().Text(5 + row, 44, 12); }

  static constexpr ExitKeySet kListingKeys{exit_key::kUp, exit_key::kDown, exit_key::kEnter, exit_key::kEsc,
                                           exit_key::kHome};
  static constexpr ExitKeySet kEnds{exit_key::kEsc, exit_key::kHome};
  HeadlessTerminal term;
  Console con;
  std::string name = "AB", kind;
  double size = 2.5;
};

TEST(Form, LabelsAndFieldsFromTheTable) {
  FormRig rig;
  const Form form = rig.MakeForm(false);
  PrintLabels(rig.con.win(), form);
  ShowFields(rig.con, form);
  EXPECT_EQ(rig.con.screen().Text(6, 3, 4), "Name");
  EXPECT_EQ(rig.con.screen().Text(8, 3, 4), "Kind");
  EXPECT_EQ(rig.con.screen().Text(6, 20, 8), "AB      ");
  EXPECT_EQ(rig.con.screen().Text(7, 20, 8), "    2.50");
  EXPECT_EQ(rig.con.screen().At(8, 20).attr, kNormal);
}

TEST(Form, MovesBetweenFieldsAndEndsOnAnEndKey) {
  struct Case {
    std::vector<int> keys;
    char end;
    std::vector<int> edited;  // the fields whose edits ended, in order
  };
  const Case cases[] = {
      {{kEsc}, exit_key::kEsc, {1}},
      {{kEnter, kEnter, kEnter, kHome}, exit_key::kHome, {1, 2, 3, 1}},  // Enter wraps round
      {{kUp, kDown, kEsc}, exit_key::kEsc, {1, 3, 1}},                    // Up wraps to the last
  };
  for (const Case& c : cases) {
    FormRig rig;
    rig.OpenHelp();
    const Form form = rig.MakeForm(true);
    for (int k : c.keys) rig.term.Push(k);
    std::vector<int> edited;
    std::string moves;
    const char end = RunForm(rig.con, form,
                             {.afterEdit = [&](int field, char) { edited.push_back(field); },
                              .afterMove = [&](char key) { moves += key; }});
    EXPECT_EQ(end, c.end);
    EXPECT_EQ(edited, c.edited);
    EXPECT_EQ(moves.size(), c.keys.size());
  }
}

TEST(Form, HelpOfTheFieldBeingEdited) {
  FormRig rig;
  rig.OpenHelp();
  const Form form = rig.MakeForm(true);
  rig.term.Push({kEnter, kEsc});
  RunForm(rig.con, form);
  // On the second field the help window was cleared of the first one's.
  EXPECT_EQ(rig.Help(1), "            ");
  EXPECT_EQ(rig.Help(2), "size help   ");
  // A title line retitles the help window's frame, and stays.
  EXPECT_NE(rig.con.screen().RowText(5).find("Name Title"), std::string::npos);

  FormRig kept;
  kept.OpenHelp();
  const Form noClear = kept.MakeForm(false);
  kept.term.Push({kEnter, kEsc});
  RunForm(kept.con, noClear);
  EXPECT_EQ(kept.Help(1), "name help   ");
  EXPECT_EQ(kept.Help(2), "size help   ");
}

TEST(Form, EditsReachTheScreensValues) {
  FormRig rig;
  rig.size = 0;
  const Form form = rig.MakeForm(false);
  rig.term.Type("\bZ\r");  // name AB -> AZ
  rig.term.Type("7\r");    // size 7
  rig.term.Type("C\r");    // not a kind: refused, the kind edited again
  rig.term.Type("B");
  rig.term.Push(kEsc);
  EXPECT_EQ(RunForm(rig.con, form), exit_key::kEsc);
  EXPECT_EQ(rig.name, "AZ");
  EXPECT_EQ(rig.size, 7);
  EXPECT_EQ(rig.kind, "B");
}

}  // namespace
}  // namespace kalvo
