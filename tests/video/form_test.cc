// Forms of several fields: moving between them, accepting, abandoning,
// validation that keeps the cursor in a field, and the form's errors.
#include "video/form.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/video/form_script.h"
#include "video/backend.h"
#include "video/cells.h"
#include "video/field_editor.h"
#include "video/item_action.h"
#include "video/video_error.h"

namespace videotest {
namespace {

using namespace video;

// The low bytes, 0x12 here and 0x19 below, are not zero, so a nonzero low byte alone does not make
// a key text. The clearing test sends both codes under three pictures to check this.
constexpr KeyCode kCtrlR = 0x1312;
constexpr KeyCode kCtrlY = 0x1519;

// Three four-character fields on rows 0-2, ids 10, 20, 30, holding
// "aaa", "bbb" and "ccc".
class ThreeFieldForm : public FormTest {
 protected:
  // Eight bytes hold the four picture characters and the closing NUL. The form gets pointers to
  // these buffers, so they must outlive RunForm, and tests read them to see what was copied back.
  char text[3][8] = {"aaa", "bbb", "ccc"};
  FieldCheck checks[3] = {nullptr, nullptr, nullptr};
  // ORed with kTrim in Define. Tests put field flags such as kFieldRequired into the high byte,
  // hence their shift by 8.
  std::uint16_t extra_flags[3] = {0, 0, 0};
  const char* picture = "XXXX";

