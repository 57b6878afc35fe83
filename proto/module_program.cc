/*
 * Sets up the process for the protocol module and runs it. Requests for information are answered
 * first and end the program; otherwise the streams, the clock, the local screen's opener and the
 * port mapping are gathered into one ModuleDevices, and ProtocolModuleMain does the rest. The
 * screen is not opened here: the module gets a function for it, since the line's descriptor has to
 * be known before the screen can be told apart from it.
 */
#include "proto/module_program.h"

#include <sys/stat.h>
#include <unistd.h>

#include <iostream>
#include <string>

#include "common/support/program_info.h"

#include "platform/os2/com_handle.h"
#include "platform/term/real_terminal.h"
#include "proto/protocol_module.h"
#include "proto/status_window.h"

namespace proto {
namespace {

// The door may hand a transfer program the caller's line as its standard
// input and output; that tty is the caller's, never the local screen.
bool IsSameFile(int a, int b) {
  // Device and inode together identify a file, so duplicates of one descriptor compare equal
  // although their numbers differ. A descriptor that fstat refuses, such as -1, matches nothing.
  struct stat sa {}, sb {};
  if (fstat(a, &sa) != 0 || fstat(b, &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Standard input and output must both differ from the line, since the terminal is opened on the
// pair. With a line_handle of -1 neither matches, and the real terminal is tried.
std::shared_ptr<term::Terminal> OpenLocalScreen(int line_handle) {
  if (!IsSameFile(STDIN_FILENO, line_handle) && !IsSameFile(STDOUT_FILENO, line_handle))
    if (auto real = term::RealTerminal::Open(STDIN_FILENO, STDOUT_FILENO)) return real;
  // No local screen: the module draws into memory and skips its pauses.
  return nullptr;
}

// The name the door runs this program under, for the usage text.
const char* door_program_name = "";

std::string UsageText(const std::string& program) {
  // UsageText is handed over as a function that gets only the program's name, so the door's name
  // reaches it through door_program_name.
  const std::string door_name = door_program_name;
  return "Usage: " + program + " TWCONTROLFILE NUMBER\n"
         "       " + program + " /S<protocol> [switch...] FILE... | @LISTFILE...\n"
         "       " + program + " /R<protocol> [switch...] [FILE]\n"
         "The protocol module of the mail door; the door runs it as " + door_name + " in\n"
         "its directory with the control file TWXYZCTL.<NUMBER> it wrote there.\n"
         "Switches begin with / or -:\n"
         "  /S<p>, /R<p>  send or receive with protocol p: X (Xmodem-CRC, falling back\n"
         "                to checksum), XCRC, XCHK, X1K, Y, Y1K, YG, Z (Zmodem), ZAP\n"
         "                (Zmodem with 8k blocks)\n"
         "  /P<fd>        the caller's line: an open descriptor (tty, pty or socket)\n"
         "  /B<rate>, /L<rate>  the connect rate, 300 to 115200\n"
         "  /N<name>      the caller's name, shown in the status window\n"
         "  /T<row>       the status window's top row, 1 to 8 (7 at most on a terminal\n"
         "                of 24 rows, where the window would not fit lower)\n"
         "  /U<driver>    TELNET when the line is a telnet connection: the module then\n"
         "                frames it as telnet; the other driver names (FOSSIL,\n"
         "                DIGIBOARD, FAST, STANDARD) are taken and change nothing\n"
         "  --help        this text\n"
         "  --version     the version\n"
         "Files may hold wildcards; @LISTFILE names a file with one path a line; a path\n"
         "from the root (/home/bbs/out.pkt) is a file, not a switch.\n"
         "Exit code 0 when the transfer succeeded, 1 when it failed.\n";
}

}  // namespace

int RunModuleProgram(int argc, char** argv, const char* program, const char* door_name, bool refusals_on_stderr,
                     std::function<int(int job_port)> line_handle) {
  // Set before AnswerInfoRequest, which is given UsageText to call.
  door_program_name = door_name;
  if (support::AnswerInfoRequest(argc, argv, program, kModuleTitle, UsageText, std::cout)) return 0;
  os2::InstallComSignals();
  ModuleDevices devices;
  devices.out = &std::cout;
  if (refusals_on_stderr) devices.refusals = &std::cerr;
  devices.open_terminal = OpenLocalScreen;
  devices.clock = &os2::SystemClock();
  devices.line_handle = std::move(line_handle);
  return ProtocolModuleMain(std::vector<std::string>(argv, argv + argc), devices);
}

}  // namespace proto
