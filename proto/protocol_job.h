// One job of the protocol module: what to move, which way, with which
// protocol, over which handle. Filled from the command line or the door's
// control file, then completed by the checks that both share.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace proto {

// The protocol codes of the command line and the control file.
enum ProtocolCode : int {
  kNoProtocol = -1,
  kXmodem = 0,
  kXmodem1k = 1,
  kYmodem = 2,
  kYmodemG = 4,
  kZmodem = 7,
  kYmodem1k = 10,
  kZedZap = 11,
};

// The driver types of "/U" and control-file line 4. The first five are kept
// and not used on this system; telnet frames the line as telnet ("/UTEL",
// or 5 from a door in its telnet line mode).
enum DriverType : int {
  kDriverFossil = 0,
  kDriverDigiboard = 1,
  kDriverFast = 2,
  kDriverDirect = 3,
  kDriverDefault = 4,
  kDriverTelnet = 5,
};

// The value that marks a checksum Xmodem job (the engine's option tag).
inline constexpr int kChecksumTag = 1008;

// Longest user name kept, and the window rows allowed for the top border.
inline constexpr std::size_t kMaxUserName = 70;
inline constexpr int kLowestTopRow = 1;
inline constexpr int kHighestTopRow = 8;

struct ProtocolJob {
  int port_handle = 0;
  long connect_rate = -1;  // -1: the port's rate
  long locked_rate = -1;   // -1: open at the line's current rate
  int driver_type = kDriverDefault;
  int protocol = kNoProtocol;
  int send = -1;           // 1 send, 0 receive, -1 not given
  int xmodem_checksum = 0; // kChecksumTag for "XCHK"
  std::string user_name;
  int top_row = kHighestTopRow;
  // Names kept as given: Linux names may hold blanks and any case.
  std::vector<std::string> send_files;
  // A directory ending in "\" or a fixed file name.
  std::string receive_path;
};

// A usage error's message (the text after "Invalid command line"); none
// when the step went well.
using UsageError = std::optional<std::string>;

// True for the protocols that name their files themselves.
bool IsBatchProtocol(int protocol);
// True for Zmodem and ZedZap.
bool IsZmodemFamily(int protocol);
// True for plain Xmodem and Xmodem-1K.
bool IsXmodemFamily(int protocol);

// True when a path ends in "\\" or "/": a directory to receive into.
bool EndsWithSeparator(std::string_view path);

// Reads a direction and protocol from switch text such as "SZAP" or
// "RX1K" (any case); false when the letters name no protocol (the
// direction is set all the same, for the message).
bool ParseProtocolLetters(std::string_view text, ProtocolJob& job);
// The usage error for unknown protocol letters, listing the accepted ones.
std::string UnknownProtocolMessage(bool send);

// Takes one plain name of the command line or the control file: a send
// adds the file (an "@" list file or a wildcard adds what they name),
// a receive takes it as the receive path.
UsageError TakeJobName(ProtocolJob& job, const std::string& name);

// The checks after the arguments: a protocol and direction given, files to
// send, the receive path completed; also blanks for "_" in the user name.
UsageError CompleteJob(ProtocolJob& job);

// A decimal number as the module reads one: leading blanks and a sign,
// digits up to the first other character, 0 when there are none; clamped
// to the range of long.
long ParseDecimal(std::string_view text);

}  // namespace proto