  // Reads checks, extra_flags and picture at the time of the call, so a test sets them first. A
  // failed ASSERT leaves only this helper, not the test that called it.
  void Define(std::uint8_t load_mode = kLoadText) {
    Begin(3);
    for (int i = 0; i < 3; ++i) {
      ASSERT_EQ(AddFormField(static_cast<std::uint8_t>(i), 0, text[i], picture,
                             static_cast<std::uint16_t>(kTrim | extra_flags[i]),
                             static_cast<std::int16_t>(10 * (i + 1)), load_mode, checks[i],
                             static_cast<std::int16_t>(i + 1)),
                0);
    }
  }
  // Copies each buffer up to its NUL, so a comparison sees contents rather than addresses or
  // leftover bytes behind the text.
  std::vector<std::string> Texts() const { return {text[0], text[1], text[2]}; }
};

// Each row's keys are followed by a z that marks where the cursor landed, then Ctrl-Enter to
// accept. With a single Tab the z falls on the first b of field 20, which gives "zbb" and the
// result 20.
TEST_F(ThreeFieldForm, MovesBetweenFields) {
  struct Case {
    const char* what;
    bool wrap;
    std::int16_t start;
    std::vector<KeyCode> keys;  // then z and Ctrl-Enter
    std::int16_t result;        // the field under edit at the end
    std::vector<std::string> texts;
  };
  // A field is entered at its first position: the z overwrites one character.
  const Case cases[] = {
      {"tab goes on", false, 0, {kKeyTab}, 20, {"aaa", "zbb", "ccc"}},
      {"down goes on", false, 0, {kKeyDown, kKeyDown}, 30, {"aaa", "bbb", "zcc"}},
      {"grey down goes on", false, 0, {0x50E0}, 20, {"aaa", "zbb", "ccc"}},
      {"shift-tab goes back", false, 0, {kKeyTab, kKeyTab, kKeyShiftTab}, 20, {"aaa", "zbb", "ccc"}},
      {"up goes back", false, 0, {kKeyDown, kKeyUp}, 10, {"zaa", "bbb", "ccc"}},
      {"enter goes on before the last field", false, 0, {kKeyEnter}, 20, {"aaa", "zbb", "ccc"}},
      {"tab on the last field stays there", false, 0, {kKeyCtrlEnd, kKeyEnd, kKeyTab}, 30, {"aaa", "bbb", "zcc"}},
      {"shift-tab on the first field stays there", false, 0, {kKeyShiftTab}, 10, {"zaa", "bbb", "ccc"}},
      {"wrap: tab on the last field goes to the first", true, 0, {kKeyCtrlEnd, kKeyTab}, 10, {"zaa", "bbb", "ccc"}},
      {"wrap: shift-tab on the first goes to the last", true, 0, {kKeyShiftTab}, 30, {"aaa", "bbb", "zcc"}},
      {"wrap: enter on the last goes to the first", true, 0, {kKeyCtrlEnd, kKeyEnter}, 10, {"zaa", "bbb", "ccc"}},
      {"ctrl-end and ctrl-home", false, 0, {kKeyCtrlEnd, kKeyCtrlHome}, 10, {"zaa", "bbb", "ccc"}},
      {"start at an id", false, 20, {}, 20, {"aaa", "zbb", "ccc"}},
      {"an unknown start id starts at the first field", false, 99, {}, 10, {"zaa", "bbb", "ccc"}},
      {"typing past the end stays in the field", false, 0, {'1', '2', '3', '4', '5'}, 10, {"1234", "bbb", "ccc"}},
      {"a filled field is left with tab", false, 0, {'1', '2', '3', '4', kKeyTab}, 20, {"1234", "zbb", "ccc"}},
      {"a changed field is entered after its text", false, 0, {kKeyTab, kKeyEnd, kKeyBackspace, kKeyShiftTab,
       kKeyTab}, 20, {"aaa", "bbz", "ccc"}},
  };
  for (const Case& c : cases) {
    // An accepted form writes into these shared buffers, so the edits of one row would otherwise
    // be the starting text of the next.
    std::strcpy(text[0], "aaa");
    std::strcpy(text[1], "bbb");
    std::strcpy(text[2], "ccc");
    script().Reset();
    script().Keys(c.keys).Type("z").Keys({kKeyCtrlEnter});
    Define();
    if (c.wrap) {
      ASSERT_EQ(SetFormWrap(true), 0);
    }
    // An accepted form returns the id of the field under edit, an abandoned one -1.
    EXPECT_EQ(RunForm(c.start), c.result) << c.what;
    EXPECT_EQ(Texts(), c.texts) << c.what;
    EXPECT_EQ(VideoError, 0);
  }
}

// Enter moves on from earlier fields and accepts only on the last one, which Ctrl-End reaches
// directly here. Without wrap there is no field to go on to.
TEST_F(ThreeFieldForm, EnterOnTheLastFieldAccepts) {
  std::uint16_t exit_key = 0;
  script().Keys({kKeyCtrlEnd}).Type("z").Keys({kKeyEnter});
  Define();
  // The second argument is where the form stores the key that ended it. The handler belongs to the
  // form being defined, so this call has to follow Define.
  ASSERT_EQ(SetFormKeyHandler(&FormScript::Read, &exit_key), 0);
  EXPECT_EQ(RunForm(0), 30);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"aaa", "bbb", "zcc"}));
  EXPECT_EQ(exit_key, kKeyEnter);
  // Accepting also closes the form, so none is left open.
  EXPECT_EQ(OpenForm(), nullptr);
}

// The field is entered at its first position, so w, x and y overwrite "ccc" and z fills the fourth
// place. The fifth character, the exclamation mark, is dropped, and the form still runs until
// Enter ends it.
TEST_F(ThreeFieldForm, TypingTheLastCharacterOfTheLastFieldWaitsForEnter) {
  std::uint16_t exit_key = 0;
  script().Keys({kKeyCtrlEnd}).Type("wxyz!").Keys({kKeyEnter});
  Define();
  ASSERT_EQ(SetFormKeyHandler(&FormScript::Read, &exit_key), 0);
  EXPECT_EQ(RunForm(0), 30);
  EXPECT_EQ(text[2], std::string("wxyz"));
  EXPECT_EQ(exit_key, kKeyEnter);
}

// Both changes must be seen on the screen before Esc undoes them, so the text is sampled after the
// y and again after the run. The sample covers four columns a row: "xaa " and "ybb ". The buffers
// keep their old text throughout.
TEST_F(ThreeFieldForm, EscRestoresEveryChangedFieldAndKeepsTheBuffers) {
  std::string during;
  script().Type("x").Keys({kKeyTab}).Type("y").At([&] { during = Shown(0, 0, 4) + Shown(1, 0, 4); }).Keys({kKeyEsc});
  Define();
  EXPECT_EQ(RunForm(0), -1);
  EXPECT_EQ(VideoError, kErrCancelled);
  EXPECT_EQ(during, "xaa ybb ");
  EXPECT_EQ(Shown(0, 0, 4) + Shown(1, 0, 4), "aaa bbb ");
  EXPECT_EQ(Texts(), (std::vector<std::string>{"aaa", "bbb", "ccc"}));
  EXPECT_EQ(OpenForm(), nullptr);
}

