// The caller's end of a door's line (a socketpair end or a connected TCP
// socket) for tests that run whole transfers: it reads what the door sends
// and, for a transfer, hands the line to a real transfer program (Debian's
// rz or sz), relaying both ways until that program ends.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace qvtest {

class TransferCaller {
 public:
  // `fd` stays the test's to close.
  explicit TransferCaller(int fd) : fd_(fd) {}

  // Reads until `text` arrives after the previous one; false after
  // `timeout_ms` or when the line closed first.
  bool ReadUntil(const std::string& text, int timeout_ms = 60000);
  // Reads on until the door closes the line; false after `timeout_ms`.
  bool ReadToEnd(int timeout_ms = 60000);
  // Runs argv (argv[0] looked up on PATH) in `dir` on the line until it
  // ends; what came after the last text read goes to it first. Returns its
  // exit code (128 + signal; 127 when it cannot run).
  int RunTransfer(const std::string& dir, const std::vector<std::string>& argv);

  const std::string& received() const { return received_; }

 private:
  bool ReadSome(std::chrono::steady_clock::time_point end);

  int fd_;
  std::string received_;
  std::size_t seen_ = 0;
  bool eof_ = false;
};

}  // namespace qvtest
