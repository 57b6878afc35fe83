// The protocol editor, the external protocol form, the hotkey warning and
// the choice of the default protocol.
#include "setup/screens/protocol_screen.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/support/text_helpers.h"
#include "setup/kit/screen_kit.h"
#include "setup/kit/screen_routines.h"
#include "setup/screens/screen_help.h"
#include "video/backend.h"
#include "video/form.h"
#include "video/help_categories.h"
#include "video/keys.h"
#include "video/window_output.h"
#include "video/windows.h"

namespace setup {
namespace {

// Inside the frame, internal protocols take rows 1 to 8, external ones rows 9 to 18, the default
// choice row 19 and the key line row 20. Moving one block means moving the ones below it.
constexpr int kWidth = 73, kHeight = 23;
constexpr std::uint8_t kAttr = 3, kBorderAttr = 9;
constexpr std::uint8_t kLetterAttr = 14;
constexpr std::uint8_t kDefaultMarkAttr = 13;
constexpr int kDescriptionColumn = 13, kActiveColumn = 46, kHotkeyColumn = 61;
constexpr int kFirstExternalRow = 9;
constexpr int kDefaultRow = 19;
constexpr std::size_t kShownDescription = 24;
constexpr std::int16_t kEditorHelp = 409;
constexpr std::int16_t kHotkeyInUseHelp = 400, kNotActiveHelp = 401, kDefaultHelp = 402, kInternalHotkeyHelp = 408;
// The external protocol form's fields: hotkey, description, send and
// receive command, batch.
constexpr std::int16_t kExternalFieldHelp[] = {403, 404, 405, 406, 407};
constexpr video::KeyCode kF5 = 0x3F00;
constexpr video::KeyCode kF10 = 0x4400;

// Ties the letter on the screen to the protocol's place in the record: `slot` indexes
// internal_hotkeys and `bit` masks internal_protocols.
struct InternalRow {
  char letter;
  const char* text;
  std::size_t slot;
  std::uint16_t bit;
};
// The array index gives letter and row: index 1 is letter B on row 2. Slots and bits follow
// neither that order nor each other: B uses slot 7 with bit 0x80, while slot 1 has bit 0x04 and
// slot 2 has 0x02. Take both from the same entry, and don't compute one from the other.
constexpr std::array<InternalRow, records::kInternalProtocolCount> kInternalRows{{
    {'A', ") Internal Zmodem/32", 0, 0x01},
    {'B', ") Internal ZedZap 8-k byte blocks", 7, 0x80},
    {'C', ") Internal Ymodem-G", 1, 0x04},
    {'D', ") Internal Ymodem 128 byte blocks", 2, 0x02},
    {'E', ") Internal Ymodem 1-k byte blocks", 3, 0x08},
    {'F', ") Internal Xmodem 1-k byte blocks", 4, 0x10},
    {'G', ") Internal Xmodem CRC", 5, 0x40},
    {'H', ") Internal Xmodem Checksum", 6, 0x20},
}};

void Print(int row, int column, std::uint8_t attr, const std::string& text) {
  video::PrintAt(static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(column), attr, text.c_str());
}

// A hotkey of 0 means none and becomes one blank, so printing it also wipes a letter shown there
// before.
std::string HotkeyText(char hotkey) { return std::string(1, hotkey ? hotkey : ' '); }

// Only the low byte holds a character. Function keys such as F5 (0x3F00) have 0 there, so they
// match no menu letter.
char UpperLetter(video::KeyCode key) {
  const char c = static_cast<char>(key & 0xFF);
  return support::ToUpperAscii(c);
}

// A protocol that is switched off shows a blank hotkey, whatever its slot holds.
void ShowInternalRow(const records::DoorConfig& config, int row, const InternalRow& p) {
  const bool on = (config.internal_protocols & p.bit) != 0;
  Print(row, kActiveColumn, kValueAttr, support::YesNo(on));
  Print(row, kHotkeyColumn, kValueAttr, HotkeyText(on ? config.internal_hotkeys[p.slot] : 0));
}

// Draws the parts that EditProtocols does not repeat in its loop. Internal rows are painted here
// once, and afterwards ToggleInternalProtocol updates the one row it changes.
void DrawFrame(const records::DoorConfig& config) {
  OpenScreenWindow(kWidth, kHeight, kBorderAttr, kAttr, " Transfer Protocol Editor ");
  Print(0, 44, kHeadAttr, "Active         Hotkey");
  for (std::size_t i = 0; i < kInternalRows.size(); ++i) {
    const int row = static_cast<int>(i) + 1;
    video::PutCharAt(static_cast<std::uint8_t>(row), 1, kLetterAttr, static_cast<std::uint8_t>(kInternalRows[i].letter));
    Print(row, 2, kAttr, kInternalRows[i].text);
    ShowInternalRow(config, row, kInternalRows[i]);
  }
}

// External rows; entries that are not complete are cleared in the record.
void ShowExternalRows(records::DoorConfig& config) {
  for (std::size_t i = 0; i < records::kProtocolCount; ++i) {
    const int row = kFirstExternalRow + static_cast<int>(i);
    records::ProtocolEntry& entry = config.protocols[i];
    video::PutCharAt(static_cast<std::uint8_t>(row), 1, kLetterAttr, static_cast<std::uint8_t>('I' + i));
    Print(row, 2, kAttr, ") External");
    // An entry is active only with both a hotkey and a description. A long description is cut to
    // 24 characters in the record too, not just on the screen.
    if (entry.hotkey != 0 && !entry.description.empty()) {
      if (entry.description.size() > kShownDescription) entry.description.resize(kShownDescription);
      Print(row, kDescriptionColumn, kValueAttr, support::Padded(entry.description, kShownDescription));
      Print(row, kActiveColumn, kValueAttr, support::YesNo(true));
      Print(row, kHotkeyColumn, kValueAttr, HotkeyText(entry.hotkey));
    } else {
      // The whole entry goes, commands included. An entry that EditExternalProtocol stored without
      // a hotkey or description is therefore emptied on the next pass of the editor's loop.
      entry = records::ProtocolEntry{};
      Print(row, kDescriptionColumn, kValueAttr, support::Padded("Protocol #" + std::to_string(i + 1), kShownDescription));
      Print(row, kActiveColumn, kValueAttr, support::YesNo(false));
      Print(row, kHotkeyColumn, kValueAttr, " ");
    }
  }
}

// What the letters do, under the list.
void ShowKeyLine() {
  constexpr int kKeyRow = kDefaultRow + 1;
  struct KeyText {
    int column;
    const char* key;
    const char* text;
  };
  // The explanation starts right behind its key, so only the key's column is given: "ESC" at 47
  // puts its text at column 50.
  constexpr KeyText kKeys[] = {
      {1, "A-H", ") Switch on/off"}, {21, "I-R", ") Edit"}, {33, "S", ") Default"}, {47, "ESC", ") Quit"}};
  for (const KeyText& k : kKeys) {
    Print(kKeyRow, k.column, kLetterAttr, k.key);
    Print(kKeyRow, k.column + static_cast<int>(std::strlen(k.key)), kAttr, k.text);
  }
}

// Column 3 is the blank after the ")" of a row, so clearing it on rows 1 to 18 damages no text.
// This has to run after ShowExternalRows, whose ") External" writes a blank over the mark.
void ShowDefaultMarker(const records::DoorConfig& config) {
  for (int row = 1; row < kDefaultRow; ++row) Print(row, 3, kAttr, " ");
  const int row = DefaultProtocolRow(config);
  if (row > 0) Print(row, 3, kDefaultMarkAttr, "*");
}

// A small centred window with centred lines until a key is pressed.
void ShowMessageWindow(int width, int height, std::uint8_t attr, const char* title,
                       std::initializer_list<const char*> lines, std::int16_t help) {
  OpenCentredWindow(width, height, attr, attr);
  video::SetWindowTitle(title, 1, attr);
  int row = 1;
  for (const char* line : lines) video::PrintCenteredRow(static_cast<std::uint8_t>(row++), attr, line);
  // The help category holds just for the wait; popping it brings back the one of the screen below.
  video::PushHelp(help);
  video::GetKey();
  video::PopHelp();
  video::CloseWindow();
}

// The fields of the external protocol form while it runs.
struct ExternalForm {
  char hotkey[2] = {};
  char description[25] = {};
  char send[54] = {};
  char receive[54] = {};
  char batch[2] = {};
};
// The key handler takes no arguments, so this tells it whether the form is running. It points to a
// local of EditExternalProtocol and is set only around RunForm.
ExternalForm* open_external_form = nullptr;

// Zero-fills the field and copies at most size - 1 characters, so the text stays terminated: a
// command of 60 characters in the 54-byte field keeps its first 53.
void CopyInto(char* field, std::size_t size, const std::string& text) {
  std::memset(field, 0, size);
  std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

// These ids link the fields added in EditExternalProtocol to the ones F5 empties in
// FilterExternalProtocolKeys.
enum FieldId : std::int16_t { kHotkeyField = 1, kDescriptionField, kSendField, kReceiveField, kBatchField };

}  // namespace

// The default is stored as a hotkey, so its row has to be searched for. External entries come
// first: if external #3 and an internal protocol both have 'Z', the result is row 9 + 2 = 11.
int DefaultProtocolRow(const records::DoorConfig& config) {
  const char hotkey = config.default_protocol_hotkey;
  if (hotkey == 0) return 0;
  for (std::size_t i = 0; i < records::kProtocolCount; ++i) {
    if (config.protocols[i].hotkey == hotkey) return kFirstExternalRow + static_cast<int>(i);
  }
  for (std::size_t i = 0; i < kInternalRows.size(); ++i) {
    if (config.internal_hotkeys[kInternalRows[i].slot] == hotkey) return static_cast<int>(i) + 1;
  }
  return 0;
}

// 0 marks a protocol without a hotkey. Without the early return, all unused slots would count as
// sharing one.
int CountProtocolHotkey(const records::DoorConfig& config, char c) {
  if (c == 0) return 0;
  int count = 0;
  for (char hotkey : config.internal_hotkeys) count += hotkey == c ? 1 : 0;
  for (const records::ProtocolEntry& entry : config.protocols) count += entry.hotkey == c ? 1 : 0;
  return count;
}

// The count includes the protocol just edited, so 1 means the hotkey is unique and 2 is the first
// real clash. This only warns; the hotkey stays as entered.
void CheckProtocolHotkey(const records::DoorConfig& config, char c) {
  if (CountProtocolHotkey(config, c) < 2) return;
  ShowMessageWindow(51, 6, kWarningAttr, " Warning! ",
                    {"The protocol hotkey you have selected", " is already in use by another protocol."},
                    kHotkeyInUseHelp);
}

// `bit`, `slot` and `row` must belong to the same entry of kInternalRows, because nothing here
// checks them against each other.
void ToggleInternalProtocol(records::DoorConfig& config, std::uint16_t bit, std::size_t slot, int row) {
  config.internal_protocols ^= bit;
  char& hotkey = config.internal_hotkeys[slot];
  if (config.internal_protocols & bit) {
    // Switching a protocol on cannot be taken back here: it needs a hotkey.
    std::string text;
    // An empty or blank answer asks again, which keeps the rule that a protocol switched on here
    // has a hotkey.
    while (text.empty() || text[0] == ' ') {
      text.clear();
      EditPictureField(row, kHotkeyColumn, text, "!U!F", nullptr, kInternalHotkeyHelp);
    }
    hotkey = text[0];
  } else {
    hotkey = 0;
  }
  // The row is repainted before the check, so it already shows the new state when a warning opens.
  // After switching off, the hotkey is 0 and the check returns at once.
  Print(row, kHotkeyColumn, kValueAttr, HotkeyText(hotkey));
  Print(row, kActiveColumn, kValueAttr, support::YesNo((config.internal_protocols & bit) != 0));
  CheckProtocolHotkey(config, hotkey);
}

std::uint16_t FilterExternalProtocolKeys() {
  const video::KeyCode key = video::GetKey();
  // F10 reaches the form as Ctrl-Enter, from whichever field the cursor is in.
  if (key == kF10) return video::kKeyCtrlEnter;
  if (key != kF5 || open_external_form == nullptr) return key;
  // Only the form is emptied: the entry changes when the form is stored.
  for (std::int16_t id : {kHotkeyField, kDescriptionField, kSendField, kReceiveField}) {
    video::SetFormFieldText(id, "");
  }
  video::SetFormFieldText(kBatchField, "N");
  // The form receives Down now and finds Up queued as its next key, so the F5 itself never reaches
  // it.
  video::StuffKey(video::kKeyUp);
  return video::kKeyDown;
}

// Works on copies in `form` and writes the entry only after the form was accepted. `index` must be
// below kProtocolCount.
void EditExternalProtocol(records::DoorConfig& config, std::size_t index) {
  records::ProtocolEntry& entry = config.protocols[index];
  const std::string title = " External Protocol #" + std::to_string(index + 1) + " ";
  OpenScreenWindow(73, 13, 11, kAttr, title.c_str());
  const char* labels[] = {"Protocol Hotkey:", "Protocol Descr.:", "Send Command   :", "Receive Command:",
                          "Batch Protocol?:"};
  for (int i = 0; i < 5; ++i) Print(i + 1, 1, 7, labels[i]);
  Print(7, 0, kRuleAttr, support::Repeated('\xC4', 71));
  video::PrintCenteredRow(7, kHeadAttr, " In Command Lines ");
  video::PrintCenteredRow(8, 10, "%P=Port, %B=User's BPS Rate, %F=FileName, %U=Upload Path");
  video::PrintCenteredRow(10, 12, "ESC Aborts Edit, F5 Erases, F10 Saves Definition");

  ExternalForm form;
  // HotkeyText turns 0 into a blank; the field starts empty instead, so that no blank stands in it
  // as if it were typed.
  CopyInto(form.hotkey, sizeof form.hotkey, HotkeyText(entry.hotkey) == " " ? "" : HotkeyText(entry.hotkey));
  CopyInto(form.description, sizeof form.description, entry.description);
  CopyInto(form.send, sizeof form.send, entry.send_command);
  CopyInto(form.receive, sizeof form.receive, entry.receive_command);
  CopyInto(form.batch, sizeof form.batch, entry.IsBatch() ? "Y" : "N");
  const std::string description_picture = support::Repeated('?', 24);
  const std::string command_picture = support::Repeated('?', 53);
  // The trim flag goes into the high byte of the field's flags argument.
  constexpr std::uint16_t kTrim = static_cast<std::uint16_t>(video::kFieldTrimOnCopy) << 8;
  video::BeginForm(kValueAttr, kActiveFieldAttr, 5);
  video::AddFormField(1, 18, form.hotkey, "!U!F", kTrim, kHotkeyField, video::kLoadText, nullptr,
                      kExternalFieldHelp[0]);
  video::AddFormField(2, 18, form.description, description_picture.c_str(), kTrim, kDescriptionField,
                      video::kLoadText, nullptr, kExternalFieldHelp[1]);
  video::AddFormField(3, 18, form.send, command_picture.c_str(), kTrim, kSendField, video::kLoadText, nullptr,
                      kExternalFieldHelp[2]);
  video::AddFormField(4, 18, form.receive, command_picture.c_str(), kTrim, kReceiveField, video::kLoadText, nullptr,
                      kExternalFieldHelp[3]);
  video::AddFormField(5, 18, form.batch, "!U!Y", kTrim, kBatchField, video::kLoadText, nullptr, kExternalFieldHelp[4]);
  video::SetFormKeyHandler(FilterExternalProtocolKeys, nullptr);
  open_external_form = &form;
  // A negative result means the form was left without accepting. The pointer is cleared straight
  // after, before `form` goes out of scope.
  const bool accepted = video::RunForm(0) >= 0;
  open_external_form = nullptr;
  video::FreeForm();
  video::CloseWindow();
  if (!accepted) return;
  entry.hotkey = form.hotkey[0] == ' ' ? 0 : form.hotkey[0];
  entry.description = form.description;
  entry.send_command = form.send;
  entry.receive_command = form.receive;
  entry.flags = support::ToUpperAscii(form.batch[0]) == 'Y' ? records::kProtocolBatch : 0;
  // Without any command the protocol cannot do a transfer, so its hotkey is dropped. That makes
  // the entry inactive, and ShowExternalRows then clears it.
  if (entry.send_command.empty() && entry.receive_command.empty()) entry.hotkey = 0;
  CheckProtocolHotkey(config, entry.hotkey);
}

void PickDefaultProtocol(records::DoorConfig& config) {
  constexpr std::uint8_t kPickAttr = 49;
  // Centres eight rows: on a 25-row screen top is 8 and the window covers rows 8 to 15.
  const int top = (video::ScreenRows - 8) / 2;
  video::OpenWindow(static_cast<std::int16_t>(top), 53, static_cast<std::int16_t>(top + 7), 78, 0, kPickAttr, kPickAttr);
  video::SetWindowTitle(" Change Default ", 1, kPickAttr);
  const char* lines[] = {"Please type the letter", "of the protocol that", "you wish to make the", "default.  (A - R)"};
  for (int i = 0; i < 4; ++i) video::PrintCenteredRow(static_cast<std::uint8_t>(i + 1), kPickAttr, lines[i]);
  video::PushHelp(kDefaultHelp);
  for (;;) {
    const video::KeyCode key = video::GetKey();
    if (key == video::kKeyEsc) break;
    const char letter = UpperLetter(key);
    // `known` separates keys outside A to R, which are ignored, from valid letters whose protocol
    // is inactive. Those leave `chosen` at 0 and get the error window, after which the loop asks
    // again.
    char chosen = 0;
    bool known = false;
    if (letter >= 'A' && letter <= 'H') {
      const InternalRow& row = kInternalRows[static_cast<std::size_t>(letter - 'A')];
      known = true;
      if (config.internal_protocols & row.bit) chosen = config.internal_hotkeys[row.slot];
    } else if (letter >= 'I' && letter <= 'R') {
      known = true;
      // The hotkey alone decides here, because ShowExternalRows has already cleared incomplete
      // entries before the editor reads the S key.
      chosen = config.protocols[static_cast<std::size_t>(letter - 'I')].hotkey;
    }
    if (!known) continue;
    if (chosen != 0) {
      config.default_protocol_hotkey = chosen;
      break;
    }
    ShowMessageWindow(49, 5, kWarningAttr, " Error! ", {"The protocol you selected is not ACTIVE."}, kNotActiveHelp);
  }
  video::PopHelp();
  video::CloseWindow();
}

void EditProtocols(SetupState& state) {
  records::DoorConfig& config = state.config;
  DrawFrame(config);
  video::PushHelp(kEditorHelp);
  for (;;) {
    // External rows and the default mark are redrawn on every pass, since any of the three actions
    // can change them.
    ShowExternalRows(config);
    video::PutCharAt(kDefaultRow, 1, kLetterAttr, 'S');
    Print(kDefaultRow, 2, kAttr, ")");
    Print(kDefaultRow, 4, 10, "Change Default Protocol  (*)");
    // Repaints the star inside "(*)" in the mark's colour: the text starts at column 4 and the
    // star is its character 26, hence column 30.
    Print(kDefaultRow, 30, kDefaultMarkAttr, "*");
    ShowKeyLine();
    ShowDefaultMarker(config);
    const video::KeyCode key = video::GetKey();
    if (key == video::kKeyEsc) break;
    const char letter = UpperLetter(key);
    if (letter >= 'A' && letter <= 'H') {
      const std::size_t i = static_cast<std::size_t>(letter - 'A');
      ToggleInternalProtocol(config, kInternalRows[i].bit, kInternalRows[i].slot, static_cast<int>(i) + 1);
    } else if (letter >= 'I' && letter <= 'R') {
      EditExternalProtocol(config, static_cast<std::size_t>(letter - 'I'));
    } else if (letter == 'S') {
      PickDefaultProtocol(config);
    }
  }
  video::PopHelp();
  video::CloseWindow();
}

void AddProtocolHelp(HelpCategoryList& out) {
  out.insert(out.end(), {kHotkeyInUseHelp, kNotActiveHelp, kDefaultHelp, kInternalHotkeyHelp, kEditorHelp});
  out.insert(out.end(), std::begin(kExternalFieldHelp), std::end(kExternalFieldHelp));
}

}  // namespace setup
