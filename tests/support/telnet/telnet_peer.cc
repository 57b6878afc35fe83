// The client's rules are the usual ones: a request that is in effect is
// not answered, the answer to our own request gets no reply, a refusal is
// accepted.
#include "tests/support/telnet/telnet_peer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "tests/support/common/loopback_tcp.h"

namespace qvtest {
namespace {

// Plays the client end of a telnet connection whose server end goes to the program under test. The
// pump thread reads the socket, and OnNetwork splits the bytes into commands, which Command
// answers, and data, which Deliver puts into received_ or hands to the program behind. What the
// test types and what that program writes pass through Escape to the socket. mutex_ guards the
// parser, the negotiated sets and the received data; write_mutex_ keeps each send in one piece.
// mutex_ may be held while write_mutex_ is taken, but not the other way round.
constexpr unsigned char kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251, kSb = 250, kSe = 240,
                        kNop = 241;
constexpr int kBinary = 0, kEcho = 1, kSuppressGoAhead = 3, kTerminalType = 24, kWindowSize = 31;

// The values of state_, which the header keeps as a plain int. kData has to stay first, because
// state_ starts at 0.
enum ParseState { kData, kAfterIac, kOption, kSub, kSubIac, kAfterCr };

using Clock = std::chrono::steady_clock;

// Works on sockets only, which is why the program behind gets a socket pair and not pipes.
// MSG_NOSIGNAL turns a closed far end into a false result; a SIGPIPE would end the whole test.
bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

std::string Command3(unsigned char verb, int option) {
  return std::string{static_cast<char>(kIac), static_cast<char>(verb), static_cast<char>(option)};
}

}  // namespace

TelnetPeer::TelnetPeer() : TelnetPeer(Options{}) {}

TelnetPeer::TelnetPeer(const Options& options) : options_(options) {
  const LoopbackTcp line = ConnectLoopbackTcp();
  if (!line.ok()) return;
  client_fd_ = line.connecting;
  server_fd_ = line.accepted;  // inheritable: no close-on-exec
  if (server_fd_ < 0 || ::pipe2(stop_pipe_, O_CLOEXEC) != 0) return;
  // What a client offers and asks for as it connects.
  std::lock_guard<std::mutex> lock(mutex_);
  // Noted as asked before they are sent, so that Command takes the server's DO or WILL as an
  // answer and does not reply to it.
  we_will_asked_ = {kWindowSize, kTerminalType};
  they_will_asked_ = {kSuppressGoAhead, kEcho};
  SendRaw(Command3(kWill, kWindowSize) + Command3(kWill, kTerminalType) + Command3(kDo, kSuppressGoAhead) +
          Command3(kDo, kEcho));
  pump_ = std::thread([this] { Pump(); });
}

TelnetPeer::~TelnetPeer() {
  if (stop_pipe_[1] >= 0) {
    const char stop = 1;
    [[maybe_unused]] ssize_t n = ::write(stop_pipe_[1], &stop, 1);
  }
  // The pump uses these descriptors, so it has to end before they are closed. After the join,
  // program_fd_ is -1 if the pump has already closed it.
  if (pump_.joinable()) pump_.join();
  if (program_pid_ > 0) {
    ::kill(program_pid_, SIGKILL);
    ::waitpid(program_pid_, nullptr, 0);
  }
  for (int fd : {client_fd_, server_fd_, program_fd_.load(), stop_pipe_[0], stop_pipe_[1]}) {
    if (fd >= 0) ::close(fd);
  }
}

// The client sees the end of the connection only when every copy of this descriptor is closed, so
// a copy kept here would hide the server's exit. ok() is false from here on.
void TelnetPeer::CloseServerEnd() {
  if (server_fd_ >= 0) ::close(server_fd_);
  server_fd_ = -1;
}

// Must not take mutex_: the constructor and Command call it with that lock held.
void TelnetPeer::SendRaw(const std::string& bytes) {
  std::lock_guard<std::mutex> lock(write_mutex_);
  WriteAll(client_fd_, bytes.data(), bytes.size());
}

// The caller holds mutex_, since the binary state decides how CR goes out. Outside binary mode
// "a", CR, 0xFF becomes "a", CR, NUL, 0xFF, 0xFF.
std::string TelnetPeer::Escape(const std::string& bytes, bool typed) {
  const bool binary = we_will_.count(kBinary) != 0;
  std::string out;
  if (options_.interleave_nops) out += std::string{static_cast<char>(kIac), static_cast<char>(kNop)};
  for (char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    if (u == kIac) {
      out += "\xFF\xFF";
    } else if (u == '\r' && typed && options_.enter_as_crlf) {
      // Tested before the binary case, so a typed Enter is CR LF in binary mode too.
      out += "\r\n";
    } else if (u == '\r' && !binary) {
      // The length is given because the string would otherwise end at the NUL.
      out += std::string("\r\0", 2);
    } else {
      out += c;
    }
  }
  return out;
}

void TelnetPeer::Send(const std::string& bytes) {
  std::string wire;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    wire = Escape(bytes, true);
  }
  // Sent after mutex_ is released, so that a send that blocks does not keep the pump from taking
  // in data.
  SendRaw(wire);
}

