// The help file reader against hand-built files, the topic markup, the
// category stack and the viewer on the recording screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fs/dos_fs.h"
#include "tests/support/common/temp_dir.h"
#include "tests/support/video/help_file_builder.h"
#include "tests/video/video_fixture.h"
#include "video/help.h"
#include "video/help_categories.h"
#include "video/help_file.h"
#include "video/help_text.h"
#include "video/item_action.h"
#include "video/keys.h"
#include "video/video_error.h"
#include "video/windows.h"

namespace videotest {
namespace {

using namespace video;

// Drops the styles and keeps the characters. As each cell is one column, the markup carets and
// link codes that take up no column are missing from the result.
std::string Shown(const HelpLine& line) {
  std::string s;
  for (const HelpCell& c : line.cells) s += static_cast<char>(c.ch);
  return s;
}

// Each row damages a good layout in one way, writes it out and reads one topic. The text starts as
// "untouched", so a failed read that wrote to it would be noticed.
TEST(HelpFileTest, DamagedFilesAreRefusedCleanly) {
  qvtest::TempDir dir;
  struct Case {
    const char* what;
    void (*damage)(HelpFileLayout&);
    int topic;
    HelpStatus expect;
  };
  const Case cases[] = {
      {"a whole file", [](HelpFileLayout&) {}, 2, HelpStatus::kOk},
      {"version 300", [](HelpFileLayout& s) { s.version = 300; }, 2, HelpStatus::kWrongVersion},
      {"bad magic", [](HelpFileLayout& s) { s.magic = 0x87654321; }, 2, HelpStatus::kCorrupted},
      {"topic above the highest", [](HelpFileLayout&) {}, 9, HelpStatus::kCorrupted},
      {"negative topic", [](HelpFileLayout&) {}, -3, HelpStatus::kCorrupted},
      {"offset -1", [](HelpFileLayout& s) { s.offset_override[2] = -1; }, 2, HelpStatus::kNoHelp},
      {"topic without a record", [](HelpFileLayout&) {}, 1, HelpStatus::kNoHelp},
      {"length 0", [](HelpFileLayout& s) { s.length_override[2] = 0; }, 2, HelpStatus::kNoHelp},
      {"offset past the end", [](HelpFileLayout& s) { s.offset_override[2] = 1 << 30; }, 2, HelpStatus::kCorrupted},
      {"offset inside the last bytes", [](HelpFileLayout& s) { s.cut_to = 88 + 12 + 6 + 6 + 3; }, 2, HelpStatus::kCorrupted},
      {"length past the end", [](HelpFileLayout& s) { s.length_override[2] = 60000; }, 2, HelpStatus::kCorrupted},
      {"record magic wrong", [](HelpFileLayout& s) { s.record_magic[2] = 1; }, 2, HelpStatus::kCorrupted},
      {"header cut short", [](HelpFileLayout& s) { s.cut_to = 50; }, 0, HelpStatus::kCorrupted},
      {"table cut short", [](HelpFileLayout& s) { s.cut_to = 90; }, 2, HelpStatus::kCorrupted},
      {"highest beyond the table", [](HelpFileLayout& s) { s.highest = 30000; s.cut_to = 200; }, 29000, HelpStatus::kCorrupted},
  };
  for (const Case& c : cases) {
    // Built anew for each row, so one row's damage does not reach the next. Topics 0 and 2 leave 1
    // as a number below the highest that has no record, which means no help, while 9 lies above
    // the highest and counts as corrupted.
    HelpFileLayout layout;
    layout.topics = {{0, "Index\n"}, {2, "Second topic\n\n\n"}};
    c.damage(layout);
    dir.WriteFile("QVSETUP.HLP", BuildHelpFile(layout));
    dosfs::File f = dosfs::File::Open(dir / "QVSETUP.HLP", dosfs::kRead);
    ASSERT_TRUE(f.IsOpen());
    std::string text = "untouched";
    // 310 is the version asked for, so the row that writes 300 is refused.
    EXPECT_EQ(ReadHelpTopic(f, static_cast<std::int16_t>(c.topic), 310, &text), c.expect) << c.what;
    if (c.expect == HelpStatus::kOk) EXPECT_EQ(text, "Second topic\n") << "trailing new lines cut to one";
    else EXPECT_EQ(text, "untouched") << c.what;
  }
}

// Carets switch the highlight on and off and take no column, and a backslash before a caret makes
// it a plain character. Text after the last new line is dropped, so the four pieces give three
// lines.
TEST(HelpTextTest, LinesHighlightsAndLinks) {
  std::string text = "Plain ^bold^ a\\^b\n" + std::string("See ") + HelpLinkText(12, "Other ^x^") + " and " +
                     HelpLinkText(7, "More") + "\n" + "\x18\x12    12broken\n" + "not shown";
  auto lines = ParseHelpText(text);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(Shown(lines[0]), "Plain bold a^b");
  // "Plain " fills columns 0 to 5, so cell 6 is the b of bold. Cell 11 is the a after the closing
  // caret, back in the normal style.
  EXPECT_EQ(lines[0].cells[6].style, HelpStyle::kCaret);
  EXPECT_EQ(lines[0].cells[11].style, HelpStyle::kText);
  EXPECT_EQ(Shown(lines[1]), "See Other x and More");
  ASSERT_EQ(lines[1].links.size(), 2u);
  EXPECT_EQ(lines[1].links[0].target, 12);
  // "See " takes columns 0 to 3. The link shows "Other x", seven cells without its carets, so it
  // runs from 4 to 10 with the last column included. " and " fills 11 to 15, which puts the next
  // link at 16.
  EXPECT_EQ(lines[1].links[0].first_column, 4);
  EXPECT_EQ(lines[1].links[0].last_column, 10);
  EXPECT_EQ(lines[1].links[1].target, 7);
  EXPECT_EQ(lines[1].links[1].first_column, 16);
  EXPECT_EQ(Shown(lines[2]), "\x18\x12    12broken") << "a link without its end marker is text";
  EXPECT_TRUE(lines[2].links.empty());
  // A NUL ends the text wherever it falls.
  EXPECT_EQ(ParseHelpText(std::string("one\ntw\0o\n", 9)).size(), 1u);
}

// Gives each test a help file in a directory of its own and keys that arrive at spaced ticks on
// the recording screen.
class HelpTest : public VideoTest {
 protected:
  // Help is closed before the base class takes the video state down.
  void TearDown() override {
    CloseHelp();
    VideoTest::TearDown();
  }
  void Type(std::initializer_list<KeyCode> keys) {
    // Spaced out so that the screen can be looked at between keys.
    for (KeyCode k : keys) {
      // The first key is due at tick 1020, the second at 1040. The gaps give KeyIdleHook time to
      // run and look at the screen, and later calls carry on from the last tick.
      last_ += 20;
      rec().keys.push_back({last_, k});
    }
  }
  // The file is written in upper case but named to InitHelp in lower case, so opening it depends
  // on a lookup that ignores case.
  void SetUpHelp(const HelpFileLayout& layout) {
    dir_.WriteFile("QVSETUP.HLP", BuildHelpFile(layout));
    InitHelp((dir_ / "qvsetup.hlp").c_str(), kKeyF1, 27, 30, 27, 29, 112, 30, 31, 26, 0, nullptr, 310);
  }
  qvtest::TempDir dir_;
  std::uint32_t last_ = 1000;
};

// Filled by RecordScreen and shared by the tests, so each one clears it before setting the hook.
std::vector<std::string> screens;
void RecordScreen() {
  std::string s;
  for (int r = 3; r <= 21; ++r) s += Rec().Text(r, 8, 64) + "\n";
  // The hook may run many times between two keys, so a screen equal to the last one is skipped.
  // One that comes back later is stored again, and the check on the order of topics needs that.
  if (screens.empty() || screens.back() != s) screens.push_back(s);
}

// Each row ends in a new line, so text that runs over two rows is not found.
bool AnyScreenHas(const std::string& text) {
  for (const std::string& s : screens) {
    if (s.find(text) != std::string::npos) return true;
  }
  return false;
}

// Before help is set up PushHelp returns 1 and changes nothing, which is different from the -1 of
// a full or empty stack. After setup a push makes 5 the current category and the pop brings back
// 0.
TEST_F(HelpTest, CategoryStack) {
  EXPECT_EQ(PushHelp(5), 1) << "nothing while help is not set up";
  HelpFileLayout layout;
  layout.topics = {{0, "Index\n"}};
  SetUpHelp(layout);
  EXPECT_EQ(PushHelp(5), 0);
  EXPECT_EQ(CurrentHelpCategory, 5);
  EXPECT_EQ(PopHelp(), 0);
  EXPECT_EQ(CurrentHelpCategory, 0);
  EXPECT_EQ(PopHelp(), -1);
  EXPECT_EQ(VideoError, kErrHelpStackEmpty);
  // Fills the stack to its last place, so the next push has to fail.
  for (int i = 0; i < kHelpStackSize; ++i) ASSERT_EQ(PushHelpCategory(static_cast<std::int16_t>(i)), 0);
  EXPECT_EQ(PushHelpCategory(99), -1);
  EXPECT_EQ(VideoError, kErrHelpStackFull);
  EXPECT_EQ(DropHelpCategory(), 0);
  ClearHelpCategories();
  EXPECT_EQ(DropHelpCategory(), -1);
}

// F1 opens topic 5, Tab and Enter take its link to 9, Alt-F1 goes back and Shift-F1 shows the
// index. The second F1 is ignored and Esc closes the viewer, all inside one GetKey call that then
// returns q.
TEST_F(HelpTest, ShowsATopicAndFollowsACrossReference) {
  HelpFileLayout layout;
  layout.topics = {{0, "The index\n"},
                 {5, "First ^topic^ text\nGo to " + HelpLinkText(9, "Ninth") + " now\n"},
                 {9, "Ninth topic here\n"}};
  SetUpHelp(layout);
  screens.clear();
  KeyIdleHook = RecordScreen;
  // Category 0 current, 5 and 0 pushed: topic 5 is shown.
  PushHelpCategory(5);
  PushHelpCategory(0);
  SetHelpCategory(0);
  // Taken before help opens and compared after it closes, to show that all the cells it covered
  // come back.
  auto before = rec().Snapshot();
  Type({kKeyF1, kKeyTab, kKeyEnter, kKeyAltF1, kKeyShiftF1, kKeyF1, kKeyEsc});
  rec().keys.push_back({last_ + 20, 'q'});
  EXPECT_EQ(GetKey(), 'q') << "the help key inside the viewer does nothing";
  EXPECT_EQ(rec().Snapshot(), before) << "help puts the screen back";
  EXPECT_EQ(VideoError, 0);
  EXPECT_TRUE(AnyScreenHas("First topic text")) << screens.front();
  EXPECT_TRUE(AnyScreenHas("Go to Ninth now"));
  EXPECT_TRUE(AnyScreenHas("Ninth topic here"));
  EXPECT_TRUE(AnyScreenHas("The index"));
  EXPECT_TRUE(AnyScreenHas("<Alt-F1> Prev Help Link"));
  EXPECT_TRUE(AnyScreenHas("[PgUp]"));
  // The order: topic 5, the link taken (9), back to 5, then the index.
  std::vector<int> order;
  for (const std::string& s : screens) {
    // Topic 5 contains the word Ninth in its link, so topic 9 is recognised by "Ninth topic".
    // Screens that show none of the three give -1 and are left out.
    int t = s.find("Ninth topic") != std::string::npos ? 9 : s.find("First") != std::string::npos ? 5
            : s.find("The index") != std::string::npos ? 0 : -1;
    // Several screens can show one topic, so repeats in a row are counted once.
    if (t >= 0 && (order.empty() || order.back() != t)) order.push_back(t);
  }
  EXPECT_EQ(order, (std::vector<int>{5, 9, 5, 0}));
}

// The topic starts with its link, so the cursor is on it at once and it must have the selected
// attribute without a Tab.
TEST_F(HelpTest, LinkUnderTheCursorIsSelected) {
  HelpFileLayout layout;
  layout.topics = {{0, "Idx\n"}, {3, HelpLinkText(0, "Index") + "\n"}};
  SetUpHelp(layout);
  SetHelpCategory(3);
  // Static so that the hook can write to it without a capture; it keeps the value from the last
  // idle call before Esc.
  static std::uint8_t attr_at_link = 0;
  KeyIdleHook = [] { attr_at_link = Rec().Attr(4, 10); };
  Type({kKeyEsc});
  ShowHelp();
  EXPECT_EQ(attr_at_link, 112);
}

// The viewer shows its errors in a window of its own and waits for Enter. Category 0 with nothing
// pushed means no help, although the file does have a topic 0.
TEST_F(HelpTest, FailuresAreShownInTheWindow) {
  struct Case {
    const char* what;
    void (*damage)(HelpFileLayout&);
    std::int16_t category;
    const char* message;
  };
  const Case cases[] = {
      {"version", [](HelpFileLayout& s) { s.version = 300; }, 2, "Help file version does not match required version."},
      {"no topic", [](HelpFileLayout&) {}, 1, "Help for this item is not available."},
      {"above the highest", [](HelpFileLayout&) {}, 40, "Help file appears to be corrupted."},
      {"no category", [](HelpFileLayout&) {}, 0, "Help for this item is not available."},
  };
  for (const Case& c : cases) {
    ResetVideo();
    // Set back together with the video state, so that the next row's key is again due at tick
    // 1020.
    last_ = 1000;
    HelpFileLayout layout;
    layout.topics = {{0, "Index\n"}, {2, "Two\n"}};
    c.damage(layout);
    SetUpHelp(layout);
    SetHelpCategory(c.category);
    screens.clear();
    KeyIdleHook = RecordScreen;
    Type({kKeyEnter});
    ShowHelp();
    EXPECT_TRUE(AnyScreenHas(c.message)) << c.what;
    EXPECT_TRUE(AnyScreenHas("Press [Enter] to continue.")) << c.what;
    // The message window must be gone once Enter has been read.
    EXPECT_EQ(OpenWindowCount(), 0);
  }
  // A file that cannot be opened names itself.
  ResetVideo();
  InitHelp((dir_ / "missing.hlp").c_str(), kKeyF1, 27, 30, 27, 29, 112, 30, 31, 26, 0, nullptr, 310);
  SetHelpCategory(2);
  screens.clear();
  KeyIdleHook = RecordScreen;
  last_ = 1000;
  Type({kKeyEnter});
  ShowHelp();
  EXPECT_TRUE(AnyScreenHas("Could not open help file: ")) << screens.back();
}

// The viewer has to accept Esc while it is open and then put back the caller's 0. Checking starved
// rules out that it ended just because the script had no more keys.
TEST_F(HelpTest, EscWorksInsideHelpWhileDisabledOutside) {
  HelpFileLayout layout;
  layout.topics = {{0, "Index\n"}};
  SetUpHelp(layout);
  EscEnabled = 0;
  Type({kKeyEsc});
  SetHelpCategory(0);
  PushHelpCategory(0);
  ShowHelp();
  EXPECT_EQ(EscEnabled, 0);
  EscEnabled = 1;
  EXPECT_FALSE(rec().starved) << "esc ended the viewer, not the empty script";
}

}  // namespace
}  // namespace videotest
