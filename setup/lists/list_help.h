// The help categories of the list library: the area-file opener, the
// override editor, the user editor and the caller's areas.
#pragma once

#include "setup/kit/help_category_list.h"

namespace setup {

// Each adds the categories of one list file.
void AddAreaFileHelp(HelpCategoryList& out);
void AddOverrideEditorHelp(HelpCategoryList& out);
void AddUserEditorHelp(HelpCategoryList& out);
void AddUserAreasHelp(HelpCategoryList& out);

// Every category of the list library.
HelpCategoryList ListEditorHelpCategories();

}  // namespace setup