// The q after the ignored Esc shows that the form is still running. EscEnabled is a global, so the
// test sets it back to 1 at its end.
TEST_F(ThreeFieldForm, EscIsIgnoredWhileDisabled) {
  EscEnabled = 0;
  script().Keys({kKeyEsc}).Type("q").Keys({kKeyCtrlEnter});
  Define();
  EXPECT_EQ(RunForm(0), 10);
  EXPECT_STREQ(text[0], "qaa");
  EscEnabled = 1;
}

// A check returns 0 to accept the text, or the position to put the cursor on, counted from 1. The
// 4 returned here therefore means column kLeft + 3.
std::int16_t RefuseLeadingX(const char* t) { return t[0] == 'x' ? 4 : 0; }

// Accepting checks and copies the fields in order and stops at the first refusal. The buffers then
// hold "1aa" and "2bb" beside the old "ccc". Home and k turn "xyz" into "kyz", which the second
// Ctrl-Enter accepts.
TEST_F(ThreeFieldForm, RefusedCheckOnAcceptKeepsTheCursorOnTheBadPosition) {
  checks[2] = &RefuseLeadingX;
  std::uint16_t cursor = 0;
  std::vector<std::string> copied;
  // The third field is changed from outside, so the accepting walk is the
  // first to check it.
  script().Type("1").Keys({kKeyTab}).Type("2").At([] { SetFormFieldText(30, "xyz"); });
  // This action runs when the form asks for the next key, after it has dealt with the refused
  // Ctrl-Enter.
  script().Keys({kKeyCtrlEnter}).At([&] {
    cursor = CurrentCursor.position;
    copied = Texts();
  });
  script().Keys({kKeyHome}).Type("k").Keys({kKeyCtrlEnter});
  Define();
  EXPECT_EQ(RunForm(0), 30);
  EXPECT_EQ(cursor, MakePos(kTop + 2, kLeft + 3)) << "the fourth position of the third field";
  EXPECT_EQ(copied, (std::vector<std::string>{"1aa", "2bb", "ccc"})) << "fields before it are copied";
  EXPECT_EQ(Texts(), (std::vector<std::string>{"1aa", "2bb", "kyz"}));
}

// Here the bad text is in the field under edit, so the check stops both Ctrl-Enter and the
// Shift-Tab that follows.
TEST_F(ThreeFieldForm, RefusedCheckOnLeavingTheFieldUnderEdit) {
  checks[2] = &RefuseLeadingX;
  std::uint16_t cursor = 0;
  script().Keys({kKeyCtrlEnd}).Type("x").Keys({kKeyCtrlEnter}).At([&] { cursor = CurrentCursor.position; });
  // Shift-Tab is refused as well. Had it moved back, the w would have landed in the second field;
  // instead it replaces the x and gives "wcc".
  script().Keys({kKeyShiftTab, kKeyHome}).Type("w").Keys({kKeyCtrlEnter});
  Define();
  EXPECT_EQ(RunForm(0), 30);
  EXPECT_EQ(cursor, MakePos(kTop + 2, kLeft + 3));
  EXPECT_EQ(Texts(), (std::vector<std::string>{"aaa", "bbb", "wcc"}));
}

// The first Tab is refused, so Home and y repair the same field to "yaa". The second Tab then
// passes the check and the z lands in field 20.
TEST_F(ThreeFieldForm, RefusedCheckOnTabKeepsTheUserInTheField) {
  checks[0] = &RefuseLeadingX;
  script().Type("x").Keys({kKeyTab, kKeyHome}).Type("y").Keys({kKeyTab}).Type("z").Keys({kKeyCtrlEnter});
  Define();
  EXPECT_EQ(RunForm(0), 20);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"yaa", "zbb", "ccc"}));
}

