// The list of help categories that a screen or editor gathers from its own
// tables, so that the help file can be checked to hold a topic for each.
#pragma once

#include <vector>

namespace setup {

using HelpCategoryList = std::vector<int>;

}  // namespace setup
