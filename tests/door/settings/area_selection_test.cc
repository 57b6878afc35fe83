/*
 * Checks how a caller's area choices are turned into stored entries and how the toggle dialogs and
 * area lists change them. The first tests call RebuildAreaSelections and SelectionOf directly with
 * hand-made lists and flags. The others go through the settings fixture: Start() sets up a caller
 * and an area list, Type() queues keys, a dialog is run, and Sent() gives the text that went to
 * the caller. Node flags in Areas() are the working state, and the entries in
 * Records().user.selections are what the toggle menu leaves behind when it ends. Keys must be
 * queued before the dialog that reads them is called.
 */
#include "door/settings/area_selection.h"

#include <gtest/gtest.h>

#include "common/records/door_config.h"
#include "common/support/crc32.h"
#include "door/bbs/area_list.h"
#include "door/session/door_records.h"
#include "door/state/session_state.h"
#include "tests/door/settings/settings_fixture.h"

namespace door {
namespace {

using records::AreaSelection;

std::uint32_t Crc(const char* tag) { return support::Crc32String(tag); }

TEST(RebuildAreaSelectionsTest, BlockedEntriesStayInFrontWithTheBareBlockFlag) {
  // LOCAL is stored as personal but selected again below with flags 0; the result must follow the
  // selection. Of the stored entries only SECRET and HIDDEN are carried over, and NETMAIL drops
  // out because it is not selected any more.
  const std::vector<AreaSelection> stored = {
      {records::kSelectionPersonal, Crc("LOCAL")},
      {records::kSelectionBlocked | records::kSelectionPersonal, Crc("SECRET")},
      {0, Crc("NETMAIL")},
      {records::kSelectionBlocked, Crc("HIDDEN")},
      {records::kSelectionBlocked, records::kSelectionEndMark},
      {records::kSelectionBlocked, Crc("BEHIND")},  // behind the end mark: not read
  };
  const std::vector<AreaSelection> selected = {{records::kSelectionForced, Crc("FIDOTECH")}, {0, Crc("LOCAL")}};
  const std::vector<AreaSelection> list = RebuildAreaSelections(stored, selected);
  // Two blocked entries and two selected ones. SECRET loses its personal flag on the way, since a
  // blocked entry keeps the block flag alone.
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].flags, records::kSelectionBlocked);
  EXPECT_EQ(list[0].tag_crc, Crc("SECRET"));
  EXPECT_EQ(list[1].flags, records::kSelectionBlocked);
  EXPECT_EQ(list[1].tag_crc, Crc("HIDDEN"));
  EXPECT_EQ(list[2].flags, records::kSelectionForced);
  EXPECT_EQ(list[2].tag_crc, Crc("FIDOTECH"));
  EXPECT_EQ(list[3].flags, 0);
  EXPECT_EQ(list[3].tag_crc, Crc("LOCAL"));
}

// Blocked entries take their places first and selections fill what is left. 600 blocked entries
// leave no room for LOCAL. 500 blocked entries leave 12 of the 512 places, so 12 of the 20
// selections fit, starting at index 500.
TEST(RebuildAreaSelectionsTest, TheListNeverGrowsPast512Entries) {
  std::vector<AreaSelection> stored(600, {records::kSelectionBlocked, Crc("X")});
  EXPECT_EQ(RebuildAreaSelections(stored, {{0, Crc("LOCAL")}}).size(), records::kAreaSelectionCount);
  std::vector<AreaSelection> blocked(500, {records::kSelectionBlocked, Crc("X")});
  std::vector<AreaSelection> selected(20, {0, Crc("Y")});
  const auto list = RebuildAreaSelections(blocked, selected);
  ASSERT_EQ(list.size(), records::kAreaSelectionCount);
  EXPECT_EQ(list[499].tag_crc, Crc("X"));
  EXPECT_EQ(list[500].tag_crc, Crc("Y"));
}

