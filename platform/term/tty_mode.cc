// The restore state lives in static storage so that a signal handler can
// use it with nothing but write() and tcsetattr(), both async-signal-safe.
#include "platform/term/tty_mode.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace term {
namespace {

constexpr size_t kMaxResetBytes = 256;
constexpr int kRestoreSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr int kSignalCount = sizeof(kRestoreSignals) / sizeof(kRestoreSignals[0]);

// ArmTerminalRestore fills this while g_armed is false; RestoreTerminal reads it only after taking
// g_armed.
struct RestoreState {
  int in_fd = -1;
  int out_fd = -1;
  termios saved{};
  char reset[kMaxResetBytes] = {};
  size_t reset_length = 0;
};

RestoreState g_state;
std::atomic<bool> g_armed{false};
std::atomic<bool> g_hooks_installed{false};
struct sigaction g_previous[kSignalCount];

// Carries on after a short write and retries one that a signal broke off; any other error ends it
// quietly, since the restore has nobody to report to.
void WriteAll(int fd, const char* data, size_t length) {
  while (length > 0) {
    const ssize_t n = write(fd, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    length -= static_cast<size_t>(n);
  }
}

// Restores first, because the earlier handler or the default action may never return here. errno
// is put back for the code the signal interrupted, which may be about to read it.
void OnRestoreSignal(int sig, siginfo_t* info, void* context) {
  const int saved_errno = errno;
  RestoreTerminal();
  for (int i = 0; i < kSignalCount; ++i) {
    if (kRestoreSignals[i] != sig) continue;
    const struct sigaction& previous = g_previous[i];
    // The program had a handler of its own: let it decide what happens.
    if (previous.sa_flags & SA_SIGINFO) {
      previous.sa_sigaction(sig, info, context);
      errno = saved_errno;
      return;
    }
    if (previous.sa_handler != SIG_DFL) {
      previous.sa_handler(sig);
      errno = saved_errno;
      return;
    }
  }
  // End the program the way the signal would have.
  signal(sig, SIG_DFL);
  // The signal is blocked while its own handler runs, so this one stays pending and takes its
  // default action when the handler returns.
  raise(sig);
  errno = saved_errno;
}

void InstallHooks() {
  // A second pass would record OnRestoreSignal as its own predecessor, and the handler would then
  // call itself without end.
  if (g_hooks_installed.exchange(true)) return;
  std::atexit(RestoreTerminal);
  for (int i = 0; i < kSignalCount; ++i) {
    sigaction(kRestoreSignals[i], nullptr, &g_previous[i]);
    // A signal the program ignores must stay ignored.
    if (!(g_previous[i].sa_flags & SA_SIGINFO) && g_previous[i].sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_sigaction = OnRestoreSignal;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sigaction(kRestoreSignals[i], &action, nullptr);
  }
}

}  // namespace

bool EnterRawMode(int fd, termios* saved) {
  if (!isatty(fd) || tcgetattr(fd, saved) != 0) return false;
  termios raw = *saved;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return tcsetattr(fd, TCSANOW, &raw) == 0;
}

void ArmTerminalRestore(int in_fd, int out_fd, const termios& saved, std::string_view reset_bytes) {
  // Disarmed while g_state changes, so that a signal in between finds nothing to restore instead
  // of a mix of old and new data.
  g_armed.store(false);
  g_state.in_fd = in_fd;
  g_state.out_fd = out_fd;
  g_state.saved = saved;
  g_state.reset_length = std::min(reset_bytes.size(), kMaxResetBytes);
  std::memcpy(g_state.reset, reset_bytes.data(), g_state.reset_length);
  InstallHooks();
  g_armed.store(true);
}

void RestoreTerminal() {
  // The exchange lets one caller through per arming, so the exit hook does nothing after an
  // earlier restore.
  if (!g_armed.exchange(false)) return;
  WriteAll(g_state.out_fd, g_state.reset, g_state.reset_length);
  // TCSADRAIN lets output already written go out before the modes change.
  tcsetattr(g_state.in_fd, TCSADRAIN, &g_state.saved);
}

void DisarmTerminalRestore() { g_armed.store(false); }

}  // namespace term
