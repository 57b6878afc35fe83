// Running a transfer program on a line framed as telnet. The program speaks
// its protocol over a plain line, so it gets one end of a socketpair in the
// line's place, and a relay in this process frames what crosses between
// that end and the caller (see platform/telnet/telnet_relay.h).
#pragma once

#include <string>

#include "platform/os2/exec_program.h"

namespace os2 {

// Runs `request` as ExecProgram does, its COM handle a telnet-framed line,
// with the program on a relay instead of the line itself: under the COM
// handle's number (and as its stdin and stdout with line_as_stdio) the
// program finds its end of the relay. Data the framing had decoded but no
// one had read goes to the program first. Returns what ExecProgram returns,
// or -1 with `failure` set when the relay cannot be set up. When the
// caller's line ends first, the program's line ends with it.
int ExecProgramOnTelnetRelay(const ExecRequest& request, std::string* failure = nullptr);

}  // namespace os2