// kNodeForced and kNodeStoredForced are different things: only the second came from the caller's
// own entry and is written back as kSelectionForced. An area forced in another way gives flags 0,
// and so does a default area, so neither mark ends up in the user record.
TEST(SelectionOfTest, NodeFlagsBecomeEntryFlags) {
  struct Case {
    std::uint8_t node_flags;
    std::uint8_t entry_flags;
  };
  for (const Case c : {Case{0, 0}, Case{kNodeForced, 0}, Case{kNodeStoredForced, records::kSelectionForced},
                       Case{kNodePersonal, records::kSelectionPersonal},
                       Case{kNodePersonalAndAll | kNodeStoredForced,
                            records::kSelectionPersonalAndAll | records::kSelectionForced},
                       Case{kNodeDefault, 0}}) {
    AreaNode node;
    node.flags = c.node_flags;
    // The braces turn the uint8_t into an int, so that a failure prints a number and not a
    // character.
    EXPECT_EQ(SelectionOf(node, 7).flags, c.entry_flags) << int{c.node_flags};
    EXPECT_EQ(SelectionOf(node, 7).tag_crc, 7u);
  }
}

class AreaSelectionTest : public qvtest::SettingsTest {
 protected:
  // Returns a reference into the shared area list, so it must be taken after Start() has filled
  // that list. Changes made through it are seen by the dialogs directly.
  AreaNode& Node(const std::string& name) { return Areas().nodes()[AreaIndex(name)]; }
};

TEST_F(AreaSelectionTest, TwoNamesOnOneLineRunTheDialogForEachAndAnUnknownNameIsSaid) {
  Start();
  ASSERT_EQ(Areas().nodes().size(), 4u);
  Type("P\r");  // LOCAL: personal only; NETMAIL: Enter, all messages
  // The names are matched without regard to case and the double space does not count as an empty
  // name. Only the two known names open a dialog, so two answers are enough for three words.
  ToggleAreasByName("local  netmail nosuch");
  EXPECT_TRUE(Node("LOCAL").selected);
  EXPECT_EQ(Node("LOCAL").flags & (kNodePersonal | kNodePersonalAndAll), kNodePersonal);
  EXPECT_TRUE(Node("NETMAIL").selected);
  EXPECT_EQ(Node("NETMAIL").flags & (kNodePersonal | kNodePersonalAndAll), 0);
  const std::string sent = Sent();
  // The prompt ends in a space and a backspace, so the echoed key lands on that space; the P right
  // after \b is the caller's answer.
  EXPECT_NE(sent.find("\r\nArea LOCAL    : P)ersonal msgs only, +)Personal+\"All\", [ENTER])All Msgs:  \bP"),
            std::string::npos)
      << sent;
  EXPECT_NE(sent.find("Area NETMAIL  : "), std::string::npos);
  // The unknown name is given back as it was typed, in lower case.
  EXPECT_NE(sent.find("\r\nThere is no area 'nosuch'.\r\n"), std::string::npos) << sent;
}

// What a key does depends on the state before it. Enter turns a selected area off and clears its
// flags, but turns an unselected one on with all messages. P and + leave or make the area selected
// and replace the personal flag instead of adding to it: P on kNodePersonalAndAll gives
// kNodePersonal alone. In "X+" the X is ignored and the dialog waits for the next key.
TEST_F(AreaSelectionTest, DialogTurnsASelectedAreaOffOrBackOnWithPersonalFlags) {
  Start();
  AreaNode& local = Node("LOCAL");
  struct Case {
    bool selected;
    std::uint8_t flags;
    const char* key;
    bool now_selected;
    std::uint8_t now_flags;
  };
  for (const Case c : {Case{true, kNodePersonal, "\r", false, 0}, Case{true, 0, "+", true, kNodePersonalAndAll},
                       Case{true, kNodePersonalAndAll, "P", true, kNodePersonal},
                       Case{false, kNodePersonal, "\r", true, 0}, Case{false, 0, "X+", true, kNodePersonalAndAll}}) {
    local.selected = c.selected;
    local.flags = c.flags;
    // ToggleAreaDialog takes no argument; it works on the list's current area.
    Areas().SetCurrent(AreaIndex("LOCAL"));
    Type(c.key);
    ToggleAreaDialog();
    EXPECT_EQ(local.selected, c.now_selected) << c.key;
    EXPECT_EQ(local.flags, c.now_flags) << c.key;
  }
  EXPECT_NE(Sent().find(")Turn OFF:  \b"), std::string::npos);
}

