// Output is collected and written in one go per flush, so a screen update
// reaches the terminal as one piece.
#include "platform/term/real_terminal.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/term/tty_mode.h"

namespace term {
namespace {

constexpr std::string_view kEnterAlternateScreen = "\x1b[?1049h";
constexpr std::string_view kMouseOn = "\x1b[?1000h\x1b[?1002h\x1b[?1006h";
// Switches off the same three modes as kMouseOn, in reverse order.
constexpr std::string_view kMouseOff = "\x1b[?1006l\x1b[?1002l\x1b[?1000l";

}  // namespace

std::unique_ptr<RealTerminal> RealTerminal::Open(int in_fd, int out_fd,
                                                 const RealTerminalOptions& options) {
  // The output side is checked first, so a refusal here leaves the modes of in_fd untouched.
  if (!isatty(out_fd)) return nullptr;
  termios saved{};
  if (!EnterRawMode(in_fd, &saved)) return nullptr;
  return std::unique_ptr<RealTerminal>(new RealTerminal(in_fd, out_fd, saved, options));
}

RealTerminal::RealTerminal(int in_fd, int out_fd, const termios& saved,
                           const RealTerminalOptions& options)
    : in_fd_(in_fd), out_fd_(out_fd), saved_(saved), options_(options) {
  // The restore is armed before the first byte goes out, so an exit just after the switch to the
  // alternate screen still gives the terminal back.
  ArmTerminalRestore(in_fd_, out_fd_, saved_, kTerminalResetBytes);
  // Remembered so that the first Flush invalidates the render only if the size has changed since
  // this point.
  last_size_ = QuerySize();
  if (options_.alternate_screen) Write(std::string(kEnterAlternateScreen));
}

RealTerminal::~RealTerminal() { Close(); }

void RealTerminal::Close() {
  if (!open_) return;
  // Cleared before the restore; the guards in Flush, Bell, SetMouseReporting and Pump then turn
  // later calls into no-ops, and the destructor may follow an explicit Close().
  open_ = false;
  RestoreTerminal();
}

TerminalSize RealTerminal::QuerySize() {
  winsize ws{};
  // A failed query or a zero dimension yields a default TerminalSize instead of an empty screen.
  if (ioctl(out_fd_, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return {};
  return {ws.ws_col, ws.ws_row};
}

// Loops because write() may take only part: of 5000 bytes it may accept 4096, leaving 904 for the
// next round. An interrupted call is repeated at once, a full descriptor is waited on for up to
// 100 ms per try, and on other errors the rest is dropped.
void RealTerminal::Write(const std::string& bytes) {
  const char* data = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = write(out_fd_, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd p{out_fd_, POLLOUT, 0};
      poll(&p, 1, 100);
      continue;
    }
    if (n <= 0) return;  // the terminal is gone; nothing to draw on
    data += n;
    left -= static_cast<size_t>(n);
  }
}

void RealTerminal::Flush() {
  if (!open_) return;
  // A resized terminal may have lost or rewrapped what it showed.
  const TerminalSize size = QuerySize();
  if (size != last_size_) {
    last_size_ = size;
    InvalidateRender();
  }
  SetViewport(size);
  out_.clear();
  Render(out_);
  if (!out_.empty()) Write(out_);
}

void RealTerminal::SetMouseReporting(bool on) {
  if (!open_ || on == mouse_on_) return;
  mouse_on_ = on;
  Write(std::string(on ? kMouseOn : kMouseOff));
}

void RealTerminal::Bell() {
  if (open_) Write("\a");
}

std::uint64_t RealTerminal::NowMs() { return SteadyClockMs(); }

void RealTerminal::Sleep(int ms) { SleepRealMs(ms); }

// True means only that input has not ended: a timeout or a signal gives true as well. One call
// reads at most 256 bytes, and a sequence cut off there stays in decoder_ for the next call.
bool RealTerminal::ReadAvailable(int timeout_ms) {
  pollfd p{in_fd_, POLLIN, 0};
  int ready = poll(&p, 1, timeout_ms);
  if (ready < 0 && errno == EINTR) return true;
  if (ready <= 0) return true;
  char buffer[256];
  const ssize_t n = read(in_fd_, buffer, sizeof buffer);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  if (n <= 0) return false;
  std::vector<InputEvent> events;
  decoder_.Feed(std::string_view(buffer, static_cast<size_t>(n)), events);
  for (const InputEvent& e : events) Deliver(e);
  return true;
}

bool RealTerminal::Pump(int timeout_ms) {
  if (!open_ || input_ended_) return false;
  // The end of input is latched, so later calls return false without touching the descriptor.
  if (!ReadAvailable(timeout_ms)) input_ended_ = true;
  // The rest of a sequence comes right behind its ESC; when it does not,
  // the ESC was a key.
  while (decoder_.pending() && !input_ended_) {
    pollfd p{in_fd_, POLLIN, 0};
    // Each piece that arrives starts the wait afresh. With the default of 50 ms, an ESC followed
    // by silence leaves the loop here and becomes a key below.
    if (poll(&p, 1, options_.escape_timeout_ms) <= 0) break;
    if (!ReadAvailable(0)) input_ended_ = true;
  }
  // Also reached when input ended in mid-sequence, so the held bytes are delivered before false is
  // returned.
  if (decoder_.pending()) {
    std::vector<InputEvent> events;
    decoder_.Idle(events);
    for (const InputEvent& e : events) Deliver(e);
  }
  return !input_ended_;
}

}  // namespace term
