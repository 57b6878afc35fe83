// All the list library's help categories in one list.
#include "setup/lists/list_help.h"

namespace setup {

HelpCategoryList ListEditorHelpCategories() {
  HelpCategoryList out;
  for (void (*add)(HelpCategoryList&) : {AddAreaFileHelp, AddOverrideEditorHelp, AddUserEditorHelp, AddUserAreasHelp}) {
    add(out);
  }
  return out;
}

}  // namespace setup