// The form starts in field 10, yet the refused Ctrl-Enter moves the cursor to the first position
// of the blank field 20. The r typed there fills it, and the next Ctrl-Enter accepts.
TEST_F(ThreeFieldForm, RequiredBlankFieldStopsAcceptance) {
  extra_flags[1] = static_cast<std::uint16_t>(kFieldRequired) << 8;
  std::strcpy(text[1], "");
  std::uint16_t cursor = 0;
  script().Keys({kKeyCtrlEnter}).At([&] { cursor = CurrentCursor.position; }).Type("r").Keys({kKeyCtrlEnter});
  Define();
  EXPECT_EQ(RunForm(0), 20);
  EXPECT_EQ(cursor, MakePos(kTop + 1, kLeft));
  EXPECT_STREQ(text[1], "r");
}

// "xx" makes "xxa", and Ctrl-R brings back "aaa". After Tab and Right, Ctrl-Y clears from the
// second position of field 20 on, which leaves "b" there and also empties the whole of field 30.
TEST_F(ThreeFieldForm, CtrlRRestoresAndCtrlYClearsOnward) {
  // Whatever the picture accepts, a Ctrl key is a command, never text.
  for (const char* each : {"XXXX", "????", "FFFF"}) {
    SCOPED_TRACE(each);
    std::strcpy(text[0], "aaa");
    std::strcpy(text[1], "bbb");
    std::strcpy(text[2], "ccc");
    picture = each;
    script().Type("xx").Keys({kCtrlR, kKeyTab, kKeyRight, kCtrlY, kKeyCtrlEnter});
    Define();
    EXPECT_EQ(RunForm(0), 20);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"aaa", "b", ""}));
  }
}

// The form starts in field 20, the first that can be edited. Tab goes to 30, and Ctrl-Home returns
// to 20 rather than to the display-only field 10.
TEST_F(ThreeFieldForm, DisplayOnlyFieldIsSkipped) {
  extra_flags[0] = static_cast<std::uint16_t>(kFieldDisplayOnly) << 8;
  script().Keys({kKeyTab, kKeyCtrlHome}).Type("z").Keys({kKeyCtrlEnter});
  Define();
  EXPECT_EQ(RunForm(0), 20);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"aaa", "zbb", "ccc"}));
  EXPECT_EQ(rec().Attr(kTop, kLeft), 0x17);
}

// The attributes are read from inside the key script, because the field is drawn active only while
// the form runs. After Tab only the second row may show 0x70.
TEST_F(ThreeFieldForm, FieldUnderEditIsDrawnActive) {
  std::vector<std::uint8_t> attrs;
  script().Keys({kKeyTab}).At([&] {
    for (int row = 0; row < 3; ++row) attrs.push_back(rec().Attr(kTop + row, kLeft));
  }).Keys({kKeyCtrlEnter});
  Define();
  EXPECT_EQ(RunForm(0), 20);
  EXPECT_EQ(attrs, (std::vector<std::uint8_t>{0x17, 0x70, 0x17}));
}

// Script actions run while the form waits for a key, so the form is open to SetFormFieldText. The
// unknown id 99 gives an error but does not end the form, as the q after it shows.
TEST_F(ThreeFieldForm, SetFormFieldTextFromTheKeyReader) {
  script().At([] { EXPECT_EQ(SetFormFieldText(20, "new"), 0); }).At([] {
    EXPECT_EQ(SetFormFieldText(99, "x"), -1);
    EXPECT_EQ(VideoError, kErrNotFound);
  }).Type("q").Keys({kKeyCtrlEnter});
  Define();
  EXPECT_EQ(RunForm(0), 10);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"qaa", "new", "ccc"}));
  EXPECT_EQ(Shown(1, 0, 4), "new ");
}

// The key code carries no position, so ClickRow and ClickColumn are set before it is read. The
// click is on the second column of the field, yet the m replaces the first character: a click
// selects the field, not the position.
TEST_F(ThreeFieldForm, LeftClickEntersTheFieldUnderThePointer) {
  script().At([] {
    ClickRow = kTop + 2;
    ClickColumn = kLeft + 1;
  }).Keys({0xD411}).Type("m").Keys({kKeyCtrlEnter});
  Define();
  EXPECT_EQ(RunForm(0), 30);
  EXPECT_STREQ(text[2], "mcc");
}

