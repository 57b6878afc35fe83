/*
 * Answers command-line requests for information, so that a sysop can read the switches and the
 * version without starting a session. AnswerDoorInfoRequest puts the version text together and
 * hands it, with DoorUsageText as a callback, to the shared request helper, which gets standard
 * output as its destination. The usage text is built around a program name passed in, and neither
 * function keeps state between calls.
 */
#include "door/session/door_usage.h"

#include <iostream>

#include "common/support/program_info.h"
#include "door/state/session_state.h"

namespace door {

std::string DoorUsageText(const std::string& program) {
  // Only the first line depends on the argument. The rest is fixed text, not derived from the code
  // that parses the switches, so a changed switch needs its line here edited by hand.
  return "Usage: " + program + " [switch...]\n"
         "The mail door of the BBS. The BBS starts it through the door command file\n"
         "(QVDOOR.CMD) in the door directory, which holds QVMAIL.PRM. Switches begin\n"
         "with - or /, in any case:\n"
         "  -P<fd>         the caller's line: an open descriptor of a tty, pty or socket\n"
         "  -T<node>       the node (task) number\n"
         "  -L<rate>       the locked rate of the line\n"
         "  -K             local logon of the last caller of the BBS\n"
         "  -K<number>     local logon of that record of the BBS user file\n"
         "  -K<name>       local logon by name (_ stands for a blank)\n"
         "  -D             automatic download: build and send a packet, then end\n"
         "  -U             automatic upload: receive and toss a reply packet, then end\n"
         "  -INSTANT, -COUNT  log off after the automatic upload, at once or after a count\n"
         "  -C<file>       the door's configuration file (default QVMAIL.PRM)\n"
         "  -M<file>, -S<file>, -S=<file>  the BBS's configuration file (MAX.PRM)\n"
         "  -DOWN=<dir>, -UPLOAD=<dir>, -WORK=<dir>, -LOG=<file>\n"
         "                 the download, upload and work directories and the log\n"
         "  -TELNET        telnet line mode, for a caller on a telnet connection\n"
         "  -UTF8, -CP437  the caller's terminal shows UTF-8 or the PC character set\n"
         "                 (otherwise the caller's own choice, or asked of the terminal)\n"
         "  -DIRECT, -FAST the driver mode handed to the protocol module\n"
         "  -NOR           personal mail is not marked received\n"
         "  -MONO          monochrome local screen\n"
         "  -XTX, -XRX, -CTS, -NOCD  flow control and carrier watch (DOS edition)\n"
         "  --help         this text\n"
         "  --version      the version\n"
         "Exit code 0 after a session; 1 when the door cannot start: no line and\n"
         "no -K, a configuration, MAX.PRM or protocol module it cannot open, or an\n"
         "unknown switch. Why is printed on standard error and, once the log is\n"
         "open, logged.\n";
}

bool AnswerDoorInfoRequest(int argc, char** argv) {
  const std::string version = std::string(kDoorVersion) + " (" + kProgramName + ")";
  // DoorUsageText goes in as a function, not as finished text, so the helper supplies the program
  // name and decides whether the text is built.
  return support::AnswerInfoRequest(argc, argv, "qvmail2", version, DoorUsageText, std::cout);
}

}  // namespace door
