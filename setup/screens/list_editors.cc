// The list editors of the main menu, from the list library.
#include "setup/lists/override_editor.h"
#include "setup/lists/user_editor.h"
#include "setup/screens/main_menu.h"

namespace setup {

ListEditors LinkedListEditors() { return ListEditors{EditOverrides, EditUsers}; }

}  // namespace setup
