// COM handle over a tty, pty or socket descriptor.
#include "platform/os2/com_handle.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "platform/os2/clock.h"
#include "platform/telnet/telnet_codec.h"

namespace os2 {
namespace {

std::atomic<bool> hangup_signalled{false};

// A line that takes none of a write's bytes for this long (on the active
// clock) is given up: the caller stopped reading, and the node must not be
// held by a write that never ends.
constexpr std::uint64_t kWriteStallMs = 10000;

void OnHangup(int) { hangup_signalled.store(true); }

// What this process knows about one descriptor it uses as a line.
struct ComState {
  int fd = -1;
  ComKind kind = ComKind::kOther;
  dev_t dev = 0;  // identity, so a reused descriptor number is noticed
  ino_t ino = 0;
  int wake_fd = -1;
  // A tty or pipe opened anew, non-blocking, for writes: a description of
  // our own, so the flags of the one the BBS shares stay as they are. -1
  // when the line cannot be opened again (a socket has MSG_DONTWAIT).
  int write_fd = -1;
  std::mutex write_mutex;    // one writer at a time: writes never interleave
  std::shared_mutex in_use;  // shared by operations, exclusive while closing
  std::atomic<bool> closed{false};
  std::atomic<bool> dtr_dropped{false};
  std::atomic<bool> stalled{false};  // a write found the line taking nothing

  // Telnet framing; the codec and the decoded input are the readers'.
  std::atomic<bool> telnet{false};
  std::mutex read_mutex;
  telnet::TelnetCodec codec{telnet::LineEnds::kKeys};
  std::vector<std::uint8_t> decoded;
  std::size_t decoded_pos = 0;
  bool input_ended = false;

  ~ComState() {
    if (wake_fd >= 0) ::close(wake_fd);
    if (write_fd >= 0) ::close(write_fd);
  }
};

using StatePtr = std::shared_ptr<ComState>;

ComKind ClassifyDescriptor(int fd, const struct stat& st) {
  if (S_ISSOCK(st.st_mode)) return ComKind::kSocket;
  if (::isatty(fd)) {
    // Only a tty with modem lines answers the modem-signal query.
    int bits = 0;
    return ::ioctl(fd, TIOCMGET, &bits) == 0 ? ComKind::kSerial : ComKind::kPty;
  }
  return ComKind::kOther;
}

// The non-blocking write description of a tty or pipe line, or -1.
int OpenWriteDescription(int fd, const struct stat& st) {
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  const int w = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (w < 0) return -1;
  struct stat again;
  if (::fstat(w, &again) != 0 || again.st_dev != st.st_dev || again.st_ino != st.st_ino ||
      again.st_rdev != st.st_rdev) {
    ::close(w);
    return -1;
  }
  return w;
}

class ComTable {
 public:
  // The state of `fd`, made on first use; null when it is not open.
  StatePtr Get(int fd) {
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0) return nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = states_.find(fd);
    if (it != states_.end() && it->second->dev == st.st_dev && it->second->ino == st.st_ino) {
      return it->second;
    }
    auto state = std::make_shared<ComState>();
    state->fd = fd;
    state->kind = ClassifyDescriptor(fd, st);
    state->dev = st.st_dev;
    state->ino = st.st_ino;
    state->wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (state->wake_fd < 0) return nullptr;
    if (state->kind != ComKind::kSocket) state->write_fd = OpenWriteDescription(fd, st);
    states_[fd] = state;
    return state;
  }
  // Drops `state` unless a newer state took its descriptor number.
  void Forget(int fd, const StatePtr& state) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = states_.find(fd);
    if (it != states_.end() && it->second == state) states_.erase(it);
  }

 private:
  std::mutex mutex_;
  std::map<int, StatePtr> states_;
};

ComTable& Table() {
  static ComTable table;
  return table;
}

void SignalWake(ComState& s) {
  std::uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(s.wake_fd, &one, sizeof one);
}

void DrainWake(ComState& s) {
  std::uint64_t value;
  [[maybe_unused]] ssize_t n = ::read(s.wake_fd, &value, sizeof value);
}

