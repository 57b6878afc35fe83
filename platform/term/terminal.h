// The terminal device under every text screen: a shadow of cells that the
// program draws into, Flush() to bring the terminal up to date, PC key codes
// and mouse events from the keyboard and mouse, and a clock.
//
// Input is decoded by the device; ReadKey and Delay flush first, so the
// screen is always current while the program waits.
//
// Threads: one thread at a time reads input (ReadKey, PeekKey,
// NextMouseEvent, DiscardInput); another may draw meanwhile, holding Lock()
// around its use of screen() and Flush(), which the readers take too.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

#include "platform/term/diff_renderer.h"
#include "platform/term/key_codes.h"
#include "platform/term/key_decoder.h"
#include "platform/term/mouse_decoder.h"
#include "platform/term/screen_shadow.h"

namespace term {

struct TerminalSize {
  int columns = 80;
  int rows = 25;
  bool operator==(const TerminalSize&) const = default;
};

// The text screens of the system use at least 80 x 24 cells (the common
// terminal default) and at most 132 x 60, whatever the terminal has.
inline constexpr TerminalSize kMinLogicalScreen{80, 24};
inline constexpr TerminalSize kMaxLogicalScreen{132, 60};

// A reported size clamped to the logical limits.
TerminalSize LogicalScreenSize(TerminalSize reported);
// True when the terminal can show the smallest logical screen whole.
bool FitsLogicalScreen(TerminalSize reported);

// One clock tick is about 55 ms, as on the PC.
inline constexpr int kTickMs = 55;

class Terminal {
 public:
  virtual ~Terminal() = default;

  // Held by a thread that draws while another reads input.
  std::unique_lock<std::recursive_mutex> Lock() { return std::unique_lock<std::recursive_mutex>(mutex_); }

  // The cells the program wants shown (screen().Resize() sets its size).
  ScreenShadow& screen() { return screen_; }
  const ScreenShadow& screen() const { return screen_; }

  // The size the terminal itself reports (the shadow may differ).
  virtual TerminalSize QuerySize() = 0;
  // Writes to the terminal what changed in the shadow since the last flush.
  virtual void Flush() = 0;
  // How bit 7 of attributes is drawn (blinking or bright background).
  void SetBlinkBit(BlinkBit blink) {
    auto lock = Lock();
    renderer_.SetBlinkBit(blink);
  }
  // Switches the terminal's mouse reports on or off.
  virtual void SetMouseReporting(bool on) = 0;
  // Sounds the bell.
  virtual void Bell() = 0;

  // Flushes, then waits up to timeout_ms (negative: without limit) for a key
  // and takes it; kNoKey when none came (or none ever can).
  KeyCode ReadKey(int timeout_ms);
  // The next key without taking it; kNoKey when none waits. Does not wait.
  KeyCode PeekKey();
  // Takes the oldest mouse event not yet taken; false when there is none.
  // Does not wait.
  bool NextMouseEvent(MouseEvent* event);
  // The buttons down after the newest mouse report.
  std::uint8_t MouseButtons() {
    auto lock = Lock();
    return mouse_.buttons();
  }
  // Drops every key and mouse event not yet taken.
  void DiscardInput();
  // True once no input can come any more (the terminal has gone).
  virtual bool InputEnded() { return false; }

  // A count that grows by one about every 55 ms.
  std::uint32_t Ticks() { return static_cast<std::uint32_t>(NowMs() / kTickMs); }
  // Flushes, then returns after about ms milliseconds.
  void Delay(int ms);

  // Flush() under Lock().
  void LockedFlush() {
    auto lock = Lock();
    Flush();
  }

 protected:
  // Milliseconds on the device's clock.
  virtual std::uint64_t NowMs() = 0;
  // Waits up to timeout_ms (0: not at all, negative: without limit) for
  // input and hands what arrived to Deliver(); false when no input can
  // come any more.
  virtual bool Pump(int timeout_ms) = 0;
  // Lets time pass on the device's clock.
  virtual void Sleep(int ms) = 0;

  // Queues a decoded event for the readers.
  void Deliver(const InputEvent& event);
  // Queues a mouse state as it is.
  void DeliverMouse(const MouseEvent& event);
  // Takes the oldest queued key; false when none is queued.
  bool TakeKey(KeyCode* key);
  // Appends the bytes that bring the terminal up to date.
  void Render(std::string& out) { renderer_.Render(screen_, out); }
  // The terminal's own size, beyond which nothing is drawn.
  void SetViewport(TerminalSize size) { renderer_.SetViewport(size.columns, size.rows); }
  // The next Render draws everything anew.
  void InvalidateRender() { renderer_.Invalidate(); }

  // The machine's monotonic clock in milliseconds, and a real sleep, for
  // the devices that live in real time.
  static std::uint64_t SteadyClockMs();
  static void SleepRealMs(int ms);

 private:
  std::recursive_mutex mutex_;
  ScreenShadow screen_;
  DiffRenderer renderer_;
  MouseTracker mouse_;
  std::deque<KeyCode> keys_;
  std::deque<MouseEvent> mouse_events_;
};

}  // namespace term
