// Without the area list the destination NetMail area cannot be chosen from
// the BBS's areas: the sysop types its tag instead.
#include "common/support/text_helpers.h"
#include "setup/screens/gateway_screen.h"
#include "setup/screens/screen_help.h"
#include "setup/screens/screen_routines.h"

namespace setup {

void PickNetmailArea(SetupState&, std::string& destination, int help_category) {
  constexpr int kDestinationRow = 7, kValueColumn = 33;
  EditTextField(kDestinationRow, kValueColumn, destination, static_cast<int>(kGatewayNetmailTagLength), help_category);
  destination = support::UpperCased(destination);
}

// Without the area list there is no note about missing NetMail areas.
void AddGatewayAreaPickHelp(HelpCategoryList&) {}

}  // namespace setup
