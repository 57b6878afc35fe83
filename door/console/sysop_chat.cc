// The sysop chat.
#include "door/console/sysop_chat.h"

#include <atomic>
#include <mutex>
#include <string>

#include "door/comm/comm_ops.h"
#include "door/comm/edition.h"
#include "door/comm/input_ring.h"
#include "door/console/caller_console.h"
#include "door/console/local_screen.h"
#include "door/console/sysop_keys.h"
#include "door/state/program_exit.h"
#include "door/state/session_state.h"
#include "platform/os2/clock.h"

namespace door {

namespace {

enum class ChatSide { kNone, kSysop, kCaller };

constexpr int kEscape = 27;
constexpr int kCarriageReturn = 13;
constexpr int kXon = 17;
constexpr int kXoff = 19;
constexpr int kSysopColor = 15;
constexpr int kCallerColor = 11;

std::atomic<bool> chat_running{false};

struct ChatKey {
  ChatSide side = ChatSide::kNone;
  int key = 0;
};

// The sysop's key first; an extended key is run as a sysop key and yields
// no chat key. Flow-control bytes and ESC from the caller are not keys.
ChatKey NextChatKey() {
  if (Local().KeyWaiting()) {
    const int code = Local().ReadKey();
    if (code == 0) return {};
    if ((code & 0xFF) == 0) {
      HandleSysopKey((code >> 8) & 0xFF);
      return {};
    }
    return {ChatSide::kSysop, code & 0xFF};
  }
  if (!Session().remote || Comm().inputWaiting == nullptr || Comm().inputWaiting() <= 0) return {};
  const std::optional<std::uint8_t> key = CallerKeyOfByte(static_cast<std::uint8_t>(Comm().readChar() & 0xFF));
  if (!key || *key == 0 || *key == kXon || *key == kXoff || *key == kEscape) return {};
  return {ChatSide::kCaller, *key};
}

// The line being typed, as both screens show it.
class ChatLine {
 public:
  void Enter() {
    PrintLine("");
    text_.clear();
  }

  void Backspace() {
    if (text_.empty()) return;
    PrintText("\b \b");
    text_.pop_back();
  }

  void Type(char c) {
    if (static_cast<int>(text_.size()) < kChatWrapColumn) {
      PrintText(std::string(1, c));
      text_ += c;
      return;
    }
    Wrap(c);
  }

 private:
  // The word under way moves to a new line; a line without a blank just
  // ends, and the character starts the next one.
  void Wrap(char c) {
    text_ += c;
    const std::size_t blank = text_.rfind(' ');
    if (blank == std::string::npos) {
      PrintLine("");
      text_.assign(1, c);
      PrintText(text_);
      return;
    }
    const std::string word = text_.substr(blank + 1);
    const std::size_t n = word.size();
    PrintText(std::string(n, '\b') + std::string(n, ' '));
    PrintLine("");
    PrintText(word);
    text_ = word;
  }

  std::string text_;
};

void EndChat() {
  chat_running.store(false);
  HoldEditionInput(false);
}

// The session may end inside any console call of the chat; the input
// thread must not stay held then, or closing the line would wait for it
// for ever. An exit routine registered now runs before the exit handler.
void ReleaseInputThreadAtExit() {
  RegisterExitRoutine([] {
    if (ChatRunning()) EndChat();
  });
}

}  // namespace

bool ChatRunning() { return chat_running.load(); }

void SysopChat() {
  SessionState& s = Session();
  ReleaseInputThreadAtExit();
  HoldEditionInput(true);
  chat_running.store(true);
  SetColor(14);
  PrintLine("\r\nChat mode engaged:");
  ShowLocal(14, "Press ESC to exit:\r\n");
  SetColor(kSysopColor);
  ChatLine line;
  ChatSide last_side = ChatSide::kNone;
  for (;;) {
    if (SessionEndPending()) {
      EndChat();
      ExitTest();
      return;
    }
    const ChatKey key = NextChatKey();
    if (s.idle_hook != nullptr) s.idle_hook();
    if (key.side == ChatSide::kNone) continue;
    s.last_activity.store(os2::NowSeconds());
    if (key.side != last_side) {
      SetColor(key.side == ChatSide::kSysop ? kSysopColor : kCallerColor);
      last_side = key.side;
    }
    if (key.key == kEscape) break;  // only the sysop's ESC gets here
    if (key.key == kCarriageReturn) {
      line.Enter();
    } else if (IsBackspaceKey(key.key)) {
      line.Backspace();
    } else {
      line.Type(static_cast<char>(key.key));
    }
  }
  SetColor(14);
  PrintLine("\r\nChat mode ends:\r\n");
  EndChat();
}

namespace {

// Draws the kept rows above the cursor's row and that row up to the
// cursor, each character in its own colour, for the caller and locally.
void RedrawForBothSides(const SavedScreen& saved) {
  ClearScreen();
  SetColor(7);
  int color = 7;
  const auto put = [&color](const LocalCell& cell) {
    if (cell.attribute != color) {
      color = cell.attribute;
      SetColor(color);
    }
    PrintText(std::string(1, static_cast<char>(cell.character)));
  };
  const int cursor_index = saved.cursor_row - saved.first_row;
  for (int i = 0; i < cursor_index && i < static_cast<int>(saved.rows.size()); ++i) {
    for (int column = 0; column < kLocalColumns - 1; ++column) put(saved.rows[i][column]);
    PrintLine("");
  }
  if (cursor_index >= 0 && cursor_index < static_cast<int>(saved.rows.size())) {
    for (int column = 0; column < saved.cursor_column - 1; ++column) put(saved.rows[cursor_index][column]);
  }
}

}  // namespace

void ChatOverTheSession() {
  SavedScreen saved;
  {
    std::lock_guard<std::recursive_mutex> lock(ConsoleLock());
    LocalScreen& screen = Local();
    const int bottom = screen.Rows() - 2;
    screen.SetWindow(1, bottom);
    saved = SaveScreenRows(screen, 1, bottom);
    screen.SetCursor(saved.cursor_row, saved.cursor_column);
  }
  SysopChat();
  RedrawForBothSides(saved);
}

}  // namespace door
