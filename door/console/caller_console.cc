// Console output, colours, the key reader and the line editor.
#include "door/console/caller_console.h"

#include <cstdio>

#include "common/support/text_helpers.h"
#include "door/comm/comm_ops.h"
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
constexpr std::uint8_t kAvatarColor[] = {0x16, 0x01};
constexpr int kBackspace = 8;
constexpr int kDelete = 127;
constexpr int kCarriageReturn = 13;

SysopKeyHandler sysop_key_handler = nullptr;

bool CallerOnLine() { return Session().remote && Comm().writeString != nullptr; }

std::string InCallerCharset(std::string_view text) {
  return charset::EncodeCallerText(text, Session().caller_charset.load());
}

void SendToCaller(std::string_view text) {
  if (!CallerOnLine() || text.empty()) return;
  Comm().writeString(InCallerCharset(text).c_str());
}

}  // namespace

std::recursive_mutex& ConsoleLock() {
  static std::recursive_mutex lock;
  return lock;
}

// The edition's exit test (OS/2) or polled supervision (DOS).
static void Supervise(ConsoleStep step) {
  if (!OnMainThread() || ExitRoutinesRunning()) return;
  SuperviseConsole(step);
}

void ExitTest() { Supervise(ConsoleStep::kTest); }

void PrintLine(std::string_view text) {
  Supervise(ConsoleStep::kLine);
  {
    std::lock_guard<std::recursive_mutex> lock(ConsoleLock());
    if (CallerOnLine()) {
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
  const int blanks = 40 - static_cast<int>(text.size() / 2);
  if (blanks > 0) PrintText(std::string(static_cast<std::size_t>(blanks), ' '));
  PrintLine(text);
}

namespace {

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
  SetColor(7);
  std::lock_guard<std::recursive_mutex> lock(ConsoleLock());
  // Terminals of the xterm family clear without homing the cursor.
  SendToCaller(Session().graphics_kind == kGraphicsAnsi ? "\033[2J\033[H" : "\f");
  Local().ClearWindow();
}

void ShowLocal(int attribute, std::string_view text) {
  std::lock_guard<std::recursive_mutex> lock(ConsoleLock());
  Local().SetAttribute(LocalAttribute(attribute, Session().mono));
  Local().Write(text);
}

void SetMainThreadSysopKeyHandler(SysopKeyHandler handler) { sysop_key_handler = handler; }

int GetInputKey() {
  for (;;) {
    const int key = ReadConsoleKey();  // the edition's key source
    if ((key & 0xFF) != 0) return key & 0xFF;
    if (sysop_key_handler != nullptr) sysop_key_handler((key >> 8) & 0xFF);
  }
}

bool TakeWaitingKey() { return TakeWaitingConsoleKey(); }

bool IsBackspaceKey(int key) { return key == kBackspace || key == kDelete; }

std::string GetInputLine(std::size_t size, bool masked) {
  if (CallerOnLine() && Comm().purgeInput != nullptr) Comm().purgeInput();
  std::string line;
  for (;;) {
    const int key = support::ToUpperAscii(static_cast<char>(GetInputKey())) & 0xFF;
    if (key == kCarriageReturn) break;
    std::lock_guard<std::recursive_mutex> lock(ConsoleLock());
    if (IsBackspaceKey(key)) {
      if (line.empty()) continue;
      line.pop_back();
      SendToCaller(" \b\b \b");
      Local().Write("\b \b");
      continue;
    }
    if (size == 0 || line.size() >= size - 1) continue;
    line += static_cast<char>(key);
    const std::string echo = masked ? "*" : std::string(1, static_cast<char>(key));
    SendToCaller(echo);
    Local().Write(echo);
  }
  PrintLine("");
  return line;
}

std::string ReadLine(std::size_t size) { return GetInputLine(size, false); }

std::string ReadMaskedLine(std::size_t size) { return GetInputLine(size, true); }

int GetMenuChoice() {
  if (CallerOnLine() && Comm().purgeInput != nullptr) Comm().purgeInput();
  if (Session().hotkeys) return GetInputKey();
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
  const std::int64_t left = (Session().session_end.load() - os2::NowSeconds()) / 60;
  Session().minutes_left.store(static_cast<int>(left));
  SetColor(14);
  PrintText(std::to_string(left + 1));
}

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
