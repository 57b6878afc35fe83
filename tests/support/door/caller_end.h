// The caller's end of a socketpair line for transfers: the test reads what
// the door sends until it asks for the transfer, hands the end to a real
// transfer program (Debian's sz or rz) as its standard input and output,
// then reads on in the background so that the door's output always drains.
#pragma once

#include <string>
#include <thread>
#include <vector>

namespace qvtest {

class CallerEnd {
 public:
  CallerEnd();
  ~CallerEnd();
  CallerEnd(const CallerEnd&) = delete;
  CallerEnd& operator=(const CallerEnd&) = delete;

  bool ok() const { return ok_; }
  // The descriptor the door gets (inheritable).
  int door_end() const { return fds_[0]; }
  // Closes the test's copy of the door's end once the door has it.
  void CloseDoorEnd();
  // Reads until `text` has come (or 30 s passed); true when it came.
  bool ReadUntil(const std::string& text);
  // What was read so far.
  const std::string& received() const { return received_; }
  // Runs `argv` in `cwd` on the caller's end; its wait status.
  int Run(const std::vector<std::string>& argv, const std::string& cwd);
  // Reads off whatever else the door sends, until it hangs up.
  void DrainInBackground();

 private:
  int fds_[2] = {-1, -1};
  bool ok_ = false;
  std::string received_;
  std::thread reader_;
};

}  // namespace qvtest
