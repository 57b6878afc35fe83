// The reader of the door's control file TWXYZCTL.<nnn>: one transfer's
// port, rates, protocol, caller and files, one item a line.
#pragma once

#include <string>

#include "proto/protocol_job.h"

namespace proto {

// Lines of the control file (counted from 1).
inline constexpr int kLinePortHandle = 1;
inline constexpr int kLineLockedRate = 2;
inline constexpr int kLineConnectRate = 3;
inline constexpr int kLineDriverType = 4;
inline constexpr int kLineProtocol = 5;
inline constexpr int kLineUserName = 6;
inline constexpr int kLineTopRow = 7;
inline constexpr int kFirstNameLine = 13;  // lines 8 to 12 are not read

inline constexpr long kHighestControlFileNumber = 999;

// "TWXYZCTL." and the number as three digits.
std::string ControlFileName(long number);

// Fills `job` from the control file of that number in the current
// directory and completes it (CompleteJob); a usage error when the number
// is outside 0 to 999, the file is missing or the job is faulty.
UsageError ReadProtocolControlFile(long number, ProtocolJob& job);

}  // namespace proto
