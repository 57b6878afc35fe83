// A caller's telnet client for tests, written here on its own (it shares no
// code with the system's telnet framing): it connects over TCP on
// 127.0.0.1, negotiates as common clients do (it offers its window size and
// terminal type, asks for the far end's echo and go-ahead suppression, and
// agrees to binary mode both ways when asked), escapes 0xFF in what it
// sends, sends CR as CR NUL outside binary mode and takes commands out of
// what it receives.
//
// Its user side is the test (Send, WaitFor) or a program run behind it
// (RunBehind: a transfer program whose stdin and stdout are the user side).
#pragma once

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace qvtest {

class TelnetPeer {
 public:
  struct Options {
    // Enter goes out as CR LF (some clients' "telnet newline"), else as CR
    // (CR NUL outside binary mode).
    bool enter_as_crlf = false;
    // A NOP command is sent in front of every piece the user side sends.
    bool interleave_nops = false;
  };

  // Listens on 127.0.0.1, connects, accepts; server_fd() is the accepted
  // end (inheritable, for the door or the protocol module). ok() is false
  // on failure.
  TelnetPeer();
  explicit TelnetPeer(const Options& options);
  ~TelnetPeer();
  TelnetPeer(const TelnetPeer&) = delete;
  TelnetPeer& operator=(const TelnetPeer&) = delete;

  bool ok() const { return client_fd_ >= 0 && server_fd_ >= 0; }
  int server_fd() const { return server_fd_; }
  // Closes the test's copy of the server end once the program has it.
  void CloseServerEnd();

  // The user types `bytes`.
  void Send(const std::string& bytes);
  // The data the server sent (commands taken out).
  std::string Received();
  // As the door line's helpers: waits for `text` after `from`; the
  // position after it, or npos on time-out.
  std::size_t WaitFor(const std::string& text, int timeout_ms = 10000, std::size_t from = 0);
  std::size_t SendUntil(const std::string& bytes, const std::string& text, std::size_t from = 0, int tries = 20,
                        int interval_ms = 500);
  // Waits until the server has closed or shut down the connection.
  bool WaitForHangup(int timeout_ms = 10000);

  // Waits until binary mode is agreed both ways (and the server's echo and
  // go-ahead suppression are on); false on time-out.
  bool WaitForBinaryBothWays(int timeout_ms = 10000);
  // Options the server enabled on its side (WILL) and asked of us (DO).
  std::set<int> ServerWill();
  std::set<int> ServerDo();
  // How many times the server answered a request of ours it had already
  // answered (a negotiation loop shows here).
  int RepeatedAnswers();
  // Bytes the server sent that are neither data nor a well-formed command.
  int StrayBytes();

  // Runs argv (found on PATH) in `cwd` with stdin and stdout on the user
  // side and stderr into `log_path`; the pump feeds it from now on.
  bool RunBehind(const std::vector<std::string>& argv, const std::string& cwd, const std::string& log_path);
  // Waits for that program: its exit status, 128 + signal, or -1 after
  // `timeout_ms` (then it is killed).
  int WaitBehind(int timeout_ms = 60000);
  // Waits until the program behind has been given `count` data bytes;
  // false on time-out.
  bool WaitDeliveredBehind(std::size_t count, int timeout_ms = 30000);

  // The caller drops the line: the connection is shut down both ways, as
  // the far end of a hang-up sees it.
  void Hangup();

 private:
  void Pump();
  void OnNetwork(const unsigned char* data, std::size_t size);
  void Command(unsigned char verb, unsigned char option);
  void SendRaw(const std::string& bytes);
  // The wire form of user bytes; `typed` applies the Enter choice.
  std::string Escape(const std::string& bytes, bool typed);
  void Deliver(const std::string& data);

  Options options_;
  int client_fd_ = -1;
  int server_fd_ = -1;
  std::atomic<int> program_fd_{-1};  // our end of the program's user side
  pid_t program_pid_ = -1;
  int stop_pipe_[2] = {-1, -1};
  std::mutex mutex_;
  std::mutex write_mutex_;
  std::condition_variable changed_;
  std::string received_;
  std::size_t delivered_behind_ = 0;
  bool eof_ = false;
  // Parser of the server's bytes.
  int state_ = 0;
  unsigned char verb_ = 0;
  // Negotiated state: options in effect on our side and the server's, and
  // our requests still waiting for their answer.
  std::set<int> we_will_;
  std::set<int> they_will_;
  std::set<int> we_will_asked_;
  std::set<int> they_will_asked_;
  int repeated_answers_ = 0;
  int stray_bytes_ = 0;
  std::thread pump_;
};

}  // namespace qvtest
