// A whole network typed on the entry screens: the small example network (an
// inlet, a 4-inch pipe and an outlet, water) gives exactly the example data
// file text.
#include <gtest/gtest.h>

#include <string>

#include "core/datafile.h"
#include "support/entry_rig.h"
#include "support/files.h"

namespace kalvo {
namespace {

using testing::EntryRig;

const std::string& kExampleFile = testing::kSmallNetworkBytes;

// The keys a user types for the example, from the data entry menu on.
void TypeExample(EntryRig& rig) {
  rig.Key('E');
  rig.Field("IN", kEnter);
  rig.Field("4", kEnter);
  rig.Key(kEnter);  // no upstream node
  rig.Field("A", kEsc);
  rig.Field("50", kEnter);  // inlet pressure
  rig.Field("P1", kEnter);
  rig.Field("1", kEnter);
  rig.Field("A", kEnter);
  rig.Field("B", kEsc);
  rig.Field("4", kEnter);
  rig.Field("250", kEnter);
  rig.Field(".00015", kEsc);
  rig.Field("OUT", kEnter);
  rig.Field("4", kEnter);
  rig.Key(kEnter);
  rig.Field("B", kEsc);
  rig.Key(kEnter);  // outlet pressure 0
  rig.Key(kEsc);    // end of the equipment

  rig.Key('N');
  rig.Field("A", kEsc);
  rig.Field("B", kEsc);
  rig.Key(kEsc);

  rig.Key('L');
  rig.Field("Water", kEnter);
  rig.Field("62.37", kEnter);
  rig.Field("1.12", kEsc);
  rig.Key('G');
}

TEST(ExampleNetwork, TypedOnTheScreensGivesTheExampleFile) {
  EntryRig rig;
  TypeExample(rig);
  ASSERT_TRUE(rig.Menu());
  EXPECT_TRUE(rig.term.ScriptEmpty());
  EXPECT_EQ(FormatDataFile(rig.st.net), kExampleFile);
  EXPECT_EQ(rig.con.win().Depth(), 0);
}

}  // namespace
}  // namespace kalvo
