// Console output, colours, the key reader and the line editor.
#include "door/console/caller_console.h"

#include <cstdio>

#include "common/support/text_helpers.h"
#include "door/comm/comm_ops.h"
#include "door/comm/door_threads.h"  // kScanEnd, kScanDelete
#include "door/comm/edition.h"
#include "door/console/local_screen.h"
#include "door/state/program_exit.h"
#include "door/state/session_state.h"
#include "platform/charset/caller_charset.h"
#include "platform/os2/clock.h"

namespace door {

namespace {

// ANSI colour digits by PC colour number.
constexpr char kAnsiColorDigits[] = "04261537";
// The bytes that open an AVATAR colour change; ColorSequence adds the attribute byte after them.
constexpr std::uint8_t kAvatarColor[] = {0x16, 0x01};
constexpr int kBackspace = 8;
constexpr int kDelete = 127;
constexpr int kCarriageReturn = 13;

// While this is null, NextKey drops extended keys without running anything.
SysopKeyHandler sysop_key_handler = nullptr;

// The null test covers output before the comm table is filled. PrintLine also calls writeLine on
// the strength of it, so a table must set both entries.
bool CallerOnLine() { return Session().remote && Comm().writeString != nullptr; }

std::string InCallerCharset(std::string_view text) {
  return charset::EncodeCallerText(text, Session().caller_charset.load());
}

void SendToCaller(std::string_view text) {
  if (!CallerOnLine() || text.empty()) return;
  Comm().writeString(InCallerCharset(text).c_str());
}

}  // namespace

// Recursive because routines that hold it call others that take it again: ClearScreen holds it
// around SendToCaller and the local clear, and the worker hooks hold it across SetColor and
// PrintLine.
std::recursive_mutex& ConsoleLock() {
  static std::recursive_mutex lock;
  return lock;
}

// The edition's exit test (OS/2) or polled supervision (DOS).
static void Supervise(ConsoleStep step) {
  // Ending the program is left to the main thread, and the exit routines may print without setting
  // off a second end from inside the first.
  if (!OnMainThread() || ExitRoutinesRunning()) return;
  SuperviseConsole(step);
}

void ExitTest() { Supervise(ConsoleStep::kTest); }

void PrintLine(std::string_view text) {
  Supervise(ConsoleStep::kLine);
  {
    std::lock_guard<std::recursive_mutex> lock(ConsoleLock());
    if (CallerOnLine()) {
      // An unchanged length is taken to mean that no character grew in the caller's charset. A
      // one-byte character that becomes two makes the sizes differ, and the line then goes out
      // uncut through writeString with its own CR LF.
      const std::string sent = InCallerCharset(text);
      // writeLine cuts a long line, which could split a character's UTF-8 form.
      if (sent.size() == text.size()) {
        Comm().writeLine(sent.c_str());
      } else {
        Comm().writeString((sent + "\r\n").c_str());
      }
    }
    Local().Write(std::string(text) + "\r\n");
  }
  Session().last_activity.store(os2::NowSeconds());
}

void PrintText(std::string_view text) {
  Supervise(ConsoleStep::kText);
  std::lock_guard<std::recursive_mutex> lock(ConsoleLock());
  SendToCaller(text);
  Local().Write(text);
}

void PrintCentered(std::string_view text) {
  // A text of 20 characters gets 40 - 10 = 30 blanks; one of 80 or more gets none and starts at
  // the left edge.
  const int blanks = 40 - static_cast<int>(text.size() / 2);
  if (blanks > 0) PrintText(std::string(static_cast<std::size_t>(blanks), ' '));
  PrintLine(text);
}

namespace {

// The parts stay at their bit positions, so or-ing them gives an attribute again: 0x1E splits into
// 6, 8 and 0x10.
struct ColorParts {
  int foreground;
  int bright;
  int background;
};

// The blink bit goes, and attribute 0 (black on black) means the default 7.
ColorParts SplitAttribute(int attribute) {
  ColorParts parts{attribute & 7, attribute & 8, attribute & 0x70};
  if (parts.foreground == 0 && parts.bright == 0 && parts.background == 0) parts.foreground = 7;
  return parts;
}

}  // namespace

std::string ColorSequence(int attribute, int graphics_kind) {
  const auto [foreground, bright, background] = SplitAttribute(attribute);
  if (graphics_kind == kGraphicsAnsi) {
    // Positions 2 and 5 are patched in place. For 0x1E, bright puts '1' at 2 and foreground 6 puts
    // '3' at 5; background 1 adds ";44", which gives "\033[1;33;44m".
    std::string out = "\033[0;37";
    out[2] = bright ? '1' : '0';
    out[5] = kAnsiColorDigits[foreground];
    if (background != 0) {
      out += ";40";
      out.back() = kAnsiColorDigits[background >> 4];
    }
    return out + "m";
  }
  if (graphics_kind == kGraphicsAvatar) {
    std::string out(reinterpret_cast<const char*>(kAvatarColor), sizeof kAvatarColor);
    return out + static_cast<char>(bright | background | foreground);
  }
  return "";
}

int LocalAttribute(int attribute, bool mono) {
  const auto [foreground, bright, background] = SplitAttribute(attribute);
  if (mono) return bright ? 15 : 7;
  return bright | background | foreground;
}

void SetColor(int attribute) {
  Supervise(ConsoleStep::kColor);
  std::lock_guard<std::recursive_mutex> lock(ConsoleLock());
  SendToCaller(ColorSequence(attribute, Session().graphics_kind));
  Local().SetAttribute(LocalAttribute(attribute, Session().mono));
}

void ClearScreen() {
  // Set before the clear, because many terminals fill the emptied screen with the current
  // background colour.
  SetColor(7);
  std::lock_guard<std::recursive_mutex> lock(ConsoleLock());
  // Terminals of the xterm family clear without homing the cursor.
  SendToCaller(Session().graphics_kind == kGraphicsAnsi ? "\033[2J\033[H" : "\f");
  Local().ClearWindow();
}

// Makes no exit test, so it cannot end the program on the thread that calls it. The attribute
// stays set on the local screen afterwards.
void ShowLocal(int attribute, std::string_view text) {
  std::lock_guard<std::recursive_mutex> lock(ConsoleLock());
  Local().SetAttribute(LocalAttribute(attribute, Session().mono));
  Local().Write(text);
}

void SetMainThreadSysopKeyHandler(SysopKeyHandler handler) { sysop_key_handler = handler; }

namespace {

constexpr int kEscape = 27;

// The line editor's cursor keys. At the local keyboard they are the grey
// End and Delete (Left, Right and Home stay the sysop's keys); from the
// caller they come as the terminal's cursor sequences.
enum class EditKey { kNone, kDelete, kLeft, kRight, kHome, kEnd };

struct ScanEdit {
  int scan;
  EditKey edit;
};
constexpr ScanEdit kScanEdits[] = {{kScanEnd, EditKey::kEnd}, {kScanDelete, EditKey::kDelete}};

// What follows ESC [ or ESC O: the bytes before the final one, then the final byte. ESC [ 3 ~ has
// the parameters "3" and the final byte '~'.
struct SequenceEdit {
  std::string_view parameters;
  char final_byte;
  EditKey edit;
};
// Home and End have several rows because terminals differ in what they send for them; the first
// matching row counts.
constexpr SequenceEdit kSequenceEdits[] = {
    {"3", '~', EditKey::kDelete}, {"", 'D', EditKey::kLeft}, {"", 'C', EditKey::kRight},
    {"", 'H', EditKey::kHome},    {"1", '~', EditKey::kHome}, {"7", '~', EditKey::kHome},
    {"", 'F', EditKey::kEnd},     {"4", '~', EditKey::kEnd},  {"8", '~', EditKey::kEnd},
};

EditKey EditOfScan(int scan) {
  for (const ScanEdit& row : kScanEdits) {
    if (row.scan == scan) return row.edit;
  }
  return EditKey::kNone;
}

// The next key; with `editing`, an extended key of the editor is returned
// (as its scan code << 8) instead of being run as a sysop key.
int NextKey(bool editing) {
  for (;;) {
    const int key = ReadConsoleKey();  // the edition's key source
    // A character sits in the low byte; an extended key has 0 there and its scan code above.
    // Editing keys go back unshifted, so callers know them by a value over 0xFF.
    if ((key & 0xFF) != 0) return key & 0xFF;
    const int scan = (key >> 8) & 0xFF;
    if (editing && EditOfScan(scan) != EditKey::kNone) return key;
    if (sysop_key_handler != nullptr) sysop_key_handler(scan);
  }
}

struct LineKey {
  int character = 0;  // 0 for an editing key or nothing
  EditKey edit = EditKey::kNone;
};

LineKey LineKeyOf(int key) {
  if (key > 0xFF) return {0, EditOfScan(key >> 8)};
  // The mask undoes sign extension: where char is signed, 0x82 would come back as -126 instead of
  // 130.
  return {support::ToUpperAscii(static_cast<char>(key)) & 0xFF, EditKey::kNone};
}

// A key for the line editor: a character, or an editing key from either
// side. A cursor sequence the editor does not know gives nothing; so does
// an ESC that starts no sequence (the key after it counts as typed).
LineKey NextLineKey() {
  int key = NextKey(true);
  if (key != kEscape) return LineKeyOf(key);
  key = NextKey(true);
  // A lone ESC therefore shows no effect until another key arrives. Two ESCs in a row are both
  // used up and give nothing.
  if (key != '[' && key != 'O') return key == kEscape ? LineKey{} : LineKeyOf(key);
  std::string parameters;
  for (;;) {
    key = NextKey(true);
    // An editing key from the local keyboard breaks off the caller's unfinished sequence and is
    // handled in its place.
    if (key > 0xFF) return LineKeyOf(key);
    // Bytes from 0x40 to 0x7E end a sequence. ESC [ 1 ; 5 C collects "1;5" and stops at 'C'; no
    // row matches, so the whole of it vanishes instead of being typed into the line.
    if (key >= 0x40 && key <= 0x7E) break;
    // The cap bounds the memory a long run of bytes can take. The rows hold one parameter
    // character at most, so a shortened run cannot match by mistake.
    if (parameters.size() < 8) parameters += static_cast<char>(key);
  }
  for (const SequenceEdit& row : kSequenceEdits) {
    if (row.parameters == parameters && row.final_byte == key) return {0, row.edit};
  }
  return {};
}

// The same editing output on both sides.
void EchoBoth(const std::string& text) {
  SendToCaller(text);
  Local().Write(text);
}

std::string Backspaces(std::size_t count) { return std::string(count, '\b'); }

// The line as it shows: "*" for each character when masked.
class LineEditor {
 public:
  LineEditor(std::size_t size, bool masked) : size_(size), masked_(masked) {}

