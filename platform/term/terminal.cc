// The waiting logic shared by every device; devices only say how bytes and
// time arrive.
#include "platform/term/terminal.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace term {
namespace {

// Mouse events are states; a reader that never takes them keeps the newest.
constexpr size_t kMaxMouseEvents = 256;
constexpr size_t kMaxKeys = 2048;

}  // namespace

TerminalSize LogicalScreenSize(TerminalSize reported) {
  return {std::clamp(reported.columns, kMinLogicalScreen.columns, kMaxLogicalScreen.columns),
          std::clamp(reported.rows, kMinLogicalScreen.rows, kMaxLogicalScreen.rows)};
}

bool FitsLogicalScreen(TerminalSize reported) {
  return reported.columns >= kMinLogicalScreen.columns && reported.rows >= kMinLogicalScreen.rows;
}

void Terminal::Deliver(const InputEvent& event) {
  auto lock = Lock();
  if (event.kind == InputEvent::Kind::kMouse) {
    DeliverMouse(mouse_.Apply(event.mouse));
  } else if (event.key != kNoKey && keys_.size() < kMaxKeys) {
    keys_.push_back(event.key);
  }
}

void Terminal::DeliverMouse(const MouseEvent& event) {
  auto lock = Lock();
  if (mouse_events_.size() >= kMaxMouseEvents) mouse_events_.pop_front();
  mouse_events_.push_back(event);
}

bool Terminal::TakeKey(KeyCode* key) {
  auto lock = Lock();
  if (keys_.empty()) return false;
  *key = keys_.front();
  keys_.pop_front();
  return true;
}

// The device waits (in Pump) without the lock, so a drawing thread is not
// held up by a reader waiting for keys.
KeyCode Terminal::ReadKey(int timeout_ms) {
  LockedFlush();
  const std::uint64_t start = NowMs();
  KeyCode key = kNoKey;
  while (!TakeKey(&key)) {
    int wait = -1;
    if (timeout_ms >= 0) {
      const std::uint64_t elapsed = NowMs() - start;
      if (elapsed >= static_cast<std::uint64_t>(timeout_ms)) {
        Pump(0);
        TakeKey(&key);
        return key;
      }
      wait = timeout_ms - static_cast<int>(elapsed);
    }
    if (!Pump(wait)) {
      TakeKey(&key);
      return key;
    }
  }
  return key;
}

KeyCode Terminal::PeekKey() {
  {
    auto lock = Lock();
    if (!keys_.empty()) return keys_.front();
  }
  Pump(0);
  auto lock = Lock();
  return keys_.empty() ? kNoKey : keys_.front();
}

bool Terminal::NextMouseEvent(MouseEvent* event) {
  Pump(0);
  auto lock = Lock();
  if (mouse_events_.empty()) return false;
  *event = mouse_events_.front();
  mouse_events_.pop_front();
  return true;
}

void Terminal::DiscardInput() {
  Pump(0);
  auto lock = Lock();
  keys_.clear();
  mouse_events_.clear();
}

void Terminal::Delay(int ms) {
  LockedFlush();
  if (ms > 0) Sleep(ms);
}

std::uint64_t Terminal::SteadyClockMs() {
  using namespace std::chrono;
  return static_cast<std::uint64_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void Terminal::SleepRealMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace term
