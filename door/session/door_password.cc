/*
 * Asks the caller for the door password and lets the session go on only after a match. Each answer
 * is read masked and compared without regard to case; a match returns at once, while the last
 * failure logs, pauses and ends the program.
 */
#include "door/session/door_password.h"

#include "common/support/text_helpers.h"
#include "door/console/caller_console.h"
#include "door/log/door_log.h"
#include "door/state/program_exit.h"
#include "platform/os2/clock.h"

namespace door {

namespace {

constexpr std::size_t kAnswerSize = 21;

}  // namespace

void VerifyDoorPassword(const std::string& password) {
  PrintLine("");
  SetColor(11);
  PrintLine("You have selected PASSWORD verification to The Quorvane Mail Door.");
  PrintLine("");
  for (int attempt = 1; attempt <= kPasswordAttempts; ++attempt) {
    SetColor(9);
    PrintText("Please Enter Your Password : ");
    SetColor(11);
    const std::string answer = ReadMaskedLine(kAnswerSize);
    PrintLine("");
    if (support::EqualsNoCase(answer, password)) return;
    // The last miss leaves before "Try Again" and its log line, so the log shows attempts 1 to 4
    // and then the closing entry.
    if (attempt == kPasswordAttempts) break;
    SetColor(12);
    PrintLine("Wrong!  Try Again.");
    // The typed text is never logged: it may be a password of another place.
    LogLine("Wrong door password, attempt " + std::to_string(attempt), '=');
  }
  SetColor(12);
  PrintLine("\r\nPassword Incorrect!  SysOp has been notified!");
  LogLine("Password Incorrect!  Five wrong door passwords.", '=');
  os2::DosSleep(1000);
  EndProgram(0);
}

}  // namespace door