// An operation's hold on a handle: keeps DosClose from closing the
// descriptor underneath it.
class Use {
 public:
  explicit Use(HFile h) : state_(Table().Get(h)) {
    if (state_) {
      lock_ = std::shared_lock<std::shared_mutex>(state_->in_use);
      if (state_->closed.load()) {
        lock_.unlock();
        state_.reset();
      }
    }
  }
  explicit operator bool() const { return state_ != nullptr; }
  ComState* operator->() const { return state_.get(); }
  ComState& operator*() const { return *state_; }

 private:
  StatePtr state_;
  std::shared_lock<std::shared_mutex> lock_;
};

// Waits for input on the line together with the wake-up descriptor: 0 when
// there is input (or the line has ended), kErrorTimeout, kErrorInterrupt
// when woken, kErrorInvalidHandle once closing, kErrorReadFault.
ApiRet AwaitInput(ComState& s, int timeout_ms) {
  for (;;) {
    pollfd fds[2] = {{s.fd, POLLIN, 0}, {s.wake_fd, POLLIN, 0}};
    int n = ::poll(fds, 2, timeout_ms);
    if (n < 0) {
      // A signal (SIGHUP, say) cuts the wait short; the caller's own
      // carrier test sees what it meant.
      if (errno == EINTR) continue;
      return kErrorReadFault;
    }
    if (n == 0) return kErrorTimeout;
    if (fds[1].revents & POLLIN) {
      if (s.closed.load()) return kErrorInvalidHandle;
      DrainWake(s);
      return kErrorInterrupt;
    }
    return (fds[0].revents & POLLNVAL) ? kErrorReadFault : kNoError;
  }
}

// Bytes written and not yet sent (category 1 function 0x69's count).
std::uint32_t QueuedOutput(ComState& s) {
  int queued = 0;
  if (s.kind == ComKind::kOther) return 0;  // a pipe keeps no count
  const unsigned long request = s.kind == ComKind::kSocket ? SIOCOUTQ : TIOCOUTQ;
  if (::ioctl(s.fd, request, &queued) != 0 || queued < 0) return 0;
  return static_cast<std::uint32_t>(queued);
}

// Watches one write for progress: the line taking bytes, or its queue of
// bytes not yet sent shrinking.
class StallWatch {
 public:
  explicit StallWatch(ComState& s) : s_(s) { Progressed(); }
  void Progressed() {
    since_ = TickMs();
    queued_ = QueuedOutput(s_);
  }
  // True once the line has taken nothing for kWriteStallMs.
  bool Stalled() {
    const std::uint32_t queued = QueuedOutput(s_);
    if (queued < queued_) since_ = TickMs();
    queued_ = queued;
    return TickMs() - since_ >= kWriteStallMs;
  }

 private:
  ComState& s_;
  std::uint64_t since_ = 0;
  std::uint32_t queued_ = 0;
};

// Waits until the line takes more output; false once the handle is being
// closed, the line has failed, or it has stalled (then marked so: the
// carrier counts as lost from now on). The wake-up descriptor belongs to
// readers, so a writer only looks at the closing flag between short polls.
bool AwaitWritable(ComState& s, StallWatch& watch) {
  constexpr int kCheckMs = 50;
  while (!s.closed.load()) {
    // Tested first: a tty may say it takes output and then take none.
    if (watch.Stalled()) {
      s.stalled.store(true);
      return false;
    }
    pollfd p{s.fd, POLLOUT, 0};
    int n = ::poll(&p, 1, kCheckMs);
    if (n < 0 && errno != EINTR) return false;
    if (n > 0) return !(p.revents & POLLNVAL);  // the write itself reports errors
  }
  return false;
}

