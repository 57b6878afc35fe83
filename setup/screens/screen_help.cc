// All the screens' help categories in one list.
#include "setup/screens/screen_help.h"

namespace setup {

HelpCategoryList SetupScreenHelpCategories() {
  HelpCategoryList out;
  // Each adder gets the same list, and the order here is the order of the calls. A new screen's
  // adder has to be entered here, or its categories are missing from the result.
  for (void (*add)(HelpCategoryList&) :
       {AddMainMenuHelp, AddInstallationHelp, AddGeneralInfoHelp, AddDirectoriesHelp, AddOptionsHelp, AddLimitsHelp,
        AddArchiverHelp, AddProtocolHelp, AddGatewayHelp, AddGatewayAreaPickHelp, AddNetmailSecurityHelp,
        AddNetmailAttributesHelp}) {
    add(out);
  }
  return out;
}

HelpCategoryList DosOnlyHelpCategories() {
  HelpCategoryList out;
  AddDosOnlyOptionsHelp(out);
  AddDosOnlyDirectoriesHelp(out);
  return out;
}

}  // namespace setup
