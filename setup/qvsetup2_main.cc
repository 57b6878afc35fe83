// The setup program. Both editions build from this file: qvsetup2 links the
// OS/2 edition and the Video library's OS/2 back end, QVSETUP the DOS
// edition and the DOS back end.
#include <iostream>
#include <string>

#include "common/support/program_info.h"
#include "setup/install/edition_presets.h"
#include "setup/screens/main_menu.h"

namespace {

std::string UsageText(const std::string& program) {
  return "Usage: " + program + " [CONFIG]\n"
         "       " + program + " PURGE DAYS\n"
         "The setup program of the mail door, run in the door directory, in a\n"
         "terminal of at least 80 columns and 24 rows.\n"
         "  CONFIG      the configuration file to edit (default QVMAIL.PRM; .PRM is\n"
         "              added to a name without an extension). When it does not\n"
         "              exist, the installation builds a new one from the BBS's\n"
         "              MAX.PRM and readies the door directory.\n"
         "  PURGE DAYS  removes from QVMAIL.USR every caller not seen for DAYS days\n"
         "              (at least 30), keeping the old file as USERFILE.OLD; no\n"
         "              screen is shown.\n"
         "  --help      this text\n"
         "  --version   the version\n"
         "Exit code 0 when the screens or PURGE end normally; 1 for a PURGE that\n"
         "fails (a wrong number of days, a user file that cannot be rebuilt), an\n"
         "unknown switch, a terminal smaller than 80 x 24, or no terminal at all.\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (support::AnswerInfoRequest(argc, argv, "qvsetup2", setup::kSetupVersion, UsageText, std::cout)) return 0;
  return setup::SetupMain(argc, argv, setup::LinkedSetupProgram());
}