TEST_F(AreaSelectionTest, ForcedAreasSurviveDeleteAllAndBlockedEntriesStayFirstWhenSaved) {
  records::DoorUser user = records::BlankDoorUser();
  // One entry of each kind: INNER is blocked and so is missing from the list, NETMAIL is forced
  // on, and LOCAL is an ordinary choice that the caller may drop.
  user.selections = {{records::kSelectionBlocked | records::kSelectionForced, Crc("INNER")},
                     {records::kSelectionForced, Crc("NETMAIL")},
                     {records::kSelectionPersonal, Crc("LOCAL")}};
  Start(user);
  ASSERT_EQ(Areas().nodes().size(), 3u) << "INNER is blocked";
  ASSERT_TRUE(Node("NETMAIL").selected);
  // No key is queued, because a forced area is refused before any question is asked.
  ToggleAreasByName("NETMAIL");
  EXPECT_NE(Sent().find("\r\nArea NETMAIL  : is SysOp-Forced, and cannot be turned off.\r\n"), std::string::npos);
  EXPECT_TRUE(Node("NETMAIL").selected);

  // The minus line deletes all areas and the empty line after it leaves the menu, which is when
  // the selections are saved.
  Type("-\r\r");
  AreaToggleMenu();
  const std::string sent = Sent();
  EXPECT_NE(sent.find("Areas to Toggle, *)List Areas, %)Your Active Areas, -)Delete All, !)Quit\r\n:"),
            std::string::npos)
      << sent;
  EXPECT_NE(sent.find("Deleted ALL areas.\r\n"), std::string::npos);
  EXPECT_FALSE(Node("LOCAL").selected);
  const std::vector<AreaSelection>& saved = Records().user.selections;
  // LOCAL is gone, NETMAIL survives with its forced flag, and INNER is kept although the caller
  // never saw it. INNER's own forced flag is dropped: a blocked entry is written with the block
  // flag only.
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(saved[0].flags, records::kSelectionBlocked);
  EXPECT_EQ(saved[0].tag_crc, Crc("INNER"));
  EXPECT_EQ(saved[1].flags, records::kSelectionForced);
  EXPECT_EQ(saved[1].tag_crc, Crc("NETMAIL"));
}

TEST_F(AreaSelectionTest, AddAllOnlyWithTheOptionAndThenAsAllMessages) {
  Start();
  Node("LOCAL").selected = true;
  Node("LOCAL").flags = kNodePersonal;
  // With the option off, the plus line is looked up as an area name, and the empty line then ends
  // the menu.
  Type("+\r\r");
  AreaToggleMenu();
  EXPECT_NE(Sent().find("There is no area '+'."), std::string::npos) << "without the option + is a name";
  EXPECT_FALSE(Node("NETMAIL").selected);

  Session().options |= records::kOptionAllAreasCommand;
  Type("+\r\r");
  AreaToggleMenu();
  const std::string sent = Sent();
  EXPECT_NE(sent.find("+)All, -)All, !)Quit"), std::string::npos);
  EXPECT_NE(sent.find("Added ALL areas.\r\n"), std::string::npos);
  for (const AreaNode& node : Areas().nodes()) {
    EXPECT_TRUE(node.selected) << node.name;
    // LOCAL was selected as personal before the command, so this shows that adding all areas also
    // resets the ones already selected.
    EXPECT_EQ(node.flags & kNodePersonal, 0) << node.name;
  }
  const std::vector<AreaSelection>& saved = Records().user.selections;
  // The entries follow the list order of the sample: NETMAIL, FIDOTECH, LOCAL, INNER.
  ASSERT_EQ(saved.size(), 4u);
  EXPECT_EQ(saved[2].tag_crc, Crc("LOCAL"));
  EXPECT_EQ(saved[1].tag_crc, Crc("FIDOTECH")) << "the tag is stored upper-cased";
}