  const std::string& text() const { return text_; }

  void Type(char c) {
    // The size counts a terminator, so 3 allows two characters. The zero test comes first because
    // size_ - 1 would wrap round to a huge limit.
    if (size_ == 0 || text_.size() >= size_ - 1) return;
    text_.insert(cursor_, 1, c);
    const std::string tail = Shown(cursor_ + 1);
    // Reprints from the cursor on and steps back over the tail. Typing B between A and C sends
    // "BC" and one backspace, which leaves the cursor before C.
    EchoBoth(Shown(cursor_, 1) + tail + Backspaces(tail.size()));
    ++cursor_;
  }

  void Backspace() {
    if (cursor_ == 0) return;
    if (cursor_ == text_.size()) {
      text_.pop_back();
      --cursor_;
      // Both strings end one column to the left with the last character blanked; the caller's also
      // blanks the cell under the cursor first.
      SendToCaller(" \b\b \b");
      Local().Write("\b \b");
      return;
    }
    --cursor_;
    EchoBoth("\b");
    Delete();
  }

  void Delete() {
    if (cursor_ == text_.size()) return;
    text_.erase(cursor_, 1);
    const std::string tail = Shown(cursor_);
    // The extra blank wipes the column the shorter line no longer fills. Deleting B from ABC sends
    // "C " and two backspaces, so the cursor stays where it was.
    EchoBoth(tail + " " + Backspaces(tail.size() + 1));
  }

