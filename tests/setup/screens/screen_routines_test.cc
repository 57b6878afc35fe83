// The routines every setup screen shares: the note box and the one-field
// editors, which change their text only when accepted.
#include "setup/kit/screen_routines.h"

#include <string>

#include "setup/kit/screen_kit.h"
#include "tests/setup/setup_screen_fixture.h"
#include "video/windows.h"

namespace setuptest {
namespace {

// The field editors draw in the current window, so every test gets an open one.
class ScreenRoutinesTest : public ScreenTest {
 protected:
  void SetUp() override {
    // The base class has to set up the screen before a window can be opened on it.
    ScreenTest::SetUp();
    setup::OpenScreenWindow(60, 8, 9, 3, " Routines ");
  }
};

TEST_F(ScreenRoutinesTest, TextFieldChangesOnlyWhenAccepted) {
  struct Case {
    const char* what;
    std::vector<video::KeyCode> keys;
    bool accepted;
    const char* text;
  };
  // Ctrl-U empties the field first, so each result shows only what was typed. Trailing blanks are
  // trimmed on acceptance, and Esc returns false and leaves the caller's string as it was.
  const Case cases[] = {
      {"Enter accepts, trailing blanks trimmed", {kCtrlU, 'a', 'b', ' ', ' ', kEnter}, true, "ab"},
      {"F10 accepts", {kCtrlU, 'x', kF10}, true, "x"},
      {"Esc leaves the text", {kCtrlU, 'x', kEsc}, false, "old text"},
  };
  for (const Case& c : cases) {
    for (video::KeyCode k : c.keys) Keys({k});
    // Set anew for each case, since an accepted edit overwrites it.
    std::string text = "old text";
    EXPECT_EQ(setup::EditTextField(1, 2, text, 10, 0), c.accepted) << c.what;
    EXPECT_EQ(text, c.text) << c.what;
  }
}

TEST_F(ScreenRoutinesTest, TextFieldHoldsNoMoreThanItsLength) {
  Keys({kCtrlU});
  Type("abcdefgh");
  Keys({kEnter});
  std::string text;
  EXPECT_TRUE(setup::EditTextField(1, 2, text, 5, 0));
  // The surplus "fgh" is dropped, and Enter still accepts the rest.
  EXPECT_EQ(text, "abcde");
}

TEST_F(ScreenRoutinesTest, ScrollingFieldTakesMoreThanItsRoom) {
  // The field starts at column 40 of a 58-cell interior: 18 cells of room
  // for a text of 30.
  Keys({kEnd});
  Type(" and a longer tail");
  Keys({kEnter});
  std::string text = "A name of twelve";
  EXPECT_TRUE(setup::EditScrollingField(2, 40, text, 30, 0));
  // The 16 characters plus the typed 18 make 34, four over the limit of 30, so "tail" is lost. The
  // thirtieth character is then a blank, which is trimmed, leaving 29.
  EXPECT_EQ(text, "A name of twelve and a longer");
  // With 29 of 30 characters used, the x would fit; Esc alone is what keeps it out.
  Keys({kEnd, 'x', kEsc});
  EXPECT_FALSE(setup::EditScrollingField(2, 40, text, 30, 0));
  EXPECT_EQ(text, "A name of twelve and a longer");
}

TEST_F(ScreenRoutinesTest, AccessStringIsReplacedUnlessLeftWithEsc) {
  std::string acs = ">=65000";
  Keys({kCtrlU});
  Type("Sysop");
  Keys({kEsc});
  // The editor's result is not looked at; the string itself shows whether the edit was taken.
  setup::EditAcsField(1, 2, acs);
  EXPECT_EQ(acs, ">=65000");
  Keys({kCtrlU});
  Type("Normal/1");
  Keys({kEnter});
  setup::EditAcsField(1, 2, acs);
  EXPECT_EQ(acs, "Normal/1");
}

TEST_F(ScreenRoutinesTest, NoteBoxShowsTheMessageUntilAKeyAndCloses) {
  // Counted before the note and compared afterwards, to show that the box closes itself and leaves
  // the test's window open.
  const int windows = video::OpenWindowCount();
  Keys({'x'});
  setup::ShowNote("Something to say.", 79, 0);
  EXPECT_TRUE(Shown(" Note! ")) << AllScreens();
  EXPECT_TRUE(Shown("Something to say.")) << AllScreens();
  EXPECT_EQ(AttrOfShown("Something to say."), 79);
  EXPECT_EQ(video::OpenWindowCount(), windows);
  // The note must have taken the scripted key, so it did wait for one.
  EXPECT_TRUE(terminal().script_done());
}

TEST_F(ScreenRoutinesTest, ANoteWiderThanTheScreenIsCutToFit) {
  Keys({'x'});
  // The message comes to 178 characters. Only its beginning is looked for, because the end is cut
  // off.
  setup::ShowNote("Unable to open C:\\" + std::string(150, 'D') + "\\AREA.DAT.", 79, 0);
  EXPECT_TRUE(Shown(" Note! ")) << AllScreens();
  EXPECT_TRUE(Shown("Unable to open C:\\DDDD")) << AllScreens();
  EXPECT_TRUE(terminal().script_done());
}

TEST_F(ScreenRoutinesTest, F10BecomesCtrlEnterAndOtherKeysPass) {
  Keys({kF10, 'q'});
  // The high byte 0x1C is the scan code of Enter and the low byte 0x0A the character Ctrl-Enter
  // gives.
  EXPECT_EQ(setup::MapF10ToCtrlEnter(), 0x1C0A);
  EXPECT_EQ(setup::MapF10ToCtrlEnter(), 'q');
}

}  // namespace
}  // namespace setuptest
