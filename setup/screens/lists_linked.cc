// The list editors of the main menu, from the list library.
#include "setup/lists/override_editor.h"
#include "setup/lists/user_editor.h"
#include "setup/screens/main_menu.h"
#include "setup/screens/screen_help.h"

namespace setup {

ListEditors LinkedListEditors() { return ListEditors{EditOverrides, EditUsers}; }

HelpCategoryList ListEditorHelpCategories() {
  HelpCategoryList out;
  AddAreaFileHelp(out);
  AddOverrideEditorHelp(out);
  AddUserEditorHelp(out);
  AddUserAreasHelp(out);
  return out;
}

}  // namespace setup
