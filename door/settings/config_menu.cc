#include "door/settings/config_menu.h"

#include "door/console/caller_console.h"

namespace door {

void ConfigMenu() {
  SetColor(12);
  PrintLine("This function is not available yet.");
}

}  // namespace door