// The steps build on one another: calls with no form, then one form of two declared fields that is
// filled step by step. Their order cannot be changed freely.
TEST_F(FormTest, ErrorsOfTheFormCalls) {
  char buffer[8] = "";
  EXPECT_EQ(AddFormField(0, 0, buffer, "X", 0, 1, 0, nullptr, 0), -1);
  EXPECT_EQ(VideoError, kErrNoFormDefine);
  EXPECT_EQ(SetFormKeyHandler(nullptr, nullptr), -1);
  EXPECT_EQ(VideoError, kErrNoFormDefine);
  EXPECT_EQ(RunForm(0), -1);
  EXPECT_EQ(VideoError, kErrNoFormRun);
  EXPECT_EQ(BeginForm(0x17, 0x70, 0), -1);
  EXPECT_EQ(VideoError, kErrFieldCount);

  ASSERT_EQ(BeginForm(0x17, 0x70, 2), 0);
  EXPECT_EQ(BeginForm(0x17, 0x70, 2), -1);
  EXPECT_EQ(VideoError, kErrFormOpen);
  EXPECT_EQ(RunForm(0), -1);
  EXPECT_EQ(VideoError, kErrFieldCount);
  // Neither this field nor the one with the bad picture uses up a place, since two more can still
  // be added before the form counts as full.
  EXPECT_EQ(AddFormField(0, 70, buffer, "X", 0, 1, 0, nullptr, 0), -1);
  EXPECT_EQ(VideoError, kErrPosition);
  EXPECT_EQ(AddFormField(0, 0, buffer, "X!Q!", 0, 1, 0, nullptr, 0), -1);
  EXPECT_EQ(VideoError, kErrPicture);
  // Both accepted fields are display-only. With one of two defined the form is incomplete, and
  // once both are there the remaining error is that nothing can be edited.
  ASSERT_EQ(AddFormField(0, 0, buffer, "X", static_cast<std::uint16_t>(kFieldDisplayOnly) << 8, 1, 0, nullptr, 0), 0);
  EXPECT_EQ(RunForm(0), -1);
  EXPECT_EQ(VideoError, kErrFormIncomplete);
  ASSERT_EQ(AddFormField(1, 0, buffer, "X", static_cast<std::uint16_t>(kFieldDisplayOnly) << 8, 2, 0, nullptr, 0), 0);
  EXPECT_EQ(AddFormField(2, 0, buffer, "X", 0, 3, 0, nullptr, 0), -1);
  EXPECT_EQ(VideoError, kErrTooManyFields);
  EXPECT_EQ(RunForm(0), -1);
  EXPECT_EQ(VideoError, kErrNothingEditable);
  EXPECT_NE(OpenForm(), nullptr) << "a form that did not get going stays open";
}

// The fixture leaves a window open for the other tests; a form needs one to be drawn in.
TEST_F(FormTest, NoWindowNoForm) {
  CloseWindow();
  EXPECT_EQ(BeginForm(0x17, 0x70, 1), -1);
  EXPECT_EQ(VideoError, kErrNoWindow);
}

// The depth is noted before Begin and compared after the run, so whatever the form pushed on the
// cursor stack must have been popped again.
TEST_F(FormTest, CursorAndPointerModeComeBack) {
  char buffer[8] = "";
  int depth = CursorStackDepth();
  script().Type("a").Keys({kKeyCtrlEnter});
  Begin(1);
  ASSERT_EQ(AddFormField(0, 0, buffer, "XX", 0, 1, 0, nullptr, 0), 0);
  EXPECT_EQ(RunForm(0), 1);
  EXPECT_EQ(CursorStackDepth(), depth);
  EXPECT_EQ(AddFormField(0, 0, buffer, "XX", 0, 1, 0, nullptr, 0), -1) << "the form was freed";
  EXPECT_EQ(VideoError, kErrNoFormDefine);
}

}  // namespace
}  // namespace videotest
