// The help categories the setup program's screens set, gathered from each
// screen's own tables and constants, so that the help file can be checked
// to hold a topic for every one of them.
#pragma once

#include <vector>

namespace setup {

using HelpCategoryList = std::vector<int>;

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

// The list library's files: the area-file opener, the override editor,
// the user editor and the caller's areas.
void AddAreaFileHelp(HelpCategoryList& out);
void AddOverrideEditorHelp(HelpCategoryList& out);
void AddUserEditorHelp(HelpCategoryList& out);
void AddUserAreasHelp(HelpCategoryList& out);

// Every category of the screens library (the list editors add theirs
// through ListEditorHelpCategories).
HelpCategoryList SetupScreenHelpCategories();

// The categories of the area list, override editor and user editor; empty
// in a build without the list library.
HelpCategoryList ListEditorHelpCategories();

}  // namespace setup
