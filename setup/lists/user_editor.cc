// The User File Editor's screen and key loop, with its search, choices,
// text lists and pack.
#include "setup/lists/user_editor.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "common/support/text_helpers.h"
#include "setup/kit/screen_routines.h"
#include "setup/lists/list_fields.h"
#include "setup/lists/list_help.h"
#include "video/backend.h"
#include "video/cells.h"
#include "video/field_picture.h"
#include "video/form.h"
#include "video/help_categories.h"
#include "video/item_action.h"
#include "video/keys.h"
#include "video/string_pick.h"
#include "video/window_output.h"
#include "video/windows.h"

namespace setup {

namespace {

// Runs a full-screen editor over the user file, holding one record at a time in UserSession
// together with its file offset. EditUsers opens the files, then alternates ShowUserRecord and
// HandleUserKey until a key ends the loop. Field keys change the record in memory; moving,
// searching, purging and leaving first write it back at its offset, so record and offset must
// change together. Text lists run through EditTextList and choices through PickChoice. A purge
// closes, rebuilds and reopens the file, then starts again at the first record.
constexpr std::uint8_t kEditorAttr = 3;
constexpr std::uint8_t kEditorBorderAttr = 9;
constexpr std::uint8_t kTitleAttr = 30;
constexpr std::uint8_t kKeyLetterAttr = 14;
constexpr std::uint8_t kFootTextAttr = 15;
constexpr std::uint8_t kValueAttr = 11;
constexpr std::uint8_t kDeletedMarkAttr = 138;
constexpr std::uint8_t kNumberLabelAttr = 13;
constexpr std::uint8_t kListAttr = 11;
constexpr std::uint8_t kListFootAttr = 12;
constexpr std::uint8_t kSearchAttr = 27;
constexpr std::uint8_t kPickBarAttr = 112;
constexpr std::uint8_t kPickAttr = 27;
constexpr std::uint8_t kHelpAttr = 31;
constexpr std::uint8_t kHelpBorderAttr = 30;

// The frame stands on columns 3 and 75, which leaves 75 - 3 - 1 = 71 inside.
constexpr int kInteriorWidth = 71;
// A value starts one blank after its label. Left labels are 21 characters from column 1, which
// gives 23; right labels are 22 characters from column 39, which gives 62.
constexpr int kLeftValues = 23;
constexpr int kRightValues = 62;

constexpr int kEditorHelp = 1604;
constexpr int kNotFoundHelp = 1601;
constexpr int kPasswordNoteHelp = 1;

constexpr std::int64_t kRecordSize = static_cast<std::int64_t>(records::kDoorUserSize);
// These codes have a low byte of 0, so HandleUserKey gets to them only after its switch over
// characters.
constexpr std::uint16_t kKeyF2 = 0x3C00, kKeyF3 = 0x3D00, kKeyF5 = 0x3F00, kKeyF9 = 0x4300, kKeyF10 = 0x4400;
// The trim flag is moved into the high byte so that it can be combined with kCtlUpper in one
// control word.
constexpr std::uint16_t kTrimOnCopy = static_cast<std::uint16_t>(video::kFieldTrimOnCopy) << 8;

// A label and the letter that edits its field (0: none), highlighted where
// it first appears in the label.
struct Label {
  // Both count from 0 inside the window, column first; Print takes them the other way round.
  int column, row;
  const char* text;
  char key;
};
// The letters must match the cases of HandleUserKey. Each must also occur in its label in the same
// case, or no letter is highlighted.
constexpr Label kLabels[] = {
    {1, 1, "Login Name          :", 'L'},
    {1, 2, "Alias Name          :", 'A'},
    {1, 3, "Last Usage Date     :", 0},
    {1, 4, "Packet/Door Password:", 'P'},
    {1, 5, "PassWord Usage      :", 'W'},
    {1, 7, "Transfer Protocol   :", 'T'},
    {39, 7, "Compression Default  :", 'C'},
    {1, 8, "Use Numeric Xtension:", 'U'},
    {39, 8, "Current Extension #  :", 'E'},
    {1, 9, "Graphics (Color) On :", 'G'},
    {39, 9, "Xpert Menu Mode      :", 'X'},
    {1, 10, "Bundle Msgs FROM You:", 'B'},
    {39, 10, "Hotkey Menu Selection:", 'H'},
    {1, 11, "Seen-By and ^A Lines:", 'S'},
    {39, 11, "Limit DL Packet Size :", 'D'},
    {1, 12, "New Files Listings  :", 'N'},
    {1, 14, "Macro Definitions Editor", 'M'},
    {1, 15, "Keyword Definitions Editor", 'K'},
    {1, 16, "Filters Definitions Editor", 'F'},
    {39, 14, "Auto-Execute Macro #1:", '1'},
    {39, 15, "Auto-Execute Macro #2:", '2'},
    {39, 16, "Auto-Execute Macro #3:", '3'},
};

// Indexed by password kind, 0 to 3.
constexpr const char* kPasswordKinds[] = {"No Password Prompt", "Door Only         ", "Reader Only       ",
                                          "Door and Reader   "};

void Print(int row, int column, std::uint8_t attr, const char* text) {
  video::PrintAt(static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(column), attr, text);
}
// Padding to the full width wipes what a longer value left behind, for instance after moving to
// another record.
void PrintPadded(int row, int column, const std::string& text, int width) {
  video::PrintPaddedAt(static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(column), kValueAttr,
                       text.c_str(), static_cast<std::uint16_t>(width));
}

void DrawEditorScreen() {
  video::OpenWindow(2, 3, 22, 75, 0, kEditorBorderAttr, kEditorAttr);
  AddWindowShadow();
  video::SetWindowTitle(" Quorvane User File Editor ", 1, kTitleAttr);
  video::DrawSeparator(17, 0, kInteriorWidth, 0, kEditorBorderAttr);
  Print(18, 1, kKeyLetterAttr, "F1");
  Print(18, 4, kFootTextAttr, "User Editor Help");
  Print(18, 27, kKeyLetterAttr, "F5");
  Print(18, 30, kFootTextAttr, "Edit User Areas");
  Print(18, 51, kKeyLetterAttr, "F9");
  Print(18, 54, kFootTextAttr, "Delete this User");
  // A text field clears at the first letter typed: said before it happens.
  video::PrintCenteredRow(13, kEditorAttr, "Typing replaces a field's text; a cursor key first keeps it.");
  for (const Label& label : kLabels) {
    Print(label.row, label.column, kEditorAttr, label.text);
    if (label.key == 0) continue;
    // For "PassWord Usage" and W this finds the capital in the middle, at offset 4, so the
    // highlight goes to column 1 + 4 = 5.
    const char* at = std::strchr(label.text, label.key);
    const char letter[2] = {label.key, '\0'};
    if (at) Print(label.row, label.column + static_cast<int>(at - label.text), kKeyLetterAttr, letter);
  }
}

void ShowHelpScreen() {
  video::OpenWindow(2, 3, 21, 75, 0, kHelpBorderAttr, kHelpAttr);
  AddWindowShadow();
  video::SetWindowTitle(" User File Editor Help ", 1, kTitleAttr);
  video::PrintCenteredRow(1, kHelpAttr, "Press the highlighted letter to edit each field.  In addition,");
  video::PrintCenteredRow(2, kHelpAttr, "the following keys perform the described function:");
  struct HelpLine {
    int row;
    const char* key;
    const char* text;
  };
  static constexpr HelpLine kLines[] = {
      {4, "F2", " F2  -  Search user file for specified LOGIN Name."},
      {6, "F3", " F3  -  Search user file for specified ALIAS Name."},
      {8, "F5", " F5  -  Allows you to edit the user's downloaded areas, including"},
      {9, nullptr, "        the ability to force the downloading of specified areas."},
      {11, "F9", " F9  -  Marks the current user record for deletion.  The record is"},
      {12, nullptr, "        not actually deleted until you purge the user file with F10."},
      {14, "F10", " F10 -  Purges the user file of all records which are marked DELETED."},
  };
  for (const HelpLine& line : kLines) {
    Print(line.row, 1, kHelpAttr, line.text);
    // The text at column 1 starts with a blank, so the key name printed at column 2 falls on its
    // own plain copy and only recolours it.
    if (line.key) Print(line.row, 2, kHelpBorderAttr, line.key);
  }
  struct FootItem {
    int row, column;
    const char* key;
    const char* text;
  };
  static constexpr FootItem kFoot[] = {
      {16, 1, "\x19\x1A", ")Next Record"},  {16, 19, "\x18\x1B", ")Prev Record"},
      {16, 37, "HOME", ")First Record"},    {16, 55, " END", ")Last Record"},
      {17, 1, "ESC", ")Quit User Editor"},
  };
  for (const FootItem& item : kFoot) {
    Print(item.row, item.column, kHelpBorderAttr, item.key);
    Print(item.row, item.column + static_cast<int>(std::strlen(item.key)), kHelpAttr, item.text);
  }
  video::GetKey();
  video::CloseWindow();
}

// The format must take exactly one long. A result of more than 31 characters is cut.
std::string Formatted(const char* format, long value) {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// The text of the name-search window; empty after Esc.
std::string AskUserName() {
  video::OpenCenteredWindow(2, 0, 13, 2, 68, 0, kSearchAttr, kSearchAttr);
  AddWindowShadow();
  Print(0, 0, kSearchAttr, " Find which User Name:");
  std::string name;
  // An edit that was not accepted clears the name, and HandleUserKey takes an empty name as no
  // search.
  if (!EditReplacingField(0, 23, name, 30, '*', video::kCtlUpper, kEditorHelp)) name.clear();
  video::CloseWindow();
  return name;
}

// Runs a string pick over the choices; the chosen one, or null.
const UserChoice* PickChoice(const std::vector<UserChoice>& choices, int left) {
  if (choices.empty()) return nullptr;
  std::vector<const char*> strings;
  std::size_t longest = 0;
  for (const UserChoice& c : choices) {
    strings.push_back(c.shown.c_str());
    longest = std::max(longest, c.shown.size());
  }
  // The null entry ends the array, since PickString is given no count. The other entries point
  // into the strings of `choices`, which must not change while the pick runs.
  strings.push_back(nullptr);
  const int right = 71, top = 3;
  // A negative `left` fits the box to its longest text. With 18 characters it is 71 - 18 - 1 = 52,
  // which leaves columns 53 to 70 between the frame lines.
  if (left < 0) left = right - static_cast<int>(longest) - 1;
  // Three choices give 3 + 3 + 1 = 7, so rows 4 to 6 hold them; a longer list is held at
  // ScreenRows - 2.
  const int bottom = std::min<int>(top + static_cast<int>(choices.size()) + 1, video::ScreenRows - 2);
  const std::int16_t index =
      video::PickString(top, static_cast<std::int16_t>(left), static_cast<std::int16_t>(bottom), right, 0,
                        kPickAttr, kPickAttr, kPickBarAttr, strings.data(), 0, &AddWindowShadow);
  if (index < 0 || static_cast<std::size_t>(index) >= choices.size()) return nullptr;
  // The result points into the caller's vector, which must outlive its use.
  return &choices[static_cast<std::size_t>(index)];
}

// A form over a set of text fields of one record, upper-cased; F10 or the
// last field's Enter keeps them, Esc leaves them as they were.
struct TextSlot {
  // The record's own string, overwritten only when the form is kept.
  std::string* text;
  int row, column;
};
// The form edits plain character buffers, filled from the strings before it runs and copied back
// afterwards, so Esc or a form that cannot be built changes no text. A text longer than `length`
// is cut once the form is kept.
void EditTextList(const TextSlot* slots, std::size_t count, int length) {
  // One byte more than the length, all zero, so copying `length` characters still leaves a
  // terminator. The fields work in these buffers, which therefore have to live until the form has
  // ended.
  std::vector<std::vector<char>> buffers(count, std::vector<char>(static_cast<std::size_t>(length) + 1, '\0'));
  const std::string picture(static_cast<std::size_t>(length), '*');
  if (video::BeginForm(kListAttr, kFieldEditAttr, static_cast<std::int16_t>(count)) != 0) return;
  for (std::size_t i = 0; i < count; ++i) {
    std::strncpy(buffers[i].data(), slots[i].text->c_str(), static_cast<std::size_t>(length));
    // One field that cannot be added gives up the whole form, so the form never runs with fields
    // missing.
    if (video::AddFormField(static_cast<std::uint8_t>(slots[i].row), static_cast<std::uint8_t>(slots[i].column),
                            buffers[i].data(), picture.c_str(), kTrimOnCopy | video::kCtlUpper,
                            static_cast<std::int16_t>(i + 1), video::kLoadReplaceOnType, nullptr,
                            kEditorHelp) != 0) {
      video::FreeForm();
      return;
    }
  }
  video::SetFormKeyHandler(&MapF10ToCtrlEnter, nullptr);
  // A negative result drops everything typed, in fields already left as well.
  if (video::RunForm(1) < 0) return;
  for (std::size_t i = 0; i < count; ++i) {
    std::string text = buffers[i].data();
    support::TrimRight(text);
    *slots[i].text = support::UpperCased(text);
  }
}

// Serves the keywords and the filters, so both must be arrays of kKeywordCount strings.
void EditTenTexts(std::array<std::string, records::kKeywordCount>& texts, const char* title) {
  video::OpenCenteredWindow(1, 5, 0, 11, 54, 0, kListAttr, kListAttr);
  AddWindowShadow();
  video::SetWindowTitle(title, 1, kTitleAttr);
  video::WriteBorderText(" Press F10 to Save, or ESC to abort edit. ", 1, 7, kListFootAttr);
  TextSlot slots[records::kKeywordCount];
  for (std::size_t i = 0; i < records::kKeywordCount; ++i) {
    // Two columns of five: text 7 goes to row 7 % 5 = 2 in the column at 30.
    slots[i] = {&texts[i], static_cast<int>(i % 5), i < 5 ? 1 : 30};
  }
  EditTextList(slots, records::kKeywordCount, 20);
  video::CloseWindow();
}

// The keys of the editor; false for the keys that leave it (and for a pack
// that left no file to edit: `closed` then tells).
bool HandleUserKey(UserSession& s, video::KeyCode key, bool& closed) {
  records::DoorUser& u = s.user;
  // Keys without a character (and the grey keys) carry 0 or 0xE0 there.
  const int low = key & 0xFF;
  const int ch = low == 0xE0 ? 0 : support::ToUpperAscii(static_cast<char>(low));
  // Characters come first and are upper-cased, so l and L are the same key. Only a key without a
  // character gets to the second switch.
  switch (ch) {
    case 0x1B:
    case 'Q':
      // The last chance to write the record, since EditUsers only closes the files after the loop.
      WriteUserRecord(s);
      return false;
    // The names carry no upper-case flag and stay as typed, unlike the macros, keywords and
    // filters.
    case 'L': EditReplacingField(1, kLeftValues, u.login_name, 35, '*', 0, kEditorHelp); return true;
    case 'A': EditReplacingField(2, kLeftValues, u.alias, 35, '*', 0, kEditorHelp); return true;
    case 'P':
      // Echoed masked: the caller's password is not put on the screen.
      EditReplacingField(4, kLeftValues, u.password, 20, '*', video::kCtlPassword, kEditorHelp);
      return true;
    case 'W':
      // On false the kind has already been set to 0, so the note is all that is left to do.
      if (!CyclePasswordKind(u)) ShowNote("A password must be defined first.", 27, kPasswordNoteHelp);
      return true;
    case 'T': PickUserProtocol(s); return true;
    case 'C': PickUserArchiver(s); return true;
    // Flips this one bit and leaves the other options as they are.
    case 'U': u.options ^= records::kUserNumericExtensions; return true;
    case 'E': {
      long value = u.extension_counter;
      // Three digits reach 999, which fits the 16-bit counter.
      if (EditReplacingNumber(8, kRightValues, value, 3, kEditorHelp)) u.extension_counter = static_cast<std::int16_t>(value);
      return true;
    }
    // The field holds the opposite of its label: ShowUserRecord shows 0 as Yes.
    case 'G': u.graphics_off ^= 1; return true;
    // The set bit means skipping, so it shows as No beside "Bundle Msgs FROM You".
    case 'B': u.options ^= records::kUserSkipOwnMessages; return true;
    case 'S': u.extended_info ^= 1; return true;
    case 'N': u.options ^= records::kUserNoNewFiles; return true;
    case 'X': u.expert ^= 1; return true;
    case 'H': u.hotkeys ^= 1; return true;
    case 'D': {
      // The limit is edited in thousands of bytes, so accepting the field drops the remainder:
      // 250500 is offered as 250 and stored as 250000.
      long kilobytes = u.max_packet_bytes / 1000;
      if (EditReplacingNumber(11, kRightValues, kilobytes, 6, kEditorHelp)) {
        // Six digits reach 999999 * 1000 = 999999000, which still fits 32 bits.
        u.max_packet_bytes = static_cast<std::int32_t>(kilobytes * 1000);
      }
      return true;
    }
    case 'M': EditUserMacros(s); return true;
    case 'K': EditUserKeywords(s); return true;
    case 'F': EditUserFilters(s); return true;
    // Key 2 flips index '2' - '1' = 1, the entry shown as Macro #2.
    case '1': case '2': case '3': u.auto_macros[static_cast<std::size_t>(ch - '1')] ^= 1; return true;
    default: break;
  }
  if (ch != 0) return true;  // other characters are ignored
  switch (video::MainKey(key)) {
    // Down the file as down the screen.
    case video::kKeyDown:
    case video::kKeyRight:
      WriteUserRecord(s);
      // Past the last record the read fails and the current record stays, so no check for the end
      // is needed.
      ReadUserRecord(s, s.offset + kRecordSize);
      break;
    case video::kKeyUp:
    case video::kKeyLeft:
      WriteUserRecord(s);
      if (s.offset > 0) ReadUserRecord(s, s.offset - kRecordSize);
      break;
    case video::kKeyHome:
      WriteUserRecord(s);
      ReadUserRecord(s, 0);
      break;
    case video::kKeyEnd:
      WriteUserRecord(s);
      // With five records the last one starts at (5 - 1) * kRecordSize.
      ReadUserRecord(s, (records::CountDoorUsers(s.users) - 1) * kRecordSize);
      break;
    case video::kKeyF1: ShowHelpScreen(); break;
    case kKeyF2:
    case kKeyF3: {
      // Written before the search, because a match replaces the record and a miss reads the
      // current one again from the file; either would lose edits still in memory.
      WriteUserRecord(s);
      const std::string name = AskUserName();
      if (!name.empty()) FindUser(s, name, key == kKeyF2 ? 1 : 2);
      break;
    }
    case kKeyF5: EditUserAreas(s); break;
    // A second F9 takes the mark back. The record leaves the file only through the purge.
    case kKeyF9: u.deletion_mark = u.deletion_mark ? 0 : 1; break;
    case kKeyF10: {
      // The purge works from the file, not from s.user, so a mark just set with F9 has to be
      // written first.
      WriteUserRecord(s);
      OpenWaitWindow("PURGE all users marked as DELETED? ");
      const video::KeyCode answer = video::GetKey();
      video::CloseWindow();
      // Only the main keyboard's Y: a key with no character never purges.
      if ((answer & 0xFF) == 'Y' || (answer & 0xFF) == 'y') {
        // On 0 there is no record to go on with and the loop must end. A failed rebuild whose old
        // file opens again returns 1, and the editing continues.
        if (PackUserFile(s) == 0) {
          closed = true;
          return false;
        }
      }
      break;
    }
    default: break;
  }
  return true;
}

}  // namespace

// Used at the start and again after a pack. On 0 the file is not open and a note has been shown,
// so the caller can simply return.
int OpenUserFile(UserSession& session) {
  session.users = records::OpenDoorUserFile(records::kUserFileName);
  if (!session.users.IsOpen()) {
    ShowNote(kUserFileMissingNote, kNoteAttribute, kUserFileNoteHelp);
    return 0;
  }
  if (records::CountDoorUsers(session.users) == 0) {
    // Nothing to show, and the editor never adds a record.
    session.users.Close();
    ShowNote("QVMAIL.USR holds no user records.", kNoteAttribute, kUserFileNoteHelp);
    return 0;
  }
  return 1;
}

int PackUserFile(UserSession& session) {
  OpenWaitWindow("Please wait");
  // PackMarkedUsers gets no session and rebuilds the file by itself, so the session's handle is
  // given up first.
  session.users.Close();
  const std::int64_t kept = PackMarkedUsers();
  video::CloseWindow();
  // A failed rebuild gives -1, so only exactly 0 means that no record was left.
  if (kept == 0) {
    // The rebuilt file is empty; one that stays holds no caller.
    static_cast<void>(dosfs::RemoveFile(records::kUserFileName));
    return 0;
  }
  // After a failed rebuild the old file is back in place: go on with it.
  if (OpenUserFile(session) == 0) return 0;
  // Old offsets no longer hold: once the second record is dropped, the third stands in its place.
  // The session therefore starts over at offset 0.
  if (!ReadUserRecord(session, 0)) return 0;
  return 1;
}

// The rows and columns must follow kLabels. EditUsers calls this before it waits for each key, so
// a key handler need not redraw the value it changed.
void ShowUserRecord(const UserSession& s) {
  const records::DoorUser& u = s.user;
  // For a record without the mark this prints 19 blanks, the length of the mark text, and so wipes
  // the mark of the record shown before.
  video::PrintPaddedAt(0, 1, u.deletion_mark ? kDeletedMarkAttr : kEditorAttr,
                       u.deletion_mark ? "Marked for Deletion" : "", 19);
  Print(0, 43, kNumberLabelAttr, "Quorvane User Number: ");
  PrintPadded(0, 66, Formatted("%ld", static_cast<long>(UserRecordNumber(s))), 5);
  PrintPadded(1, kLeftValues, u.login_name, 35);
  PrintPadded(2, kLeftValues, u.alias, 35);
  PrintPadded(3, kLeftValues, FormatLastUsage(u.last_session), 20);
  // Eight stars for any password, so its length does not show either.
  PrintPadded(4, kLeftValues, u.password.empty() ? "" : "********", 20);
  // The mask keeps the index inside the four texts whatever the byte holds.
  PrintPadded(5, kLeftValues, kPasswordKinds[u.password_kind & 3], 18);
  PrintPadded(7, kLeftValues, u.protocol_name, 14);
  PrintPadded(8, kLeftValues, support::YesNo(u.options & records::kUserNumericExtensions), 3);
  PrintPadded(9, kLeftValues, support::YesNo(u.graphics_off == 0), 3);
  PrintPadded(10, kLeftValues, support::YesNo(!(u.options & records::kUserSkipOwnMessages)), 3);
  PrintPadded(11, kLeftValues, support::YesNo(u.extended_info != 0), 3);
  PrintPadded(12, kLeftValues, support::YesNo(!(u.options & records::kUserNoNewFiles)), 3);
  PrintPadded(7, kRightValues, u.archiver_name, 3);
  // The precision pads with zeros, so 7 shows as 007.
  PrintPadded(8, kRightValues, Formatted("%.3ld", u.extension_counter), 3);
  PrintPadded(9, kRightValues, support::YesNo(u.expert != 0), 3);
  PrintPadded(10, kRightValues, support::YesNo(u.hotkeys != 0), 3);
  PrintPadded(11, kRightValues,
              u.max_packet_bytes == 0 ? "No       " : Formatted("%ld K", u.max_packet_bytes / 1000L), 9);
  for (std::size_t i = 0; i < records::kMacroCount; ++i) {
    PrintPadded(14 + static_cast<int>(i), kRightValues, support::YesNo(u.auto_macros[i] != 0), 3);
  }
}

// The search starts at the top of the file, not at the current record, so the same text finds the
// same record again while the file is unchanged.
bool FindUser(UserSession& s, const std::string& text, int which) {
  records::DoorUser found;
  const std::int64_t offset = FindUserOffset(s.users, text, which, found);
  if (offset < 0) {
    ShowNote("User Not Found", 27, kNotFoundHelp);
    ReadUserRecord(s, s.offset);
    return false;
  }
  // FindUserOffset hands over the record as it was read, without the correction that
  // ReadUserRecord makes, so it is made here.
  records::NormalizePasswordKind(found);
  // Record and offset move together; with the old offset kept, the next write would put this user
  // over another one.
  s.user = std::move(found);
  s.offset = offset;
  return true;
}

void PickUserProtocol(UserSession& s) {
  const std::vector<UserChoice> choices = UserProtocolChoices(s.state.config);
  // The hotkey and the name are set as a pair. Without a choice both stay as they were.
  if (const UserChoice* c = PickChoice(choices, -1)) {
    s.user.protocol_hotkey = c->hotkey;
    s.user.protocol_name = c->stored;
  }
}

void PickUserArchiver(UserSession& s) {
  const std::vector<UserChoice> choices = UserArchiverChoices(s.state.config);
  // A left edge of 65 leaves columns 66 to 70 for the archiver names.
  if (const UserChoice* c = PickChoice(choices, 65)) {
    s.user.archiver_hotkey = c->hotkey;
    s.user.archiver_name = c->stored;
  }
}

void EditUserKeywords(UserSession& s) { EditTenTexts(s.user.keywords, " Keywords "); }
void EditUserFilters(UserSession& s) { EditTenTexts(s.user.filters, " Filters "); }

// The frame on rows 0 and 4 leaves three rows, one for each macro, and 76 characters take columns
// 1 to 76 of the 78 inside.
void EditUserMacros(UserSession& s) {
  video::OpenCenteredWindow(3, 0, 0, 4, 79, 0, kListAttr, kListAttr);
  AddWindowShadow();
  video::SetWindowTitle(" Macros ", 1, kTitleAttr);
  video::WriteBorderText(" Press F10 to Save, or ESC to abort edit. ", 1, 20, kListFootAttr);
  TextSlot slots[records::kMacroCount];
  for (std::size_t i = 0; i < records::kMacroCount; ++i) slots[i] = {&s.user.macros[i], static_cast<int>(i), 1};
  EditTextList(slots, records::kMacroCount, 76);
  video::CloseWindow();
}

void EditUsers(SetupState& state) {
  UserSession s(state);
  if (OpenUserFile(s) == 0) return;
  s.area_file = OpenMaxAreaFile(state);
  // The area editor behind F5 reads this file. Without it the editor does not start, and the user
  // file opened just before is closed again.
  if (!s.area_file.IsOpen()) {
    s.users.Close();
    return;
  }
  DrawEditorScreen();
  // OpenUserFile has already turned away a file without records, so there is a first record to
  // read.
  ReadUserRecord(s, 0);
  video::PushHelp(kEditorHelp);
  bool closed = false;
  do {
    ShowUserRecord(s);
  } while (HandleUserKey(s, video::GetKey(), closed));
  s.users.Close();
  s.area_file.Close();
  video::PopHelp();
  video::CloseWindow();
}

void AddUserEditorHelp(HelpCategoryList& out) {
  out.insert(out.end(), {kUserFileNoteHelp, kNotFoundHelp, kPasswordNoteHelp, kEditorHelp});
}

}  // namespace setup