// True while the other side of a pty, socket or pipe is still there. Looks
// only: no received byte is taken.
bool PeerPresent(ComState& s) {
  pollfd p{s.fd, static_cast<short>(POLLIN | POLLRDHUP), 0};
  if (::poll(&p, 1, 0) < 0) return errno == EINTR;
  if (p.revents & (POLLHUP | POLLRDHUP | POLLERR | POLLNVAL)) return false;
  if (s.kind == ComKind::kSocket && (p.revents & POLLIN)) {
    char byte;
    ssize_t n = ::recv(s.fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n == 0) return false;
  }
  return true;
}

std::uint32_t PendingInput(ComState& s) {
  int count = 0;
  if (::ioctl(s.fd, FIONREAD, &count) != 0 || count < 0) return 0;
  return static_cast<std::uint32_t>(count);
}

// Reads and drops what has arrived so far, never waiting for more.
void DiscardPendingInput(ComState& s) {
  char scrap[512];
  std::uint32_t left = PendingInput(s);
  while (left > 0) {
    pollfd p{s.fd, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) return;
    ssize_t n = ::read(s.fd, scrap, std::min<std::size_t>(left, sizeof scrap));
    if (n <= 0) return;
    left -= static_cast<std::uint32_t>(n);
  }
}

// Writes what the line takes now, never blocking in the kernel where the
// line allows: a socket through MSG_DONTWAIT (MSG_NOSIGNAL keeps a vanished
// peer from killing the door before InstallComSignals), a tty or pipe
// through its own non-blocking description. A line that cannot be opened
// again is written once poll says it takes output.
ssize_t WriteSome(ComState& s, const char* data, std::size_t size, StallWatch& watch) {
  if (s.kind == ComKind::kSocket) return ::send(s.fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
  if (s.write_fd >= 0) return ::write(s.write_fd, data, size);
  if (!AwaitWritable(s, watch)) {
    errno = EIO;
    return -1;
  }
  return ::write(s.fd, data, size);
}

// Writes all of `data` as it is, under the writers' lock. A line that has
// stalled takes nothing more.
ApiRet WriteWhole(ComState& s, const std::uint8_t* data, std::size_t size, std::size_t* sent) {
  std::lock_guard<std::mutex> one_writer(s.write_mutex);
  const char* bytes = reinterpret_cast<const char*>(data);
  std::size_t done = 0;
  ApiRet rc = s.stalled.load() ? kErrorWriteFault : kNoError;
  StallWatch watch(s);
  while (rc == kNoError && done < size) {
    ssize_t n = WriteSome(s, bytes + done, size - done, watch);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      watch.Progressed();
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (AwaitWritable(s, watch)) continue;
      rc = kErrorWriteFault;
      break;
    }
    rc = (n < 0 && errno == EPIPE) ? kErrorBrokenPipe : kErrorWriteFault;
  }
  if (sent != nullptr) *sent = done;
  return rc;
}

std::size_t DecodedWaiting(const ComState& s) { return s.decoded.size() - s.decoded_pos; }

// Telnet: takes in what has arrived, never waiting, and decodes it; the
// answers to the client's negotiation go out at once. False once the line
// has ended. Called with the readers' lock held.
bool PumpTelnet(ComState& s) {
  if (s.input_ended) return false;
  if (s.decoded_pos == s.decoded.size()) {
    s.decoded.clear();
    s.decoded_pos = 0;
  }
  std::uint8_t raw[4096];
  for (;;) {
    pollfd p{s.fd, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR))) return true;
    const ssize_t n = s.kind == ComKind::kSocket ? ::recv(s.fd, raw, sizeof raw, MSG_DONTWAIT)
                                                 : ::read(s.fd, raw, sizeof raw);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (n <= 0) {
      s.input_ended = true;
      return false;
    }
    std::vector<std::uint8_t> replies;
    const std::size_t data = s.codec.Decode(raw, static_cast<std::size_t>(n), raw, replies);
    s.decoded.insert(s.decoded.end(), raw, raw + data);
    if (!replies.empty()) WriteWhole(s, replies.data(), replies.size(), nullptr);
    if (static_cast<std::size_t>(n) < sizeof raw) return true;
  }
}