TEST_F(AreaSelectionTest, AllAreasListPagesAndTakesAreaNamesAtItsPrompt) {
  Start();
  Node("FIDOTECH").selected = true;
  Node("FIDOTECH").flags = kNodePersonalAndAll;
  Session().caller_screen_length = 6;  // a prompt after every third row
  Type("LOCAL\r\r\r");  // name LOCAL, Enter in its dialog, Enter for more
  ListAllAreas();
  EXPECT_TRUE(Node("LOCAL").selected);
  const std::string sent = Sent();
  EXPECT_NE(sent.find("  NETMAIL         Private netmail\r\n"), std::string::npos) << sent;
  EXPECT_NE(sent.find(" FIDOTECH  P+All  Technical echo\r\n"), std::string::npos) << sent;
  const std::size_t prompt = sent.find("Area #(s) or More [Y,n]? ");
  ASSERT_NE(prompt, std::string::npos);
  // LOCAL is the third row, so it stands before the first prompt, and INNER's row after it. Naming
  // an area does not count as an answer to "more": the prompt is given again once the dialog has
  // ended.
  EXPECT_LT(sent.find("Local chatter"), prompt);
  EXPECT_NE(sent.find("Area #(s) or More [Y,n]? ", prompt + 1), std::string::npos) << "asked again";
  EXPECT_GT(sent.find("Members only"), prompt);
  EXPECT_NE(sent.find("\xB3  Area   \xB3Status\xB3"), std::string::npos);
}

TEST_F(AreaSelectionTest, ActiveAreasListStopsAtNo) {
  Start();
  for (AreaNode& node : Areas().nodes()) node.selected = true;
  Session().caller_screen_length = 7;  // rows counted from 4: a prompt after the first row
  Type("N");
  ListActiveAreas();
  const std::string sent = Sent();
  // The first row is followed at once by the prompt. N is taken as a single key, with no Enter
  // queued behind it.
  EXPECT_NE(sent.find("Private netmail\r\nMore [Y,n]? "), std::string::npos) << sent;
  EXPECT_EQ(sent.find("Technical echo"), std::string::npos) << "N ends the listing";
}

TEST_F(AreaSelectionTest, ShortScreensListWithoutPromptsAndLongWordsNameNoArea) {
  Start();
  for (AreaNode& node : Areas().nodes()) node.selected = true;
  // With a screen this short, paging is switched off. No keys are queued, so a prompt would have
  // nothing to read.
  Session().caller_screen_length = 2;
  ListActiveAreas();
  ListAllAreas();
  std::string sent = Sent();
  EXPECT_EQ(sent.find("More [Y,n]?"), std::string::npos);
  EXPECT_NE(sent.find("Members only"), std::string::npos);

  // Three words that must match nothing: one that begins with a real area name, one holding an
  // escape byte, and one of 70 characters. NETMAILXYZ must not be cut down to NETMAIL, and the
  // long word must come back in full.
  ToggleAreasByName(std::string("NETMAILXYZ \x1B[2J ") + std::string(70, 'Q'));
  sent = Sent();
  EXPECT_NE(sent.find("There is no area 'NETMAILXYZ'."), std::string::npos);
  EXPECT_NE(sent.find("There is no area '?[2J'."), std::string::npos) << "control bytes are not echoed raw";
  EXPECT_NE(sent.find("There is no area '" + std::string(70, 'Q') + "'."), std::string::npos);
}

}  // namespace
}  // namespace door
