// The frame of the setup program: start-up after the command line, the
// main menu that leads to every configuration screen, and the quit dialog
// that saves the configuration.
#pragma once

#include <cstdint>

#include "setup/install/edition_presets.h"
#include "setup/startup/setup_state.h"

namespace setup {

// The list editors of the main menu (the area overrides and the user
// file); an editor left null leaves its item out.
struct ListEditors {
  void (*overrides)(SetupState&) = nullptr;
  void (*users)(SetupState&) = nullptr;
};

// The list editors this build links (none without the list library).
ListEditors LinkedListEditors();

// What an edition of the program links: its texts and presets, the
// VideoOptions bits it clears before the library starts, the list editors.
struct SetupProgram {
  const SetupEdition* edition = nullptr;
  std::uint16_t cleared_video_options = 0;
  ListEditors lists;
};

// The edition this program was linked with.
const SetupProgram& LinkedSetupProgram();

// The whole program: the command line (PURGE ends here), then the screens.
// Returns the exit code; the quit dialog ends the program itself.
int SetupMain(int argc, char** argv, const SetupProgram& program);

// Starts the Video library, loads the configuration (or runs the
// installation), draws the background and the title box, sets up help and
// runs the main menu.
void RunSetupScreens(SetupState& state, const SetupProgram& program);

// The main menu over the state; returns only if the menu itself ends.
void RunMainMenu(SetupState& state, const ListEditors& lists);

// The Quit item and the Esc key of the main menu: asks whether to write the
// settings; Yes saves the 8192 bytes and ends the program, No ends it, Esc
// returns to the menu with Esc bound to the dialog again.
void QuitSetup();
// The item actions of every main-menu item: Esc asks to quit while the bar
// rests on an item and belongs to the screens while they run.
void ArmQuitHotkey();
void DropQuitHotkey();

}  // namespace setup
