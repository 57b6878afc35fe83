// Another program that writes messages into a Squish area and a *.MSG area
// while the door's nodes toss into them: a child process that goes through
// the door's own base layer, as a tosser of a second node does, and
// writes its messages by subject "Writer <n>" into each area.
#pragma once

#include <sys/types.h>

#include <string>

namespace qvtest {

class BaseWriter {
 public:
  // Starts writing `count` messages into each area (Linux paths: the
  // Squish base without extension, the *.MSG directory).
  BaseWriter(const std::string& squish_base, const std::string& msg_dir, int count);
  ~BaseWriter();
  BaseWriter(const BaseWriter&) = delete;
  BaseWriter& operator=(const BaseWriter&) = delete;

  // True when every message was written.
  bool Wait();

 private:
  pid_t pid_ = -1;
};

}  // namespace qvtest