  void Edit(EditKey edit) {
    switch (edit) {
      case EditKey::kDelete:
        Delete();
        break;
      case EditKey::kLeft:
        if (cursor_ > 0) Move(cursor_ - 1);
        break;
      case EditKey::kRight:
        if (cursor_ < text_.size()) Move(cursor_ + 1);
        break;
      case EditKey::kHome:
        Move(0);
        break;
      case EditKey::kEnd:
        Move(text_.size());
        break;
      case EditKey::kNone:
        break;
    }
  }

 private:
  // The start must not lie beyond the text, or substr throws; the cursor's range ensures that.
  std::string Shown(std::size_t from, std::size_t count = std::string::npos) const {
    const std::string part = text_.substr(from, count);
    return masked_ ? std::string(part.size(), '*') : part;
  }

  void Move(std::size_t to) {
    if (to < cursor_) {
      EchoBoth(Backspaces(cursor_ - to));
    } else if (to > cursor_) {
      // Moving right reprints the characters passed over, so no cursor sequence is needed and
      // plain-text terminals work too.
      EchoBoth(Shown(cursor_, to - cursor_));
    }
    cursor_ = to;
  }

  std::size_t size_;
  bool masked_;
  std::string text_;
  // Stays between 0 and text_.size(), and the cursor on both screens stands at the same place in
  // the line; each edit must keep the two in step.
  std::size_t cursor_ = 0;
};

}  // namespace

int GetInputKey() { return NextKey(false); }

bool TakeWaitingKey() { return TakeWaitingConsoleKey(); }

bool IsBackspaceKey(int key) { return key == kBackspace || key == kDelete; }

std::string GetInputLine(std::size_t size, bool masked) {
  if (CallerOnLine() && Comm().purgeInput != nullptr) Comm().purgeInput();
  LineEditor editor(size, masked);
  for (;;) {
    const LineKey key = NextLineKey();
    if (key.character == kCarriageReturn) break;
    // Taken once a key is in hand. Held during the wait in NextLineKey, it would block the
    // workers' output until somebody typed.
    std::lock_guard<std::recursive_mutex> lock(ConsoleLock());
    if (key.edit != EditKey::kNone) {
      editor.Edit(key.edit);
    } else if (IsBackspaceKey(key.character)) {
      editor.Backspace();
    } else if (key.character != 0) {
      editor.Type(static_cast<char>(key.character));
    }
  }
  PrintLine("");
  return editor.text();
}

std::string ReadLine(std::size_t size) { return GetInputLine(size, false); }

std::string ReadMaskedLine(std::size_t size) { return GetInputLine(size, true); }

int GetMenuChoice() {
  if (CallerOnLine() && Comm().purgeInput != nullptr) Comm().purgeInput();
  if (Session().hotkeys) return GetInputKey();
  // Size 3 leaves room for two characters, of which the first counts. The cast keeps characters
  // above 127 positive.
  const std::string line = ReadLine(3);
  return line.empty() ? 0 : static_cast<unsigned char>(line[0]);
}

void WaitForEnter() {
  if (AutomaticMode()) return;
  SetColor(15);
  int key = 0;
  do {
    PrintText("Press ENTER to continue...");
    key = GetInputKey();
    PrintLine("");
  } while (key != kCarriageReturn);
}

void ShowTimeLeft() {
  // Whole minutes, rounded down: with 125 seconds left, 2 is stored and 3 is shown.
  const std::int64_t left = (Session().session_end.load() - os2::NowSeconds()) / 60;
  Session().minutes_left.store(static_cast<int>(left));
  SetColor(14);
  PrintText(std::to_string(left + 1));
}

// The blocks run through colours 1, 9 and 11 before the minutes and back again after them. The bar
// ends without a line break, so the answer is typed behind "Select: ".
void DrawPromptBar() {
  const std::string block(1, static_cast<char>(178));
  SetColor(1);
  PrintText(block);
  SetColor(9);
  PrintText(block);
  SetColor(11);
  PrintText(block + " ");
  SetColor(14);
  ShowTimeLeft();
  PrintText(" mins. ");
  SetColor(11);
  PrintText(block);
  SetColor(9);
  PrintText(block);
  SetColor(1);
  PrintText(block + " ");
  SetColor(11);
  PrintText("Select: ");
}

}  // namespace door