std::string TelnetPeer::Received() {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

// The result can be passed as `from` to the next wait, so that the same text is not matched twice:
// "login:" found at 0 gives 6. A hang-up ends the wait early.
std::size_t TelnetPeer::WaitFor(const std::string& text, int timeout_ms, std::size_t from) {
  std::unique_lock<std::mutex> lock(mutex_);
  std::size_t at = std::string::npos;
  changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] {
    at = received_.find(text, std::min(from, received_.size()));
    return at != std::string::npos || eof_;
  });
  if (at == std::string::npos) at = received_.find(text, std::min(from, received_.size()));
  return at == std::string::npos ? at : at + text.size();
}

// The bytes may arrive several times, so use it only where repeats do no harm. `from` stays the
// same, so a late reply to an earlier try counts. The defaults give 20 tries of 500 ms, about 10
// seconds.
std::size_t TelnetPeer::SendUntil(const std::string& bytes, const std::string& text, std::size_t from, int tries,
                                  int interval_ms) {
  for (int i = 0; i < tries; ++i) {
    Send(bytes);
    const std::size_t at = WaitFor(text, interval_ms, from);
    if (at != std::string::npos) return at;
  }
  return std::string::npos;
}

bool TelnetPeer::WaitForHangup(int timeout_ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return eof_; });
}

// This side never asks for binary mode itself, so the server has to start that part.
bool TelnetPeer::WaitForBinaryBothWays(int timeout_ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] {
    return we_will_.count(kBinary) && they_will_.count(kBinary) && they_will_.count(kEcho) &&
           they_will_.count(kSuppressGoAhead);
  });
}

// Holds only what this client accepted; an offer it refused does not show.
std::set<int> TelnetPeer::ServerWill() {
  std::lock_guard<std::mutex> lock(mutex_);
  return they_will_;
}

std::set<int> TelnetPeer::ServerDo() {
  std::lock_guard<std::mutex> lock(mutex_);
  return we_will_;
}

int TelnetPeer::RepeatedAnswers() {
  std::lock_guard<std::mutex> lock(mutex_);
  return repeated_answers_;
}

int TelnetPeer::StrayBytes() {
  std::lock_guard<std::mutex> lock(mutex_);
  return stray_bytes_;
}

