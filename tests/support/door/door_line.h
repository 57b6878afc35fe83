// The caller's end of a door's line: a socketpair (or a pty) whose door end
// is handed to the door as its COM handle, while the test plays the caller
// on the other end. A reader thread collects what the door sends, so the
// door's drains always complete; tests wait for texts with a bounded wait.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace qvtest {

// kTcp: a TCP connection over 127.0.0.1 whose caller end has a small
// receive buffer, so that a caller who stops reading stalls the door's
// output after a few kilobytes, as a remote caller's would.
enum class DoorLineKind { kSocketPair, kPty, kTcp };

// A connected stream pair of `kind` (kSocketPair or kTcp): [0] the door's
// end (inheritable), [1] the caller's end (close-on-exec). Aborts when the
// system refuses one.
struct LineEnds {
  int door = -1;
  int caller = -1;
};
LineEnds ConnectLineEnds(DoorLineKind kind);

class DoorLine {
 public:
  explicit DoorLine(DoorLineKind kind = DoorLineKind::kSocketPair);
  ~DoorLine();
  DoorLine(const DoorLine&) = delete;
  DoorLine& operator=(const DoorLine&) = delete;

  // The descriptor the door gets (inheritable).
  int door_fd() const { return door_fd_; }
  // Closes the test's copy of the door's end (after the door has it, the
  // way the BBS would keep or drop its own copy).
  void CloseDoorEnd();

  // Sends bytes as the caller typed them (nothing once the caller hung up).
  void Send(const std::string& bytes);
  // Everything the door sent so far.
  std::string Received();
  // Waits until `text` appears in what was received after `from` (a
  // position in Received()); returns the position after it, or npos after
  // `timeout_ms` of real time.
  std::size_t WaitFor(const std::string& text, int timeout_ms = 10000, std::size_t from = 0);
  // Sends `bytes` and waits for `text` after `from`; sends again (up to
  // `tries` times, waiting `interval_ms` each) while it does not come: the
  // door drops what was typed ahead whenever it opens its line editor or a
  // menu, so a caller who typed before it got there types again. Each send
  // is one write, which the door takes whole or drops whole. Returns the
  // position after the text, or npos.
  std::size_t SendUntil(const std::string& bytes, const std::string& text, std::size_t from = 0,
                        int tries = 20, int interval_ms = 500);
  // Waits until the door ends its side of the line (end of file); false on
  // time-out.
  bool WaitForHangup(int timeout_ms = 10000);
  bool HungUp();
  // The caller hangs up: our end closes and nothing more is read.
  void CloseCallerEnd();
  // The caller stops reading but stays on the line.
  void StopReading();

 private:
  void Pump();

  int door_fd_ = -1;
  int caller_fd_ = -1;
  int stop_pipe_[2] = {-1, -1};
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string received_;
  bool eof_ = false;
  std::thread reader_;
};

}  // namespace qvtest