// Telnet: waits up to `timeout_ms` (-1: no limit) until decoded input is
// waiting or the line has ended; the results of AwaitInput.
ApiRet AwaitTelnetInput(ComState& s, int timeout_ms) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(s.read_mutex);
      if (!PumpTelnet(s) || DecodedWaiting(s) > 0) return kNoError;
    }
    int left = -1;
    if (timeout_ms >= 0) {
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (ms <= 0) return kErrorTimeout;
      left = static_cast<int>(ms);
    }
    const ApiRet rc = AwaitInput(s, left);
    if (rc != kNoError) return rc;
  }
}

// Empties the input (TCIFLUSH) or output (TCOFLUSH) queue of a line.
ApiRet FlushQueue(HFile h, int queue) {
  Use use(h);
  if (!use) return kErrorInvalidHandle;
  if (queue == TCIFLUSH && use->telnet.load()) {
    // Negotiation in what is dropped is still answered.
    std::lock_guard<std::mutex> lock(use->read_mutex);
    PumpTelnet(*use);
    use->decoded.clear();
    use->decoded_pos = 0;
    return kNoError;
  }
  if (use->kind == ComKind::kSerial || use->kind == ComKind::kPty) {
    if (::tcflush(use->fd, queue) == 0) return kNoError;
    return queue == TCIFLUSH ? kErrorReadFault : kErrorWriteFault;
  }
  if (queue == TCIFLUSH) DiscardPendingInput(*use);
  return kNoError;
}

}  // namespace

void InstallComSignals() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
  struct sigaction hangup {};
  hangup.sa_handler = OnHangup;
  hangup.sa_flags = SA_RESTART;  // other layers' reads and writes go on undisturbed
  sigemptyset(&hangup.sa_mask);
  sigaction(SIGHUP, &hangup, nullptr);
}

bool HangupSignalled() { return hangup_signalled.load(); }

void ClearHangupSignal() { hangup_signalled.store(false); }

ApiRet ComSetTelnet(HFile h, bool open_negotiation) {
  Use use(h);
  if (!use) return kErrorInvalidHandle;
  std::vector<std::uint8_t> offers;
  {
    std::lock_guard<std::mutex> lock(use->read_mutex);
    use->telnet.store(true);
    if (open_negotiation) {
      use->codec.AppendOpeningOffers(offers);
    } else {
      use->codec.AssumeNegotiated();
    }
  }
  if (offers.empty()) return kNoError;
  return WriteWhole(*use, offers.data(), offers.size(), nullptr);
}

bool ComIsTelnet(HFile h) {
  Use use(h);
  return use && use->telnet.load();
}

ApiRet ComAskTerminalType(HFile h) {
  Use use(h);
  if (!use) return kErrorInvalidHandle;
  std::vector<std::uint8_t> question;
  {
    std::lock_guard<std::mutex> lock(use->read_mutex);
    if (!use->telnet.load()) return kNoError;
    use->codec.AskTerminalType(question);
  }
  if (question.empty()) return kNoError;
  return WriteWhole(*use, question.data(), question.size(), nullptr);
}

ApiRet ComTerminalType(HFile h, telnet::TerminalTypeAnswer* state, std::string* name) {
  Use use(h);
  if (!use) return kErrorInvalidHandle;
  std::lock_guard<std::mutex> lock(use->read_mutex);
  *state = telnet::TerminalTypeAnswer::kNotAsked;
  if (!use->telnet.load()) return kNoError;
  PumpTelnet(*use);
  *state = use->codec.TerminalTypeState();
  *name = use->codec.TerminalType();
  return kNoError;
}

ApiRet ComTakeDecodedInput(HFile h, std::vector<std::uint8_t>* out) {
  Use use(h);
  if (!use) return kErrorInvalidHandle;
  if (out == nullptr || !use->telnet.load()) return kNoError;
  std::lock_guard<std::mutex> lock(use->read_mutex);
  out->insert(out->end(), use->decoded.begin() + static_cast<std::ptrdiff_t>(use->decoded_pos), use->decoded.end());
  use->decoded.clear();
  use->decoded_pos = 0;
  return kNoError;
}

