// The door's banner and main menu: the boxed menu or the expert prompt,
// the choice and its action code, and the loop that runs the choices.
#pragma once

namespace door {

enum MainMenuAction : int {
  kActionNone = 0,
  kActionQuit = 1,      // Q: back to the BBS, the line kept
  kActionGoodbye = 2,   // G: log off, the line dropped
  kActionHelp = 3,      // ?
  kActionConfig = 4,    // C
  kActionDownload = 5,  // D
  kActionUpload = 6,    // U
  kActionRedraw = 7,    // CR and anything else
  kActionExpert = 8,    // X
};

// The D key and the automatic download: the mail download, then the reply
// packet that the caller sent along with it, when one waits in the upload
// directory.
void DownloadWithPendingReply();

void ShowBanner();
void ShowMainMenu();
// Shows the menu (or the expert prompt) and returns the action of the answer.
int GetMainMenuChoice();
// Runs the menu until Q or a confirmed G; returns the program's exit code.
int RunMainLoop();

}  // namespace door
