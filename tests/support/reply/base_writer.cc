/*
 * Forks a child that writes messages through the door's base layer and reports the outcome through
 * its exit status. The parent keeps the pid; the first Wait() reaps the child and clears the pid,
 * so a later call, including the destructor's, returns at once.
 */
#include "tests/support/reply/base_writer.h"

#include <sys/wait.h>
#include <unistd.h>

#include "door/msgbase/message_base.h"

namespace qvtest {

BaseWriter::BaseWriter(const std::string& squish_base, const std::string& msg_dir, int count) {
  pid_ = fork();
  if (pid_ != 0) return;
  for (int i = 0; i < count; ++i) {
    for (const bool squish : {true, false}) {
      door::AreaDescriptor area;
      area.baseKind = squish ? door::kBaseKindSquish : door::kBaseKindMsgDir;
      area.areaKind = squish ? door::kAreaKindEchomail : door::kAreaKindLocal;
      area.zone = 1;
      area.net = 234;
      area.node = 56;
      area.path = squish ? squish_base : msg_dir + "/";
      area.text = "Written beside the tossers.\r";
      door::ReplyFields fields;
      fields.from = "Other Program";
      fields.to = "All";
      fields.subject = "Writer " + std::to_string(i);
      std::int32_t number = 0;
      // _exit skips the exit handlers and buffered output copied from the parent, which would
      // otherwise run or be flushed a second time.
      if (door::BaseWriteMessage(area, fields, number) != 1) _exit(1);
    }
  }
  _exit(0);
}

BaseWriter::~BaseWriter() { Wait(); }

bool BaseWriter::Wait() {
  // Covers a failed fork (-1) and a child already reaped, so a second call returns false even
  // after a success.
  if (pid_ <= 0) return false;
  int status = 0;
  const bool ended = waitpid(pid_, &status, 0) == pid_;
  pid_ = -1;
  return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace qvtest
