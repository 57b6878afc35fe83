// Line input.
#include "video/line_input.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "video/cells.h"
#include "video/help_categories.h"
#include "video/item_action.h"
#include "video/video_error.h"
#include "video/window_output.h"
#include "video/windows.h"

namespace video {

namespace {

// Edits one line of text in a local string and shows a stretch of it, width cells wide, on the
// screen. Each turn of the loop draws the text from start, puts the cursor at pos, reads one key
// and applies it; pos and start are offsets into the text, so the cursor's cell is pos - start.
// The caller's buffer is written on Enter alone, which is why Esc leaves it as it was. Cursor,
// mouse mode and help category are pushed before the loop and popped after it.
constexpr std::uint8_t kMoreMark = 175;
constexpr KeyCode kLineCtrlU = 0x1615;
constexpr KeyCode kLineCtrlY = 0x1519;

void DrawWindow(std::uint8_t row, std::uint8_t column, std::uint8_t width, const std::string& text,
                std::size_t start, std::uint8_t attr) {
  std::string shown = start < text.size() ? text.substr(start, width) : std::string();
  PrintPaddedAt(row, column, attr, shown.c_str(), width);
}

}  // namespace

std::int16_t InputLine(std::uint8_t row, std::uint8_t column, std::uint8_t width, char* buffer,
                       std::size_t buffer_size, std::uint8_t done_attr, std::uint8_t attr, std::uint16_t flags,
                       std::uint8_t mode, KeyReader key_reader, std::int16_t help_category) {
  if (ActiveWindow() == nullptr) return Fail(kErrNoWindow);
  if (buffer == nullptr || buffer_size == 0 || width == 0) return Fail(kErrTooLong);
  std::size_t capacity = buffer_size - 1;
  // Zero flags start with an empty text, though the buffer keeps its contents until Enter. Loading
  // stops at capacity, which keeps the later memcpy and the NUL inside the buffer.
  std::string text = flags ? std::string(buffer, strnlen(buffer, capacity)) : std::string();
  bool help_pushed = HelpIsSetUp() && PushHelp(help_category) == 0;
  PushCursor(1, 0, -1, -1);
  PushMouseMode(3);

  std::size_t pos = 0, start = 0;
  bool insert = false, untouched = true;
  std::int16_t result = -1;
  std::int16_t code = kErrCancelled;
  for (bool done = false; !done;) {
    DrawWindow(row, column, width, text, start, attr);
    GotoWindowXY(row, static_cast<std::uint8_t>(column + (pos - start)));
    KeyCode key = key_reader ? key_reader() : GetKey();
    bool from_mouse = KeySource == 2 || IsMouseCode(key);
    KeyCode k = MainKey(key);
    bool character = !from_mouse && (key & 0xFF) != 0 && key != kKeyEsc && key != kKeyEnter &&
                     key != kKeyCtrlEnter && key != kKeyPadEnter && key != kKeyPadCtrlEnter &&
                     key != kKeyBackspace && key != kKeyCtrlBackspace && (key & 0xFF) != 0xE0;
    if (!character) untouched = false;
    switch (k) {
      case kKeyEsc:
        if (EscEnabled) done = true;
        continue;
      case kKeyEnter:
      case kKeyCtrlEnter:
      case kKeyPadEnter:
      case kKeyPadCtrlEnter: {
        if (flags & kInputTrimTrailing) {
          while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.pop_back();
        }
        std::memcpy(buffer, text.data(), text.size());
        buffer[text.size()] = '\0';
        result = 0;
        code = 0;
        done = true;
        continue;
      }
      case kKeyHome: pos = start = 0; continue;
      case kKeyLeft:
        if (pos > 0) --pos;
        if (pos < start) start = pos;
        continue;
      case kKeyRight:
        if (pos < text.size()) ++pos;
        if (pos - start >= width) start = pos - width + 1;
        continue;
      case kKeyEnd:
        pos = text.size();
        // The cursor rests one cell past the last character: 30 characters at width 10 give start
        // 21, so characters 21 to 29 fill nine cells and the tenth stays free.
        start = text.size() >= width ? text.size() - (width - 1) : 0;
        continue;
      case kKeyIns:
        insert = !insert;
        ChangeCursorType(insert ? 1 : 0);
        continue;
      case kKeyDel:
        if (pos < text.size()) text.erase(pos, 1);
        continue;
      case kKeyBackspace:
      case kKeyCtrlBackspace:
      case kKeyAltBackspace:
        if (pos > 0) {
          // The deletion is left to two stuffed keys, which GetKey returns on the next turns: Left
          // steps onto the character and Del removes it. Scrolling start back first keeps the
          // cursor in the same screen cell.
          if (start > 0) --start;
          StuffKey(kKeyLeft);
          StuffKey(kKeyDel);
        }
        continue;
      default: break;
    }
    if (!character) continue;
    auto c = static_cast<unsigned char>(key & 0xFF);
    // Ctrl-U and Ctrl-Y delete from the cursor on, as in a form's field;
    // any other Ctrl key (a scan code with a control character) is no text.
    if (key == kLineCtrlU || key == kLineCtrlY) {
      text.erase(std::min(pos, text.size()));
      untouched = false;
      continue;
    }
    if (c < 0x20 && (key & 0xFF00) != 0) continue;
    if (flags & kInputUpper) c = static_cast<unsigned char>(std::toupper(c));
    else if (flags & kInputLower) c = static_cast<unsigned char>(std::tolower(c));
    // A refused character leaves untouched set: in replace mode with kInputDigits, typing a and
    // then 5 still lets the 5 clear the old text.
    if ((flags & kInputDigits) && !std::isdigit(c)) continue;
    if (mode == kInputReplaceOnType && untouched) {
      text.clear();
      pos = start = 0;
    }
    untouched = false;
    if (insert || pos >= text.size()) {
      // A full buffer refuses insertion, but typing over characters inside the text still works.
      if (text.size() >= capacity) continue;
      text.insert(pos, 1, static_cast<char>(c));
    } else {
      text[pos] = static_cast<char>(c);
    }
    ++pos;
    if (pos - start >= width) start = pos - width + 1;
  }
  if (help_pushed) PopHelp();
  PopCursor();
  PopMouseMode();
  // Read back from the buffer, not from text, so after Esc the unchanged old contents are shown.
  std::string final_text(buffer, strnlen(buffer, capacity));
  DrawWindow(row, column, width, final_text, 0, done_attr);
  if (final_text.size() > width) PutCharAt(row, static_cast<std::uint8_t>(column + width - 1), done_attr, kMoreMark);
  VideoError = code;
  return result;
}

}  // namespace video