// True means only that the fork worked. A directory that cannot be entered shows up in WaitBehind
// as exit 126, a program that cannot be run as 127.
bool TelnetPeer::RunBehind(const std::vector<std::string>& argv, const std::string& cwd,
                           const std::string& log_path) {
  int pair[2];
  if (argv.empty() || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return false;
  program_pid_ = ::fork();
  if (program_pid_ == 0) {
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    const int log = ::open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(pair[1], STDIN_FILENO);
    ::dup2(pair[1], STDOUT_FILENO);
    if (log >= 0) ::dup2(log, STDERR_FILENO);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ::close(pair[1]);
  if (program_pid_ < 0) {
    ::close(pair[0]);
    return false;
  }
  // The pump notices the new descriptor within its 50 ms poll. Data that came earlier stays in
  // received_ and is not passed on.
  program_fd_.store(pair[0]);
  return true;
}

int TelnetPeer::WaitBehind(int timeout_ms) {
  if (program_pid_ <= 0) return -1;
  const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(program_pid_, &status, WNOHANG);
    if (done == program_pid_) break;
    if (Clock::now() >= end) {
      ::kill(program_pid_, SIGKILL);
      ::waitpid(program_pid_, &status, 0);
      // The process is reaped, and its number may be given to another one, which the destructor
      // must not kill.
      program_pid_ = -1;
      return -1;
    }
    ::usleep(20 * 1000);
  }
  program_pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool TelnetPeer::WaitDeliveredBehind(std::size_t count, int timeout_ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  // The wait also ends on a hang-up, so the count is tested once more. It runs on over all
  // programs started behind this peer.
  return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                           [&] { return delivered_behind_ >= count || eof_; }) &&
         delivered_behind_ >= count;
}

// A shutdown, not a close: the pump still polls the descriptor, reads the end of the stream from
// it and sets eof_.
void TelnetPeer::Hangup() { ::shutdown(client_fd_, SHUT_RDWR); }

// Called with mutex_ held. Data given to a program is not kept in received_, so WaitFor does not
// see it.
void TelnetPeer::Deliver(const std::string& data) {
  if (data.empty()) return;
  const int program = program_fd_.load();
  if (program >= 0) {
    WriteAll(program, data.data(), data.size());  // a program that has ended just misses it
    delivered_behind_ += data.size();
    return;
  }
  received_ += data;
}

// Called with mutex_ held; replies go out at once.
void TelnetPeer::Command(unsigned char verb, unsigned char option) {
  const int o = option;
  // DO and DONT concern options on our side, WILL and WONT those on the server's. The sets and
  // reply verbs chosen here let the same steps serve both: DO 0 is answered with WILL 0, WILL 0
  // with DO 0.
  const bool about_us = verb == kDo || verb == kDont;
  std::set<int>& on = about_us ? we_will_ : they_will_;
  std::set<int>& asked = about_us ? we_will_asked_ : they_will_asked_;
  const unsigned char yes = about_us ? kWill : kDo;
  const unsigned char no = about_us ? kWont : kDont;
  if (verb == kWill || verb == kDo) {
    if (on.count(o)) {
      ++repeated_answers_;
      return;
    }
    if (asked.erase(o)) {
      on.insert(o);
    } else {
      const bool agree = about_us ? (o == kBinary || o == kSuppressGoAhead || o == kWindowSize || o == kTerminalType)
                                  : (o == kBinary || o == kEcho || o == kSuppressGoAhead);
      if (agree) on.insert(o);
      SendRaw(Command3(agree ? yes : no, o));
    }
    // Reached after an answer to our offer as well as after a new request. A repeated DO has
    // returned above and gets no second size.
    if (about_us && o == kWindowSize && on.count(o)) {
      // 80 columns, 24 rows, with an IAC-free size.
      SendRaw(std::string{static_cast<char>(kIac), static_cast<char>(kSb), static_cast<char>(kWindowSize), 0, 80,
                          0, 24, static_cast<char>(kIac), static_cast<char>(kSe)});
    }
    return;
  }
  if (asked.erase(o)) return;  // our request refused
  // An option that is already off gets no reply, which keeps two sides from refusing each other
  // without end.
  if (on.erase(o)) SendRaw(Command3(no, o));
}

// state_ and verb_ outlive the call, so a command cut in two by the network is still read as one.
void TelnetPeer::OnNetwork(const unsigned char* data, std::size_t size) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string out;
  for (std::size_t i = 0; i < size; ++i) {
    const unsigned char b = data[i];
    switch (state_) {
      case kAfterCr:
        state_ = kData;
        if (b == 0) break;  // CR NUL outside binary mode: the CR alone
        // The CR is already in the output; any byte but NUL is handled as usual, so CR LF keeps
        // both and an IAC starts a command.
        [[fallthrough]];
      case kData:
        if (b == kIac) {
          state_ = kAfterIac;
        } else {
          out += static_cast<char>(b);
          if (b == '\r' && !they_will_.count(kBinary)) state_ = kAfterCr;
        }
        break;
      case kAfterIac:
        if (b == kIac) {
          out += static_cast<char>(kIac);
          state_ = kData;
        } else if (b >= kWill) {
          verb_ = b;
          state_ = kOption;
        } else if (b == kSb) {
          state_ = kSub;
        } else {
          if (b < kSe) ++stray_bytes_;
          state_ = kData;
        }
        break;
      case kOption:
        // Data in front of a command is delivered first, so that it goes where it belongs before
        // the options change.
        Deliver(out);
        out.clear();
        Command(verb_, b);
        state_ = kData;
        break;
      case kSub:
        if (b == kIac) state_ = kSubIac;
        break;
      case kSubIac:
        // A doubled IAC is part of the contents; only IAC SE ends the block.
        state_ = b == kSe ? kData : kSub;
        break;
    }
  }
  Deliver(out);
  // Also needed when only commands came, because WaitForBinaryBothWays waits for options, not
  // data.
  changed_.notify_all();
}

void TelnetPeer::Pump() {
  unsigned char buffer[16384];
  for (;;) {
    const int program = program_fd_.load();
    pollfd p[3] = {{client_fd_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}, {program, POLLIN, 0}};
    // The time limit lets the loop pick up a program_fd_ set by RunBehind while it was waiting.
    if (::poll(p, program >= 0 ? 3 : 2, 50) < 0 && errno != EINTR) return;
    if (p[1].revents) return;
    if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      const ssize_t n = ::recv(client_fd_, buffer, sizeof buffer, 0);
      if (n <= 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        eof_ = true;
        changed_.notify_all();
        return;
      }
      OnNetwork(buffer, static_cast<std::size_t>(n));
    }
    if (program >= 0 && (p[2].revents & (POLLIN | POLLHUP | POLLERR))) {
      const ssize_t n = ::recv(program, buffer, sizeof buffer, 0);
      if (n <= 0) {
        // The connection goes on without the program, and later data goes to received_ again.
        program_fd_.store(-1);
        ::close(program);
        continue;
      }
      std::string wire;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        // Not typed: a CR from a program is data, so the Enter choice must not change it.
        wire = Escape(std::string(reinterpret_cast<char*>(buffer), static_cast<std::size_t>(n)), false);
      }
      SendRaw(wire);
    }
  }
}

}  // namespace qvtest
