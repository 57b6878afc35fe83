// The pump waits in poll only for what it can act on: a source is read
// while its direction has room, a side is written while something waits
// for it, and a side with neither is left out of the wait, so a hung-up
// descriptor cannot make poll return without end.
#include "platform/telnet/telnet_relay.h"

#include <errno.h>
#include <limits.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/telnet/telnet_codec.h"

namespace telnet {
namespace {

// How long the program's last output may wait for a caller who takes none
// of it, as long as the door waits for its own output to drain.
constexpr int kDrainStallMs = 10000;

// Bytes on their way to one side: appended at the back, written from the
// front.
class ByteQueue {
 public:
  std::size_t size() const { return bytes_.size() - head_; }
  bool empty() const { return size() == 0; }
  const std::uint8_t* front() const { return bytes_.data() + head_; }
  // The vector to append to; what was written is dropped first once it is
  // half of it.
  std::vector<std::uint8_t>& back() {
    if (head_ > 0 && head_ >= bytes_.size() / 2) {
      bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(head_));
      head_ = 0;
    }
    return bytes_;
  }
  void Consume(std::size_t n) {
    head_ += n;
    if (head_ == bytes_.size()) Clear();
  }
  void Clear() {
    bytes_.clear();
    head_ = 0;
  }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t head_ = 0;
};

// One side of the relay. A socket is used without ever blocking (the line's
// file flags are the BBS's and stay as they are); another descriptor is
// written no more than poll promised room for.
struct End {
  int fd = -1;
  bool socket = false;

  ssize_t ReadSome(std::uint8_t* buffer, std::size_t size) const {
    return socket ? ::recv(fd, buffer, size, MSG_DONTWAIT) : ::read(fd, buffer, size);
  }
  ssize_t WriteSome(const std::uint8_t* data, std::size_t size) const {
    if (socket) return ::send(fd, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
    return ::write(fd, data, std::min<std::size_t>(size, PIPE_BUF));
  }
};

bool IsSocket(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

bool WouldBlock() { return errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK; }

// What one read or write came to.
enum class Step { kGoOn, kEnded };

class Relay {
 public:
  Relay(int line, int program, std::vector<std::uint8_t> pending)
      : line_{line, IsSocket(line)}, program_{program, IsSocket(program)}, scratch_(kRelayBufferSize) {
    codec_.AssumeNegotiated();
    to_program_.back() = std::move(pending);
  }

  RelayEnd Run() {
    for (;;) {
      const short line_events = static_cast<short>((to_program_.size() < kRelayBufferSize ? POLLIN : 0) |
                                                   (to_line_.empty() ? 0 : POLLOUT));
      const short program_events = static_cast<short>((to_line_.size() < kRelayBufferSize ? POLLIN : 0) |
                                                      (to_program_.empty() || program_deaf_ ? 0 : POLLOUT));
      pollfd fds[2] = {{line_events != 0 ? line_.fd : -1, line_events, 0},
                       {program_events != 0 ? program_.fd : -1, program_events, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return EndLine();
      }
      if (LineStep(fds[0].revents, line_events) == Step::kEnded) return EndLine();
      if (ProgramStep(fds[1].revents, program_events) == Step::kEnded) {
        Drain();
        return RelayEnd::kProgramEnded;
      }
    }
  }

 private:
  Step LineStep(short revents, short events) {
    if (revents & POLLNVAL) return Step::kEnded;
    const bool readable = (events & POLLIN) && (revents & (POLLIN | POLLHUP | POLLERR));
    if (readable && FromLine() == Step::kEnded) return Step::kEnded;
    // A line that hung up with no room to read is gone all the same.
    if (!readable && (revents & (POLLHUP | POLLERR))) return Step::kEnded;
    if ((revents & POLLOUT) && Write(line_, to_line_) == Step::kEnded) return Step::kEnded;
    return Step::kGoOn;
  }

  Step ProgramStep(short revents, short events) {
    if (revents & POLLNVAL) return Step::kEnded;
    if ((revents & POLLOUT) && Write(program_, to_program_) == Step::kEnded) {
      // The program reads no more: what it was still due is dropped, and
      // what it writes until it ends still goes to the caller.
      program_deaf_ = true;
      to_program_.Clear();
    }
    const bool readable = (events & POLLIN) && (revents & (POLLIN | POLLHUP | POLLERR));
    if (readable) return FromProgram();
    return Step::kGoOn;
  }

  Step FromLine() {
    const ssize_t n = line_.ReadSome(scratch_.data(), scratch_.size());
    if (n < 0 && WouldBlock()) return Step::kGoOn;
    if (n <= 0) return Step::kEnded;
    // Answers to the client's negotiation go straight into its queue.
    const std::size_t data =
        codec_.Decode(scratch_.data(), static_cast<std::size_t>(n), scratch_.data(), to_line_.back());
    if (!program_deaf_) {
      std::vector<std::uint8_t>& out = to_program_.back();
      out.insert(out.end(), scratch_.begin(), scratch_.begin() + static_cast<std::ptrdiff_t>(data));
    }
    return Step::kGoOn;
  }

  Step FromProgram() {
    const ssize_t n = program_.ReadSome(scratch_.data(), scratch_.size());
    if (n < 0 && WouldBlock()) return Step::kGoOn;
    if (n <= 0) return Step::kEnded;
    TelnetCodec::AppendEscaped(scratch_.data(), static_cast<std::size_t>(n), to_line_.back());
    return Step::kGoOn;
  }

  static Step Write(const End& end, ByteQueue& queue) {
    const ssize_t n = end.WriteSome(queue.front(), queue.size());
    if (n < 0 && WouldBlock()) return Step::kGoOn;
    if (n <= 0) return Step::kEnded;
    queue.Consume(static_cast<std::size_t>(n));
    return Step::kGoOn;
  }

  // The program has ended: the rest of its output goes to the caller while
  // the caller takes it.
  void Drain() {
    while (!to_line_.empty()) {
      pollfd p{line_.fd, POLLOUT, 0};
      const int n = ::poll(&p, 1, kDrainStallMs);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0 || (p.revents & (POLLHUP | POLLERR | POLLNVAL))) return;
      if (Write(line_, to_line_) == Step::kEnded) return;
    }
  }

  RelayEnd EndLine() {
    ::shutdown(program_.fd, SHUT_RDWR);
    return RelayEnd::kLineEnded;
  }

  End line_;
  End program_;
  TelnetCodec codec_{LineEnds::kData};
  ByteQueue to_program_;
  ByteQueue to_line_;
  std::vector<std::uint8_t> scratch_;
  bool program_deaf_ = false;
};

}  // namespace

RelayEnd RunTelnetRelay(int line, int program, std::vector<std::uint8_t> pending) {
  Relay relay(line, program, std::move(pending));
  return relay.Run();
}

}  // namespace telnet
