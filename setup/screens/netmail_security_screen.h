// Security/NetMail Manager (main-menu item S): the access strings of the
// netmail and message privileges, the cost of netmail to unlisted nodes
// and the attributes forced on every netmail reply.
#pragma once

#include <cstdint>

#include "setup/startup/setup_state.h"

namespace setup {

// The screen until the sysop leaves its menu with Esc.
void EditNetmailSecurity(SetupState& state);

// What the cost field stores for a number typed: 0 to 65535, anything
// outside stored as 65535.
std::uint16_t UnlistedCostFor(long typed);

}  // namespace setup
