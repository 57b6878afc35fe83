// Fido->Internet Gateway (main-menu item F): the pseudo-area the door
// offers for internet mail and how its replies go to a gateway node.
#pragma once

#include <string>

#include "setup/startup/setup_state.h"

namespace setup {

inline constexpr char kNoNetmailAreasNote[] = "No NetMail areas could be found.  Gateway configuration is disabled.";
inline constexpr std::size_t kGatewayNetmailTagLength = 19;

// The gateway menu until Esc; every item but the switch is greyed while
// the gateway is off.
void EditGateway(SetupState& state);

// Runs the gateway item `tag` (0 to 11).
void EditGatewayItem(SetupState& state, int tag);

// Chooses the destination NetMail area from the BBS's areas: Esc keeps the
// one it had; without any NetMail area the destination is emptied and the
// gateway switched off (after a note).
void PickNetmailArea(SetupState& state, std::string& destination, int help_category);

}  // namespace setup
