// Start-up after the command line, the main menu and the quit dialog.
#include "setup/screens/main_menu.h"

#include <array>
#include <cstdlib>
#include <iostream>
#include <string>

#include "common/support/install_paths.h"
#include "common/support/program_info.h"
#include "common/support/shown_path.h"
#include "platform/fs/dos_fs.h"
#include "setup/kit/screen_kit.h"
#include "setup/kit/screen_routines.h"
#include "setup/screens/archiver_screen.h"
#include "setup/screens/directories_screen.h"
#include "setup/screens/gateway_screen.h"
#include "setup/screens/general_info_screen.h"
#include "setup/screens/installation_screen.h"
#include "setup/screens/limits_screen.h"
#include "setup/screens/netmail_security_screen.h"
#include "setup/screens/options_screen.h"
#include "setup/screens/protocol_screen.h"
#include "setup/screens/screen_help.h"
#include "setup/screens/setup_banner.h"
#include "setup/startup/command_line.h"
#include "video/backend.h"
#include "video/cells.h"
#include "video/help.h"
#include "video/help_categories.h"
#include "video/item_action.h"
#include "video/keys.h"
#include "video/menus.h"
#include "video/window_output.h"
#include "video/windows.h"

namespace setup {
namespace {

// Takes the program from its command line to its exit. SetupMain hands a fresh SetupState to
// RunSetupScreens, which readies video and help, loads or installs the configuration, draws the
// background and ends in RunMainMenu. Menu actions and the Esc hotkey get no arguments, so they
// reach the run through menu_state and menu_lists, which RunMainMenu must set before it builds the
// menu. A Yes or No in QuitSetup ends the process from inside the menu, so control then never
// returns through these callers.
constexpr std::int16_t kMainMenuHelp = 1001;
constexpr std::int16_t kQuitHelp = 1000;
constexpr std::uint8_t kMenuAttr = 27;
constexpr std::uint8_t kMenuHotkeyAttr = 30;
constexpr std::uint8_t kMenuDisabledAttr = 23;
constexpr std::uint8_t kMenuBarAttr = 113;
constexpr std::uint8_t kMenuBoxType = 1;
constexpr int kMenuLeft = 41, kMenuRight = 72;
constexpr int kQuitWidth = 40, kQuitHeight = 5;
constexpr std::uint8_t kQuitBorderAttr = 78;
constexpr std::uint8_t kHelpBoxType = 0;
// The help file's attributes: fill, frame, text, link, selected link,
// caret, ampersand and tilde.
constexpr std::uint8_t kHelpAttrs[] = {27, 30, 27, 29, 112, 30, 31, 26};

constexpr char kHelpFileName[] = "QVSETUP.HLP";
// The longest name the help library keeps.
constexpr std::size_t kHelpFileNameMax = 161;

// Menu actions take no arguments: the run's state lives here.
SetupState* menu_state = nullptr;
// A copy of RunMainMenu's argument. ItemPresent reads it to leave items out, and the two wrappers
// below call through it.
ListEditors menu_lists;

using ScreenFunction = void (*)(SetupState&);

struct MainMenuEntry {
  std::int16_t tag;  // also the item's row
  char hotkey;
  const char* text;
  ScreenFunction run;  // null: the list editor of the same tag
};

// The editors are known only at run time while the table is constexpr, so its row points at this
// wrapper, which looks the editor up when the item is chosen.
void EditOverridesItem(SetupState& state) {
  if (menu_lists.overrides) menu_lists.overrides(state);
}
void EditUsersItem(SetupState& state) {
  if (menu_lists.users) menu_lists.users(state);
}
void QuitItem(SetupState&) { QuitSetup(); }

// Tags equal the array positions, 0 to 10. An item left out does not move the others up: without
// the list editors, rows 3 and 9 of the menu stay blank.
constexpr std::array<MainMenuEntry, 11> kMainMenu{{
    {0, 'G', "General Information", EditGeneralInfo},
    {1, 'O', "Options and Toggles", EditOptions},
    {2, 'D', "Directories and File Paths", EditDirectories},
    {3, 'M', "Message Area Overrides", EditOverridesItem},
    {4, 'L', "Limits for Mail Sessions", EditSessionLimits},
    {5, 'P', "Protocol Configuration", EditProtocols},
    {6, 'A', "Archiver Definitions", EditArchivers},
    {7, 'S', "Security/NetMail Manager", EditNetmailSecurity},
    {8, 'F', "Fido->Internet Gateway", EditGateway},
    {9, 'U', "User File Editor", EditUsersItem},
    {10, 'Q', "Quit", QuitItem},
}};
// These two must match the tags of the override and user rows in kMainMenu; renumbering the table
// without them would hide the wrong items.
constexpr std::int16_t kOverridesTag = 3;
constexpr std::int16_t kUsersTag = 9;

// Makes one argument-free function per table row, with the row fixed at compile time. It
// dereferences menu_state unchecked, so it may run only while RunMainMenu has the state set.
template <std::size_t Index>
void SelectMainMenuItem() {
  kMainMenu[Index].run(*menu_state);
}

template <std::size_t... Index>
constexpr std::array<video::ItemAction, sizeof...(Index)> MainMenuActions(std::index_sequence<Index...>) {
  // Expands to one function pointer per index in table order, so that kMainMenuActions[i] runs
  // kMainMenu[i].
  return {SelectMainMenuItem<Index>...};
}
constexpr auto kMainMenuActions = MainMenuActions(std::make_index_sequence<kMainMenu.size()>());

// RunMainMenu asks this both when it counts the items and when it adds them, which keeps the count
// given to BeginMenu equal to the items that follow.
bool ItemPresent(const MainMenuEntry& entry) {
  if (entry.tag == kOverridesTag) return menu_lists.overrides != nullptr;
  if (entry.tag == kUsersTag) return menu_lists.users != nullptr;
  return true;
}

// The help file of the current directory, where the installation puts it
// beside the configuration (a sysop may edit it there); else the one
// shipped in the shared directory.
std::string HelpFileToUse() {
  if (dosfs::IsRegularFile(kHelpFileName)) return kHelpFileName;
  const std::string shared = support::SharedDirectory();
  const std::string path = shared + "/" + kHelpFileName;
  // The slash and file name take 12 characters, so a shared directory of up to 149 characters
  // passes the limit of 161. A longer path, an empty directory or a missing file falls back to the
  // bare name, even if no such file exists.
  if (!shared.empty() && path.size() <= kHelpFileNameMax && dosfs::IsRegularFile(path)) return path;
  return kHelpFileName;
}

void SetUpHelp() {
  video::InitHelp(HelpFileToUse().c_str(), video::kKeyF1, kHelpAttrs[0], kHelpAttrs[1], kHelpAttrs[2], kHelpAttrs[3],
                  kHelpAttrs[4], kHelpAttrs[5], kHelpAttrs[6], kHelpAttrs[7], kHelpBoxType, AddWindowShadow,
                  video::kHelpFileVersion);
  video::SetHelpWindow(1, 0, static_cast<std::uint8_t>(video::ScreenRows - 2),
                       static_cast<std::uint8_t>(video::ScreenColumns - 1), kHelpBoxType);
  video::SetHelpColors(30, 30, 27);
  video::SetHelpTitle(" Quorvane Help System ", 1, 94);
}

// The program's name as its screens say it, from the edition that runs.
const char*& RunningSetupName() {
  // Returned by reference so that RunSetupScreens can assign the edition's name through the call.
  // Only the pointer is kept, so the text must outlive the run.
  static const char* name = "QVSETUP";
  return name;
}

enum class QuitAnswer { kYes, kNo, kBack };

QuitAnswer AskQuitQuestion() {
  for (;;) {
    const video::KeyCode key = video::GetKey();
    // The low byte carries the character; Enter and Esc are compared by the whole key code. Any
    // other key is ignored and the loop waits on.
    const char ch = static_cast<char>(key & 0xFF);
    if (ch == 'Y' || ch == 'y' || key == video::kKeyEnter || key == video::kKeyPadEnter) return QuitAnswer::kYes;
    if (ch == 'N' || ch == 'n') return QuitAnswer::kNo;
    if (key == video::kKeyEsc) return QuitAnswer::kBack;
  }
}

}  // namespace

void ArmQuitHotkey() {
  video::SetHotkey(video::kKeyEsc, QuitSetup, 0);
  video::HideCursor();
}

// Without this, Esc inside a configuration screen would open the quit dialog instead of leaving
// that screen.
void DropQuitHotkey() {
  video::SetHotkey(video::kKeyEsc, nullptr, 0);
  video::HideCursor();
}

void QuitSetup() {
  // Esc is unbound first so that AskQuitQuestion receives it as a plain key and it cannot open a
  // second dialog over this one.
  video::SetHotkey(video::kKeyEsc, nullptr, 0);
  // Keys typed ahead are dropped before the question shows, so that no key
  // pressed after it appears is lost (a back end may show the window at once).
  video::FlushKeys();
  OpenCentredWindow(kQuitWidth, kQuitHeight, kQuitBorderAttr, kWarningAttr);
  video::SetWindowTitle((std::string(" Leaving ") + RunningSetupName() + " ").c_str(), 1, kTitleAttr);
  AddWindowShadow();
  // The closing backspace puts the cursor back on the Y, the answer that Enter also gives.
  video::WriteText("\n  Write Current Settings to Disk?  \x1b-Y\b");
  video::ShowCursor();
  video::PushHelp(kQuitHelp);
  const QuitAnswer answer = AskQuitQuestion();
  video::PopHelp();
  // The help topic is already popped here, so only the window and the Esc binding are left to
  // restore.
  if (answer == QuitAnswer::kBack) {
    video::CloseWindow();
    video::SetHotkey(video::kKeyEsc, QuitSetup, 0);
    return;
  }
  // A file that cannot be written ends the program all the same: the
  // dialog has no way to say so.
  if (answer == QuitAnswer::kYes && menu_state) SaveConfigOnQuit(*menu_state);
  video::CloseAllWindows();
  video::ShowCursor();
  // Exits with 0 for Yes and No alike. std::exit does not unwind the stack, so the SetupState in
  // SetupMain is not destroyed and no code after the menu runs.
  std::exit(0);
}

void RunMainMenu(SetupState& state, const ListEditors& lists) {
  menu_state = &state;
  menu_lists = lists;
  int count = 0;
  for (const MainMenuEntry& entry : kMainMenu) count += ItemPresent(entry) ? 1 : 0;
  // Both cases give a box 13 rows high, eleven items and the frame. A 25-row screen uses rows 9 to
  // 21, one lower than the formula would give; 50 rows give 33 to 45.
  const int top = video::ScreenRows == 25 ? 9 : video::ScreenRows - 17;
  const int bottom = video::ScreenRows == 25 ? 21 : video::ScreenRows - 5;
  video::BeginMenu(static_cast<std::int16_t>(top), kMenuLeft, static_cast<std::int16_t>(bottom), kMenuRight,
                   kMenuBoxType, kMenuAttr, kMenuAttr, AddWindowShadow, static_cast<std::int16_t>(count));
  for (std::size_t i = 0; i < kMainMenu.size(); ++i) {
    const MainMenuEntry& entry = kMainMenu[i];
    if (!ItemPresent(entry)) continue;
    video::AddMenuItem(static_cast<std::uint8_t>(entry.tag), 1, entry.text, static_cast<std::uint8_t>(entry.hotkey),
                       entry.tag, 0, kMainMenuActions[i], 0, kMainMenuHelp);
    // The call names no item, so it has to follow the AddMenuItem it belongs to.
    video::SetMenuItemHooks(ArmQuitHotkey, DropQuitHotkey);
  }
  video::EndMenu(0, video::kMenuVertical, 0, 0, kMenuAttr, kMenuHotkeyAttr, kMenuDisabledAttr, kMenuBarAttr);
  video::RunMenu();
  // Esc is unbound before the state pointer is cleared, so the hotkey cannot open the quit dialog
  // when there is no state left to save.
  video::SetHotkey(video::kKeyEsc, nullptr, 0);
  menu_state = nullptr;
}

void RunSetupScreens(SetupState& state, const SetupProgram& program) {
  // Clears the edition's bits and leaves the others alone: options 0x0007 with 0x0004 to clear
  // become 0x0003. This has to come before VideoLibraryInit to count at start-up.
  video::VideoOptions &= static_cast<std::uint16_t>(~program.cleared_video_options);
  RunningSetupName() = program.edition->setup_name;
  // EditOptions reads this flag to decide whether the DOS-only switches are listed.
  state.shows_dos_memory_settings = program.edition->shows_dos_memory_settings;
  video::VideoLibraryInit();
  // Help first: F1 answers at the installation's prompts too.
  SetUpHelp();
  if (!LoadConfig(state)) RunInstallation(state, *program.edition);
  video::HideCursor();
  ShowSetupBanner(*program.edition, true);
  ShowTitleBox(*program.edition);
  RunMainMenu(state, program.lists);
}

int SetupMain(int argc, char** argv, const SetupProgram& program) {
  support::SetPathStyle(program.edition->path_style);
  SetupState state;
  const int parsed = ParseSetupCommandLine(argc, argv, state, std::cout);
  // The command-line results that end the program are handled before the video library starts, so
  // their messages go to the ordinary output streams.
  if (parsed == kPurgeDone) return 0;
  if (parsed == kPurgeFailed) return 1;
  if (parsed == kUnknownSwitch) {
    std::cerr << support::UnknownSwitchText(support::ProgramName(argc, argv, program.edition->setup_name), argv[1])
              << "\n";
    return 1;
  }
  RunSetupScreens(state, program);
  return 0;
}

void AddMainMenuHelp(HelpCategoryList& out) {
  out.push_back(kMainMenuHelp);
  out.push_back(kQuitHelp);
}

}  // namespace setup
