/*
 * Turns a numbered control file into a complete transfer job. The number picks the file name, and
 * each line's position alone decides which part of the job it sets. The protocol line has to come
 * before the names, because it sets the direction by which TakeJobName reads them. The first error
 * ends the reading; without one, CompleteJob checks the job as a whole.
 */
#include "proto/control_file.h"

#include <cstdint>
#include <cstdio>

#include "platform/fs/dos_fs.h"

namespace proto {
namespace {

// The window row of line 7: only a number below 9 moves the window.
int TopRowFromLine(const std::string& line) {
  // ParseDecimal reads empty text as 0, which would count as a row number and not as the default.
  if (line.empty()) return kHighestTopRow;
  long row = ParseDecimal(line);
  if (row > kHighestTopRow) return kHighestTopRow;
  return row < kLowestTopRow ? kLowestTopRow : static_cast<int>(row);
}

UsageError TakeLine(int number, const std::string& line, ProtocolJob& job) {
  switch (number) {
    case kLinePortHandle: job.port_handle = static_cast<int>(ParseDecimal(line)); break;
    case kLineLockedRate:
      if (!line.empty()) job.locked_rate = ParseDecimal(line);
      break;
    case kLineConnectRate: job.connect_rate = ParseDecimal(line); break;
    case kLineDriverType: job.driver_type = static_cast<int>(ParseDecimal(line)); break;
    case kLineProtocol:
      // job.send is already set when the letters match nothing, so the message can name the
      // direction.
      if (!ParseProtocolLetters(line, job)) return UnknownProtocolMessage(job.send == 1);
      break;
    case kLineUserName: job.user_name = line.substr(0, kMaxUserName); break;
    case kLineTopRow: job.top_row = TopRowFromLine(line); break;
    default:
      if (number >= kFirstNameLine) return TakeJobName(job, line);
      break;
  }
  return std::nullopt;
}

}  // namespace

std::string ControlFileName(long number) {
  char name[32];
  // Number 7 gives TWXYZCTL.007.
  std::snprintf(name, sizeof name, "TWXYZCTL.%.3ld", number);
  return name;
}

UsageError ReadProtocolControlFile(long number, ProtocolJob& job) {
  if (number < 0 || number > kHighestControlFileNumber) return "-- Invalid Control File Number Requested.";
  dosfs::TextReader reader;
  if (!reader.Open(ControlFileName(number))) return "-- Control file number specified was not found.";
  std::string line;
  // Lines are read whole: a path may be longer than any fixed buffer.
  for (int number_of_line = 1; reader.ReadLine(line, SIZE_MAX); ++number_of_line)
    if (UsageError error = TakeLine(number_of_line, line, job)) return error;
  reader.Close();
  return CompleteJob(job);
}

}  // namespace proto
