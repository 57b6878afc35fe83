// The help categories the setup program's screens set, gathered from each
// screen's own tables and constants, so that the help file can be checked
// to hold a topic for every one of them.
#pragma once

#include "setup/kit/help_category_list.h"

namespace setup {

// Each adds the categories of one screen file.
void AddMainMenuHelp(HelpCategoryList& out);
void AddInstallationHelp(HelpCategoryList& out);
void AddGeneralInfoHelp(HelpCategoryList& out);
void AddDirectoriesHelp(HelpCategoryList& out);
void AddOptionsHelp(HelpCategoryList& out);
void AddLimitsHelp(HelpCategoryList& out);
void AddArchiverHelp(HelpCategoryList& out);
void AddProtocolHelp(HelpCategoryList& out);
void AddGatewayHelp(HelpCategoryList& out);
void AddGatewayAreaPickHelp(HelpCategoryList& out);
void AddNetmailSecurityHelp(HelpCategoryList& out);
void AddNetmailAttributesHelp(HelpCategoryList& out);

// The categories of the items that only the DOS edition's screens show.
void AddDosOnlyOptionsHelp(HelpCategoryList& out);
void AddDosOnlyDirectoriesHelp(HelpCategoryList& out);
HelpCategoryList DosOnlyHelpCategories();

// Every category of the screens library (the list editors add theirs
// through ListEditorHelpCategories, setup/lists/list_help.h).
HelpCategoryList SetupScreenHelpCategories();

}  // namespace setup