ApiRet ComQueryKind(HFile h, ComKind* kind) {
  Use use(h);
  if (!use) return kErrorInvalidHandle;
  if (kind != nullptr) *kind = use->kind;
  return kNoError;
}

ApiRet DosRead(HFile h, void* buffer, std::uint32_t size, std::uint32_t* actual) {
  if (actual != nullptr) *actual = 0;
  Use use(h);
  if (!use) return kErrorInvalidHandle;
  if (size == 0) return kNoError;
  if (use->telnet.load()) {
    for (;;) {
      const ApiRet rc = AwaitTelnetInput(*use, -1);
      if (rc != kNoError) return rc;
      std::lock_guard<std::mutex> lock(use->read_mutex);
      const std::size_t n = std::min<std::size_t>(size, DecodedWaiting(*use));
      if (n == 0 && !use->input_ended) continue;  // another reader took it
      std::memcpy(buffer, use->decoded.data() + use->decoded_pos, n);
      use->decoded_pos += n;
      if (actual != nullptr) *actual = static_cast<std::uint32_t>(n);
      return kNoError;
    }
  }
  for (;;) {
    ApiRet rc = AwaitInput(*use, -1);
    if (rc != kNoError) return rc;
    // Another reader may have taken the bytes since poll: a socket must
    // then not block in the kernel, where no wake-up reaches it.
    ssize_t n = use->kind == ComKind::kSocket ? ::recv(use->fd, buffer, size, MSG_DONTWAIT)
                                              : ::read(use->fd, buffer, size);
    if (n >= 0) {
      if (actual != nullptr) *actual = static_cast<std::uint32_t>(n);
      return kNoError;
    }
    if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) return kErrorReadFault;
  }
}

ApiRet DosWrite(HFile h, const void* buffer, std::uint32_t size, std::uint32_t* actual) {
  if (actual != nullptr) *actual = 0;
  Use use(h);
  if (!use) return kErrorInvalidHandle;
  const auto* data = static_cast<const std::uint8_t*>(buffer);
  std::size_t done = 0;
  ApiRet rc = kNoError;
  if (use->telnet.load()) {
    std::vector<std::uint8_t> escaped;
    telnet::TelnetCodec::AppendEscaped(data, size, escaped);
    std::size_t sent = 0;
    rc = WriteWhole(*use, escaped.data(), escaped.size(), &sent);
    done = rc == kNoError ? size : telnet::TelnetCodec::SourceBytesSent(data, size, sent);
  } else {
    rc = WriteWhole(*use, data, size, &done);
  }
  if (actual != nullptr) *actual = static_cast<std::uint32_t>(done);
  return rc;
}

ApiRet DosClose(HFile h) {
  StatePtr state = Table().Get(h);
  if (!state) return kErrorInvalidHandle;
  // The state stays in the table, marked closed, until the descriptor is
  // gone: an operation that starts meanwhile must find it closed, not make
  // a fresh state and block on a descriptor about to close.
  state->closed.store(true);
  SignalWake(*state);  // left set: every later wait sees it
  std::unique_lock<std::shared_mutex> no_users(state->in_use);
  if (state->write_fd >= 0) ::close(state->write_fd);
  state->write_fd = -1;
  const bool closed = ::close(state->fd) == 0;
  Table().Forget(h, state);
  return closed ? kNoError : kErrorInvalidHandle;
}

ApiRet ComWaitInput(HFile h, std::int32_t timeout_ms) {
  Use use(h);
  if (!use) return kErrorInvalidHandle;
  if (use->telnet.load()) return AwaitTelnetInput(*use, timeout_ms < 0 ? -1 : timeout_ms);
  return AwaitInput(*use, timeout_ms < 0 ? -1 : timeout_ms);
}

ApiRet ComWakeReader(HFile h) {
  Use use(h);
  if (!use) return kErrorInvalidHandle;
  SignalWake(*use);
  return kNoError;
}

