// The status bar's cells on the local screen.
#include "door/console/status_bar.h"

#include <gtest/gtest.h>

#include "door/console/local_screen.h"
#include "door/state/session_state.h"
#include "tests/door/console/console_bench.h"

namespace door {
namespace {

// The text must not be longer than 80 characters, or the unsigned subtraction wraps to a huge
// count.
std::string Row(const std::string& text) { return text + std::string(80 - text.size(), ' '); }

// Columns count from 1, so column 26 starts at index 25. As many characters are replaced as are
// put in, which keeps the row 80 wide.
std::string Place(std::string row, int column, const std::string& text) {
  row.replace(static_cast<std::size_t>(column - 1), text.size(), text);
  return row;
}

TEST(StatusBarTest, BottomRowNamesTheCallerTheKeysAndTheRate) {
  struct Case {
    std::string name;
    bool remote;
    long rate;
    std::string shown_name;
    std::string shown_rate;
  };
  // The long name is cut to its first 20 characters behind the leading blank. "Local" appears when
  // the session is not remote and also when a remote one has rate 0.
  const Case cases[] = {
      {"Ada Caller", true, 38400, " Ada Caller", " BPS: 38400"},
      {"Bartholomew Q. Longname-Smith", true, 0, " Bartholomew Q. Longn", "  Local"},
      // A local logon as the last caller keeps that caller's rate.
      {"Ada Caller", false, 9600, " Ada Caller", "  Local"},
  };
  for (const Case& c : cases) {
    qvtest::ConsoleBench bench;
    term::RecordingTerminal& device = bench.UseTerminalScreen();
    // Set after the bench is built, because its constructor fills in a caller name and the remote
    // flag of its own.
    Session().caller_name = c.name;
    Session().remote = c.remote;
    Session().connect_rate = c.rate;
    DrawStatusBar();
    std::string expected = Row(c.shown_name);
    expected = Place(expected, 26, "Alt-C=Chat");
    expected = Place(expected, 41, "HOME=Help");
    expected = Place(expected, 55, "Alt-N=More");
    expected = Place(expected, 68, c.shown_rate);
    EXPECT_EQ(device.DisplayedRow(24), expected) << c.name;
    EXPECT_EQ(device.DisplayedRow(23), Row(""));
    // Rows count from 0: 24 is the bar and 23 the empty row above it, which must keep the normal
    // attribute across its whole width.
    for (int column = 0; column < 80; ++column) {
      ASSERT_EQ(device.displayed().At(24, column).attr, kStatusAttribute) << column;
      ASSERT_EQ(device.displayed().At(23, column).attr, 0x07) << column;
    }
  }
}

TEST(StatusBarTest, TheSessionScrollsAboveTheBarAndKeepsItsColour) {
  qvtest::ConsoleBench bench;
  term::RecordingTerminal& device = bench.UseTerminalScreen();
  // A colour other than the bar's, so a bar that failed to put the session's attribute back would
  // show.
  Local().SetAttribute(0x0E);
  DrawStatusBar();
  EXPECT_EQ(Local().Attribute(), 0x0E);
  for (int i = 0; i < 40; ++i) Local().Write("line " + std::to_string(i) + "\r\n");
  EXPECT_EQ(device.DisplayedRow(21).substr(0, 7), "line 39");
  EXPECT_EQ(device.DisplayedRow(22), Row("")) << "the cursor's row, last of the window";
  EXPECT_EQ(device.DisplayedRow(24).substr(0, 11), " Ada Caller");
  EXPECT_EQ(device.DisplayedRow(23), Row(""));
}

}  // namespace
}  // namespace door
