// Reads go through one large buffer filled by non-blocking reads, writes
// through one large buffer drained by non-blocking writes; while a write
// waits for room the input side keeps being drained, so two peers that
// both write can never block each other.
#include "platform/serial/greenleaf_port.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstring>

namespace serial {
namespace {

constexpr std::size_t kInputBuffer = 256 * 1024;
constexpr std::size_t kOutputBuffer = 256 * 1024;

struct RateCode {
  long rate;
  speed_t code;
};
constexpr std::array<RateCode, 17> kRates{{{50, B50},       {110, B110},      {300, B300},
                                           {600, B600},     {1200, B1200},    {2400, B2400},
                                           {4800, B4800},   {9600, B9600},    {19200, B19200},
                                           {38400, B38400}, {57600, B57600},  {115200, B115200},
                                           {230400, B230400}, {460800, B460800}, {500000, B500000},
                                           {576000, B576000}, {921600, B921600}}};
// A line without a rate of its own (a socket, a pty asked for -1) reports this.
constexpr long kDefaultRate = 115200;

long NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

GreenleafPort::GreenleafPort(int handle, long rate, char parity, int data_bits, int stop_bits)
    : fd_(handle) {
  saved_flags_ = handle >= 0 ? fcntl(handle, F_GETFL) : -1;
  if (saved_flags_ < 0) {
    closed_ = true;
    return;
  }
  struct stat st {};
  is_socket_ = fstat(handle, &st) == 0 && S_ISSOCK(st.st_mode);
  is_tty_ = isatty(handle) == 1;
  if ((parity != 'N' && parity != 'E' && parity != 'O') || (data_bits != 7 && data_bits != 8) ||
      (stop_bits != 1 && stop_bits != 2)) {
    closed_ = true;
    return;
  }
  try {
    in_.resize(kInputBuffer);
    out_.reserve(kOutputBuffer);
  } catch (...) {
    status_ = kPortNoMemory;
    closed_ = true;
    return;
  }
  rate_ = rate > 0 ? rate : kDefaultRate;
  if (is_tty_ && !ApplyLine(rate, parity, data_bits, stop_bits)) {
    closed_ = true;
    return;
  }
  int modem = 0;
  has_modem_lines_ = is_tty_ && ioctl(handle, TIOCMGET, &modem) == 0;
  fcntl(handle, F_SETFL, saved_flags_ | O_NONBLOCK);
  status_ = kPortOk;
}

bool GreenleafPort::ApplyLine(long rate, char parity, int data_bits, int stop_bits) {
  if (tcgetattr(fd_, &saved_termios_) != 0) {
    status_ = kPortInvalid;
    return false;
  }
  saved_line_ = true;
  struct termios t = saved_termios_;
  if (rate > 0) {
    const RateCode* found = nullptr;
    for (const auto& r : kRates)
      if (r.rate == rate) found = &r;
    if (!found) {
      status_ = kPortIllegalRate;
      saved_line_ = false;
      return false;
    }
    cfsetispeed(&t, found->code);
    cfsetospeed(&t, found->code);
  } else {
    speed_t now = cfgetospeed(&t);
    for (const auto& r : kRates)
      if (r.code == now) rate_ = r.rate;
  }
  cfmakeraw(&t);
  t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB);
  t.c_cflag |= (data_bits == 7 ? CS7 : CS8) | CREAD | CLOCAL;
  if (parity != 'N') t.c_cflag |= PARENB | (parity == 'O' ? PARODD : 0);
  if (stop_bits == 2) t.c_cflag |= CSTOPB;
  t.c_iflag &= ~(IXON | IXOFF | IXANY);
  t.c_cflag &= ~CRTSCTS;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  if (tcsetattr(fd_, TCSANOW, &t) != 0) {
    status_ = kPortInvalid;
    saved_line_ = false;
    return false;
  }
  return true;
}

GreenleafPort::~GreenleafPort() { Close(); }

void GreenleafPort::Close() {
  if (closed_) return;
  closed_ = true;
  int keep = timing.write_ms;
  timing.write_ms = 2000;
  if (!lost_) Flush();
  timing.write_ms = keep;
  if (saved_line_) tcsetattr(fd_, TCSADRAIN, &saved_termios_);
  fcntl(fd_, F_SETFL, saved_flags_);
  transfer.file.Close();
}

void GreenleafPort::SetTelnet() {
  telnet_ = std::make_unique<telnet::TelnetCodec>(telnet::LineEnds::kData);
  telnet_->AssumeNegotiated();
}

std::size_t GreenleafPort::TakeRead(std::size_t n) {
  if (!telnet_) {
    in_end_ += n;
    return n;
  }
  std::uint8_t* at = in_.data() + in_end_;
  const std::size_t data = telnet_->Decode(at, n, at, telnet_replies_);
  in_end_ += data;
  return data;
}

void GreenleafPort::SetXonXoff(bool on) {
  xon_xoff_ = on;
  struct termios t {};
  if (!is_tty_ || tcgetattr(fd_, &t) != 0) return;
  if (on)
    t.c_iflag |= IXON | IXOFF;
  else
    t.c_iflag &= ~(IXON | IXOFF);
  tcsetattr(fd_, TCSANOW, &t);
}

void GreenleafPort::SetCtsHandshake(bool on) {
  cts_handshake_ = on;
  struct termios t {};
  if (!is_tty_ || tcgetattr(fd_, &t) != 0) return;
  if (on)
    t.c_cflag |= CRTSCTS;
  else
    t.c_cflag &= ~CRTSCTS;
  tcsetattr(fd_, TCSANOW, &t);
}

bool GreenleafPort::Carrier() {
  if (status_ != kPortOk || lost_) return false;
  if (has_modem_lines_) {
    int modem = 0;
    if (ioctl(fd_, TIOCMGET, &modem) == 0) return (modem & TIOCM_CAR) != 0;
  }
  struct pollfd p {fd_, POLLIN, 0};
#ifdef POLLRDHUP
  if (is_socket_) p.events |= POLLRDHUP;
#endif
  if (poll(&p, 1, 0) > 0) {
    bool hung_up = (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
#ifdef POLLRDHUP
    if (p.revents & POLLRDHUP) hung_up = true;
#endif
    // What the peer sent before it left still counts: the line is lost
    // once that has been read.
    int pending = 0;
    if (hung_up && (ioctl(fd_, FIONREAD, &pending) != 0 || pending == 0)) lost_ = true;
  }
  return !lost_;
}

void GreenleafPort::PurgeInput() {
  in_pos_ = in_end_ = 0;
  if (is_tty_) tcflush(fd_, TCIFLUSH);
  if (status_ != kPortOk) return;
  // A socket has no driver queue to drop: read off what is there now.
  for (;;) {
    ssize_t n = read(fd_, in_.data(), in_.size());
    if (n > 0) {
      // The negotiation in what is dropped is still answered.
      TakeRead(static_cast<std::size_t>(n));
      in_pos_ = in_end_ = 0;
      continue;
    }
    if (n == 0) lost_ = true;
    break;
  }
  in_pos_ = in_end_ = 0;
}

void GreenleafPort::PurgeOutput() {
  out_.clear();
  if (is_tty_) tcflush(fd_, TCOFLUSH);
}

int GreenleafPort::FillInput(int timeout_ms) {
  // A receiver that stopped taking output sends nothing worth a wait.
  if (status_ != kPortOk || stalled_) return kLineLost;
  if (in_pos_ == in_end_) in_pos_ = in_end_ = 0;
  if (in_end_ == in_.size()) {
    if (in_pos_ == 0) return 0;  // full: the caller must consume first
    std::memmove(in_.data(), in_.data() + in_pos_, in_end_ - in_pos_);
    in_end_ -= in_pos_;
    in_pos_ = 0;
  }
  // Pending output goes first when we are about to wait: a peer that waits
  // for it will not answer.
  if (timeout_ms > 0 && (!out_.empty() || !telnet_replies_.empty()) && !Flush()) return kLineLost;
  long deadline = NowMs() + timeout_ms;
  // After a read that drained the line, a read now would only say EAGAIN:
  // wait first.
  bool wait_first = drained_ && timeout_ms > 0;
  for (;;) {
    if (wait_first) {
      wait_first = false;
      struct pollfd p {fd_, POLLIN, 0};
      if (poll(&p, 1, timeout_ms) == 0) return 0;
    }
    std::size_t room = in_.size() - in_end_;
    ssize_t n = read(fd_, in_.data() + in_end_, room);
    if (n > 0) {
      drained_ = static_cast<std::size_t>(n) < room;
      const std::size_t added = TakeRead(static_cast<std::size_t>(n));
      if (added > 0) return static_cast<int>(added);
      // Only telnet commands came: answer them and wait on for data.
      if (!telnet_replies_.empty() && !Flush()) return kLineLost;
      if (timeout_ms <= 0 || NowMs() >= deadline) return 0;
      continue;
    }
    drained_ = false;
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
      lost_ = true;
      return kLineLost;
    }
    if (lost_) return kLineLost;
    long left = deadline - NowMs();
    if (left <= 0) return 0;
    struct pollfd p {fd_, POLLIN, 0};
    int r = poll(&p, 1, static_cast<int>(left));
    if (r == 0) return 0;
    if (r > 0 && (p.revents & (POLLERR | POLLNVAL))) {
      lost_ = true;
      return kLineLost;
    }
    // POLLHUP with data still queued: the read above drains it first.
  }
}

int GreenleafPort::ReadByteSlow(int timeout_ms) {
  int n = FillInput(timeout_ms);
  if (n == kLineLost && in_pos_ == in_end_) return kLineLost;
  if (in_pos_ == in_end_) return kLineTimeout;
  return in_[in_pos_++];
}

bool GreenleafPort::Write(const void* data, std::size_t size) {
  if (status_ != kPortOk || lost_) return false;
  const auto* p = static_cast<const std::uint8_t*>(data);
  if (telnet_) {
    for (std::size_t i = 0; i < size; ++i) {
      if (out_.size() + 2 > kOutputBuffer && !Flush()) return false;
      out_.push_back(p[i]);
      if (p[i] == telnet::kIac) out_.push_back(telnet::kIac);
    }
    return true;
  }
  if (out_.size() + size <= kOutputBuffer) {
    out_.insert(out_.end(), p, p + size);
    return true;
  }
  if (!Flush()) return false;
  if (size >= kOutputBuffer) return WriteOut(p, size);
  out_.insert(out_.end(), p, p + size);
  return true;
}

bool GreenleafPort::Flush() {
  if (!telnet_replies_.empty()) {
    // Whole commands, between whole escaped bytes: they may go out here.
    out_.insert(out_.end(), telnet_replies_.begin(), telnet_replies_.end());
    telnet_replies_.clear();
  }
  if (out_.empty()) return !lost_;
  bool ok = WriteOut(out_.data(), out_.size());
  out_.clear();
  return ok;
}

bool GreenleafPort::WriteOut(const std::uint8_t* data, std::size_t size) {
  if (status_ != kPortOk || lost_) return false;
  // The time-out runs from the last byte the line took: a slow reader is
  // never cut off while bytes move.
  long deadline = NowMs() + timing.write_ms;
  while (size > 0) {
    ssize_t n = is_socket_ ? send(fd_, data, size, MSG_NOSIGNAL) : write(fd_, data, size);
    if (n > 0) {
      data += n;
      size -= static_cast<std::size_t>(n);
      handed_out_ += static_cast<std::uint64_t>(n);
      deadline = NowMs() + timing.write_ms;
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      lost_ = true;
      return false;
    }
    long left = deadline - NowMs();
    if (left <= 0) {
      // A receiver that takes nothing for the whole time-out has gone as
      // surely as one that hung up: no engine waits on it again.
      lost_ = stalled_ = true;
      return false;
    }
    struct pollfd p {fd_, POLLOUT, 0};
    bool room_for_input = in_end_ < in_.size();
    if (room_for_input) p.events |= POLLIN;
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    if (p.revents & (POLLERR | POLLNVAL)) {
      lost_ = true;
      return false;
    }
    if ((p.revents & POLLIN) && room_for_input) {
      ssize_t r = read(fd_, in_.data() + in_end_, in_.size() - in_end_);
      if (r > 0) TakeRead(static_cast<std::size_t>(r));
      if (r == 0) {
        lost_ = true;
        return false;
      }
    }
    if ((p.revents & POLLHUP) && !(p.revents & POLLOUT)) {
      lost_ = true;
      return false;
    }
  }
  return true;
}

}  // namespace serial