ApiRet ComGetModemInput(HFile h, std::uint8_t* signals) {
  if (signals == nullptr) return kErrorInvalidParameter;
  *signals = 0;
  Use use(h);
  if (!use) return kErrorInvalidHandle;
  if (HangupSignalled() || use->stalled.load()) return kNoError;
  if (use->kind == ComKind::kSerial) {
    int bits = 0;
    if (::ioctl(use->fd, TIOCMGET, &bits) != 0) return kErrorReadFault;
    if (bits & TIOCM_CTS) *signals |= kModemCts;
    if (bits & TIOCM_DSR) *signals |= kModemDsr;
    if (bits & TIOCM_RNG) *signals |= kModemRi;
    if (bits & TIOCM_CAR) *signals |= kModemDcd;
    return kNoError;
  }
  if (!use->dtr_dropped.load() && PeerPresent(*use)) *signals = kModemDcd | kModemDsr | kModemCts;
  return kNoError;
}

ApiRet ComSetModemControl(HFile h, std::uint8_t on_mask, std::uint8_t and_mask,
                          std::uint16_t* com_error) {
  if (com_error != nullptr) *com_error = 0;
  Use use(h);
  if (!use) return kErrorInvalidHandle;
  constexpr std::uint8_t kLines = kControlDtr | kControlRts;
  std::uint8_t raise = on_mask & kLines;
  std::uint8_t drop = static_cast<std::uint8_t>(~and_mask) & kLines;
  if (raise & drop) return kErrorInvalidParameter;
  if (use->kind == ComKind::kSerial) {
    int up = ((raise & kControlDtr) ? TIOCM_DTR : 0) | ((raise & kControlRts) ? TIOCM_RTS : 0);
    int down = ((drop & kControlDtr) ? TIOCM_DTR : 0) | ((drop & kControlRts) ? TIOCM_RTS : 0);
    if (up != 0 && ::ioctl(use->fd, TIOCMBIS, &up) != 0) return kErrorWriteFault;
    if (down != 0 && ::ioctl(use->fd, TIOCMBIC, &down) != 0) return kErrorWriteFault;
    return kNoError;
  }
  if (drop & kControlDtr) {
    use->dtr_dropped.store(true);
    // Every copy of a socket shares its shutdown, so the peer sees the end
    // although the BBS keeps its own copy open.
    if (use->kind == ComKind::kSocket) ::shutdown(use->fd, SHUT_RDWR);
  } else if ((raise & kControlDtr) && use->kind != ComKind::kSocket) {
    use->dtr_dropped.store(false);
  }
  return kNoError;
}

ApiRet ComGetReceiveCount(HFile h, std::uint32_t* count) {
  if (count == nullptr) return kErrorInvalidParameter;
  *count = 0;
  Use use(h);
  if (!use) return kErrorInvalidHandle;
  if (use->telnet.load()) {
    std::lock_guard<std::mutex> lock(use->read_mutex);
    PumpTelnet(*use);
    *count = static_cast<std::uint32_t>(DecodedWaiting(*use));
    return kNoError;
  }
  *count = PendingInput(*use);
  return kNoError;
}

ApiRet ComGetTransmitCount(HFile h, std::uint32_t* count) {
  if (count == nullptr) return kErrorInvalidParameter;
  *count = 0;
  Use use(h);
  if (!use) return kErrorInvalidHandle;
  *count = QueuedOutput(*use);
  return kNoError;
}

ApiRet ComGetTransmitStatus(HFile h, std::uint8_t* status) {
  if (status == nullptr) return kErrorInvalidParameter;
  *status = 0;
  std::uint32_t queued = 0;
  ApiRet rc = ComGetTransmitCount(h, &queued);
  if (rc != kNoError) return rc;
  if (queued > 0) *status |= kTransmitQueued;
  return kNoError;
}

ApiRet DevFlushInput(HFile h) { return FlushQueue(h, TCIFLUSH); }

ApiRet DevFlushOutput(HFile h) { return FlushQueue(h, TCOFLUSH); }

}  // namespace os2
