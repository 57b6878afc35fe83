// The field editor under a one-field form: editing keys at the edges of the
// text, insert and overwrite, full fields, load mode 2 and numbers.
#include "video/field_editor.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/video/form_script.h"
#include "video/item_action.h"
#include "video/video_error.h"

namespace videotest {
namespace {

using namespace video;

// The low byte is the ASCII control code: T is letter 20, 0x14, and U is letter 21, 0x15.
constexpr KeyCode kCtrlT = 0x1414;
constexpr KeyCode kCtrlU = 0x1615;

// Keys have to be queued before RunForm, because the script answers with Esc once its list is used
// up.
class FieldEditorTest : public FormTest {};

// Each case runs a complete one-field form: load the start text, play the keys, end with
// Ctrl-Enter and compare the text copied back. kTrim cuts trailing blanks, which is why deleting
// the last word of "AB CD" gives "AB" and not "AB" plus a blank.
TEST_F(FieldEditorTest, EditingKeys) {
  struct Case {
    const char* what;
    const char* picture;
    std::uint8_t load_mode;
    const char* start;
    std::vector<KeyCode> keys;
    const char* result;
  };
  // In the last case 1, 2, 3 give "12-3", as the literal is copied into the text. The first
  // backspace takes the 3, the second steps over the dash and takes the 2, and 9 fills that place,
  // leaving "19-".
  const Case cases[] = {
      {"overwrite at the cursor", "XXXXX", kLoadText, "abc", {'X'}, "Xbc"},
      {"insert mode", "XXXXX", kLoadText, "abc", {kKeyIns, 'X'}, "Xabc"},
      {"end then type appends", "XXXXX", kLoadText, "abc", {kKeyEnd, 'd'}, "abcd"},
      {"home after end", "XXXXX", kLoadText, "abc", {kKeyEnd, kKeyHome, 'z'}, "zbc"},
      {"right stops at the end of the text", "XXXXX", kLoadText, "ab",
       {kKeyRight, kKeyRight, kKeyRight, kKeyRight, 'z'}, "abz"},
      {"left stops at the first position", "XXXXX", kLoadText, "abc", {kKeyLeft, 'z'}, "zbc"},
      {"backspace at the start does nothing", "XXXXX", kLoadText, "abc", {kKeyBackspace}, "abc"},
      {"backspace deletes before the cursor", "XXXXX", kLoadText, "abc", {kKeyEnd, kKeyBackspace}, "ab"},
      {"del at the end does nothing", "XXXXX", kLoadText, "abc", {kKeyEnd, kKeyDel}, "abc"},
      {"del at the cursor", "XXXXX", kLoadText, "abc", {kKeyRight, kKeyDel}, "ac"},
      {"right stops on the last position of a full field", "XXX", kLoadText, "abc",
       {kKeyRight, kKeyRight, kKeyRight, kKeyDel}, "ab"},
      {"del on the last position of a full field", "XXX", kLoadText, "abc", {kKeyEnd, kKeyDel}, "ab"},
      {"insert in a full field is ignored", "XXX", kLoadText, "abc", {kKeyIns, 'z'}, "abc"},
      {"overwrite replaces the last position of a full field", "XXX", kLoadText, "abc", {kKeyEnd, 'z'}, "abz"},
      {"a full field overtyped takes what it holds", "XXXXXXXX", kLoadText, "HARBOURY",
       {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J'}, "ABCDEFGH"},
      {"after the last position nothing more is taken", "XXX", kLoadEmpty, "", {'a', 'b', 'c', 'd'}, "abc"},
      {"backspace after the last position deletes it", "XXX", kLoadEmpty, "", {'a', 'b', 'c', kKeyBackspace, 'z'},
       "abz"},
      {"a one-position field overwrites", "X", kLoadText, "a", {'z'}, "z"},
      {"insert drops nothing while there is room", "XXXX", kLoadText, "abc", {kKeyRight, kKeyIns, 'z'}, "azbc"},
      {"load mode 0 starts empty", "XXXXX", kLoadEmpty, "abc", {'q'}, "q"},
      {"load mode 2: a letter replaces the text", "XXXXX", kLoadReplaceOnType, "ABC", {'X'}, "X"},
      {"load mode 2: overwrite after a cursor key", "XXXXX", kLoadReplaceOnType, "ABC", {kKeyRight, 'X'}, "AXC"},
      {"load mode 2: insert after a cursor key", "XXXXX", kLoadReplaceOnType, "ABC",
       {kKeyRight, kKeyIns, 'X'}, "AXBC"},
      {"load mode 2: home also counts as a cursor key", "XXXXX", kLoadReplaceOnType, "ABC", {kKeyHome, 'X'}, "XBC"},
      {"ctrl-right stops on the next word", "XXXXXX", kLoadText, "AB CD", {kKeyCtrlRight, 'z'}, "AB zD"},
      {"ctrl-t deletes to the next word", "XXXXXXXX", kLoadText, "AB CD EF", {kKeyCtrlRight, kCtrlT}, "AB EF"},
      {"ctrl-left goes to the start of the word", "XXXXXX", kLoadText, "AB CD", {kKeyEnd, kKeyCtrlLeft, 'z'}, "AB zD"},
      {"ctrl-backspace deletes the word before", "XXXXXX", kLoadText, "AB CD", {kKeyEnd, kKeyCtrlBackspace}, "AB"},
      {"ctrl-u deletes to the end", "XXXXXX", kLoadText, "AB CD", {kKeyRight, kCtrlU}, "A"},
      {"refused characters are dropped", "####", kLoadEmpty, "", {'1', 'x', '2'}, "12"},
      {"backspace steps over copied literals", "!C!##'-'##", kLoadEmpty, "", {'1', '2', '3', kKeyBackspace,
       kKeyBackspace, '9'}, "19-"},
  };
  for (const Case& c : cases) {
    // Filled anew for each case because the form writes its result here; the longest text has
    // eight characters plus the terminator.
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%s", c.start);
    script().Reset();
    script().Keys(c.keys).Keys({kKeyCtrlEnter});
    Begin(1);
    ASSERT_EQ(AddFormField(0, 0, buffer, c.picture, kTrim, 7, c.load_mode, nullptr, 0), 0) << c.what;
    // RunForm returns the id given to the field, here 7, when Ctrl-Enter ends the form.
    EXPECT_EQ(RunForm(0), 7) << c.what;
    EXPECT_STREQ(buffer, c.result) << c.what;
    EXPECT_EQ(VideoError, 0) << c.what;
  }
}

// The screen and the cursor at a point of the script.
struct Look {
  // Filled by a script step while the form is still running, since the layout may change once the
  // field is left.
  std::string shown;
  std::uint16_t cursor = 0;
};

// Typing the decimal point moves the digits up against the decimal position and fills the fraction
// with zeros: "12." in 999.99 shows " 12.00" with the cursor in column 4, just after the point.
// Without a point the digits stay at the left until the text is copied back. In 9999 the point
// takes up a position itself, which leaves room for one decimal: "12.0".
TEST_F(FieldEditorTest, NumbersAreLaidOut) {
  struct Case {
    const char* picture;
    const char* typed;
    const char* shown;  // while editing, after the keys
    int cursor;         // its column in the field
    const char* result;
  };
  const Case cases[] = {
      {"999.99", "12.", " 12.00", 4, " 12.00"},
      {"999.99", "12.5", " 12.50", 5, " 12.50"},
      {"999.99", "007.", "  7.00", 4, "  7.00"},
      {"999.99", "-.", " -0.00", 4, " -0.00"},
      {"999.99", "12", "12    ", 2, " 12.00"},
      {"99999", "12", "12   ", 2, "   12"},
      {"9999", "12.", "12.0", 3, "12.0"},
  };
  for (const Case& c : cases) {
    char buffer[16] = "";
    Look look;
    script().Reset();
    // The step runs when the form asks for the next key, so the typed keys have been handled and
    // Ctrl-Enter has not.
    script().Type(c.typed).At([&] {
      look.shown = Shown(0, 0, 6);
      look.cursor = CurrentCursor.position;
    }).Keys({kKeyCtrlEnter});
    Begin(1);
    ASSERT_EQ(AddFormField(0, 0, buffer, c.picture, kFormNumericAllowed, 1, kLoadEmpty, nullptr, 0), 0);
    EXPECT_EQ(RunForm(0), 1) << c.picture << " " << c.typed;
    // Six columns were read, but some pictures have only four or five positions, so just the
    // field's own part is compared.
    EXPECT_EQ(look.shown.substr(0, std::strlen(c.shown)), c.shown) << c.picture << " " << c.typed;
    // The cursor is in screen coordinates: column 4 of the field is screen column 3 + 4 = 7.
    EXPECT_EQ(look.cursor, MakePos(kTop, kLeft + c.cursor)) << c.picture << " " << c.typed;
    EXPECT_STREQ(buffer, c.result) << c.picture << " " << c.typed;
  }
}

// After "12." the cursor is just behind the point, so one step left puts it on the point. Del
// there removes the point and the zeros after it, and the 5 then joins the whole part, giving 125.
TEST_F(FieldEditorTest, DelAtTheDecimalPositionTakesTheFraction) {
  char buffer[8] = "";
  script().Type("12.").Keys({kKeyLeft, kKeyDel}).Type("5").Keys({kKeyCtrlEnter});
  Begin(1);
  ASSERT_EQ(AddFormField(0, 0, buffer, "999.99", kFormNumericAllowed, 1, kLoadEmpty, nullptr, 0), 0);
  EXPECT_EQ(RunForm(0), 1);
  EXPECT_STREQ(buffer, "125.00");
}

// A numeric picture is refused without kFormNumericAllowed, and that flag does not admit a
// currency picture, which needs kFormCurrencyAllowed. Refusal returns -1 and sets VideoError, and
// valid fields can still be added to the same form afterwards.
TEST_F(FieldEditorTest, NumericPictureNeedsItsFlag) {
  char buffer[8] = "";
  Begin(2);
  EXPECT_EQ(AddFormField(0, 0, buffer, "999", 0, 1, kLoadEmpty, nullptr, 0), -1);
  EXPECT_EQ(VideoError, kErrPicture);
  EXPECT_EQ(AddFormField(0, 0, buffer, "$99.99", kFormNumericAllowed, 1, kLoadEmpty, nullptr, 0), -1);
  EXPECT_EQ(VideoError, kErrPicture);
  EXPECT_EQ(AddFormField(0, 0, buffer, "999", kFormNumericAllowed, 1, kLoadEmpty, nullptr, 0), 0);
  EXPECT_EQ(AddFormField(1, 0, buffer, "$99.99", kFormCurrencyAllowed, 2, kLoadEmpty, nullptr, 0), 0);
  script().Keys({kKeyEsc});
  // Esc ends the form with -1 instead of a field id.
  EXPECT_EQ(RunForm(0), -1);
}

TEST_F(FieldEditorTest, CurrencySymbolStandsBeforeTheField) {
  char buffer[8] = "";
  script().Type("3.5").Keys({kKeyCtrlEnter});
  Begin(1);
  ASSERT_EQ(AddFormField(0, 2, buffer, "$99.99", kFormCurrencyAllowed, 1, kLoadEmpty, nullptr, 0), 0);
  EXPECT_EQ(RunForm(0), 1);
  // Seven cells are read: the symbol at column 2, then the six positions of the number. The copied
  // text holds only those six.
  EXPECT_EQ(Shown(0, 2, 7), "$  3.50");
  EXPECT_STREQ(buffer, "  3.50");
}

TEST_F(FieldEditorTest, TheKeysThatLeaveAFieldLeaveAFullOneWithoutR) {
  // Each key is refused until the first field is full; typing its last
  // character stays in it, and the key then leaves it.
  const KeyCode leaving[] = {kKeyEnter, kKeyTab, kKeyDown, kKeyPadEnter};
  for (const KeyCode key : leaving) {
    char first[8] = "", second[8] = "";
    script().Reset();
    // The first key comes with two of three positions filled and is refused. Then c fills the
    // field and d is dropped; had c moved on by itself, d would have landed in the second field.
    // The next key leaves, so q goes to the second field.
    script().Type("ab").Keys({key}).Type("cd").Keys({key}).Type("q").Keys({kKeyCtrlEnter});
    Begin(2);
    ASSERT_EQ(AddFormField(0, 0, first, "!R!XXX", kTrim, 1, kLoadEmpty, nullptr, 0), 0);
    ASSERT_EQ(AddFormField(1, 0, second, "XXX", kTrim, 2, kLoadEmpty, nullptr, 0), 0);
    EXPECT_EQ(RunForm(0), 2) << key;
    EXPECT_STREQ(first, "abc") << key;
    EXPECT_STREQ(second, "q") << key;
  }
}

// If Esc still ended the form, RunForm would return -1 and the a would never be read.
TEST_F(FieldEditorTest, EscDoesNothingUnderE) {
  char buffer[8] = "";
  script().Keys({kKeyEsc}).Type("a").Keys({kKeyCtrlEnter});
  Begin(1);
  ASSERT_EQ(AddFormField(0, 0, buffer, "!E!XXX", kTrim, 1, kLoadEmpty, nullptr, 0), 0);
  EXPECT_EQ(RunForm(0), 1);
  EXPECT_STREQ(buffer, "a");
}

TEST_F(FieldEditorTest, PasswordShowsBlanksAndFieldNeverOverrunsItsBuffer) {
  // Guard bytes around the buffer catch a copy past length + 1.
  char area[12];
  std::memset(area, '#', sizeof area);
  // Three characters and the terminator take bytes 4 to 7, leaving four guard bytes on each side.
  char* buffer = area + 4;
  buffer[0] = '\0';
  script().Type("secret").Keys({kKeyCtrlEnter});
  Begin(1);
  ASSERT_EQ(AddFormField(0, 0, buffer, "PPP", 0, 1, kLoadEmpty, nullptr, 0), 0);
  EXPECT_EQ(RunForm(0), 1);
  EXPECT_STREQ(buffer, "sec");
  // The screen stays blank although the buffer received the typed characters.
  EXPECT_EQ(Shown(0, 0, 3), "   ");
  EXPECT_EQ(std::string(area, 4), "####");
  EXPECT_EQ(std::string(area + 8, 4), "####");
}

}  // namespace
}  // namespace videotest
