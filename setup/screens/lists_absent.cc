// A build without the list library: the main menu leaves the two list
// editors out.
#include "setup/screens/main_menu.h"
#include "setup/screens/screen_help.h"

namespace setup {

ListEditors LinkedListEditors() { return ListEditors{}; }

HelpCategoryList ListEditorHelpCategories() { return {}; }

}  // namespace setup
