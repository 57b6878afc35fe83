// The installation screens over the new-configuration steps.
#include "setup/screens/installation_screen.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/support/shown_path.h"
#include "common/support/text_helpers.h"
#include "setup/install/current_directory.h"
#include "setup/install/new_config.h"
#include "setup/kit/screen_kit.h"
#include "setup/kit/screen_routines.h"
#include "setup/screens/screen_help.h"
#include "video/backend.h"
#include "video/box.h"
#include "video/cells.h"
#include "video/keys.h"
#include "video/window_output.h"
#include "video/windows.h"

namespace setup {
namespace {

constexpr std::uint8_t kTopAttr = 27;
constexpr int kImportNoteHelp = 1;
// The topics of the same fields on the Directories and General screens.
constexpr int kMaxPrmPathHelp = 2000;
constexpr int kPacketIdHelp = 1203;
constexpr std::uint8_t kPacketBorderAttr = 78;
constexpr std::uint8_t kSuccessTitleAttr = 49;
// The question's letters count only from the main keyboard: scan code and
// character together.
constexpr video::KeyCode kKeyY = 0x1559, kKeyLowerY = 0x1579, kKeyN = 0x314E, kKeyLowerN = 0x316E;

[[noreturn]] void GiveUp() {
  video::CloseAllWindows();
  video::ShowCursor();
  std::exit(0);
}

// The answer to a question whose default is Yes: Yes (or Enter) closes the
// question's window, No (or Esc) ends the program.
void AwaitYesOrGiveUp() {
  video::ShowCursor();
  for (;;) {
    const video::KeyCode key = video::GetKey();
    if (key == kKeyY || key == kKeyLowerY || key == video::kKeyEnter || key == 0xE00D) break;
    if (key == kKeyN || key == kKeyLowerN || key == video::kKeyEsc) GiveUp();
  }
  video::CloseWindow();
}

void OpenTopAndBackground() {
  video::OpenWindow(0, 0, 5, static_cast<std::int16_t>(video::ScreenColumns - 1), 0, kTopAttr, kTopAttr);
  video::PrintCenteredRow(1, kTopAttr, " The Quorvane Mail Door");
  const std::string module = std::string(" Initialization Module v") + kSetupVersion + kSetupVersionSuffix;
  video::PrintCenteredRow(2, kTopAttr, module.c_str());
  const std::uint8_t saved_fill = video::WindowFillChar;
  video::WindowFillChar = 0xB1;
  video::OpenWindow(6, 0, static_cast<std::int16_t>(video::ScreenRows - 1),
                    static_cast<std::int16_t>(video::ScreenColumns - 1), video::kNoBorder, 7, 7);
  video::WindowFillChar = saved_fill;
}

void AskToBuild(const std::string& config_name) {
  OpenCentredWindow(66, 4, kWarningAttr, kWarningAttr);
  AddWindowShadow();
  video::PrintCenteredRow(0, kWarningAttr, (config_name + " was not found in the current directory!").c_str());
  video::GotoWindowXY(1, 1);
  video::WriteText("Do you wish to continue building a NEW configuration file?  \x1b-Y\b");
  AwaitYesOrGiveUp();
}

// Asks until the path is one the configuration can store whole.
std::string AskMaxPrmPath() {
  OpenCentredWindow(74, 4, kTopAttr, kTopAttr);
  AddWindowShadow();
  video::PrintCenteredRow(0, kTopAttr, "Path and file name of your Maximus configuration file (MAX.PRM):");
  std::string path = DefaultMaxPrmPath();
  // The Linux edition takes the path as typed; the DOS edition upper-cases it.
  const std::string picture = (support::KeepsPathsAsTyped() ? "" : "!U!") +
                              support::Repeated('F', static_cast<int>(kMaxPrmPathEntryLength));
  // An empty field names no file to try: it is asked again.
  for (;;) {
    if (!EditPictureField(1, 2, path, picture.c_str(), nullptr, kMaxPrmPathHelp)) GiveUp();
    if (path.find_first_not_of(' ') == std::string::npos) continue;
    if (StoredMaxPrmPath(path)) break;
    ShowNote(MaxPrmPathTooLongNote(path), kWarningAttr, kMaxPrmPathHelp);
  }
  video::CloseWindow();
  return path;
}

void AskPacketId(records::DoorConfig& config) {
  while (!PacketIdAcceptable(config.packet_id)) {
    video::OpenCenteredWindow(1, 9, 0, 21, 58, 0, kPacketBorderAttr, kWarningAttr);
    video::SetWindowTitle(" Packet Name ", 1, kTitleAttr);
    video::WriteText("\n  The Quorvane Mail Door requires that you specify an");
    video::WriteText("\n  8 character mail packet name.  All messages that are");
    video::WriteText("\n  downloaded from your BBS are identified by this mail");
    video::WriteText("\n  packet name.  (Names may be less than 8 characters.)");
    video::PrintCenteredRow(6, kWarningAttr, "This mail packet name should be unique and relate to");
    video::PrintCenteredRow(7, kWarningAttr, "the name of your BBS.  (QUORVANE cannot be used)");
    std::string id = config.packet_id;
    const bool typed = EditPictureField(9, 25, id, "!U!FFFFFFFF", nullptr, kPacketIdHelp);
    if (typed) config.packet_id = NormalizePacketId(id);
    video::CloseWindow();
    if (typed) {
      if (const char* refusal = PacketIdRefusal(config.packet_id)) ShowNote(refusal, kWarningAttr, 1);
    }
  }
}

// Lists what MAX.PRM names that the door cannot find, each with the drive
// variable that would map it, and asks whether to go on; No ends the
// program before anything is written.
void ConfirmUnresolvedPaths(const std::vector<UnresolvedPath>& unresolved) {
  if (unresolved.empty()) return;
  int lines = 0;
  for (const UnresolvedPath& path : unresolved) lines += path.hint.empty() ? 1 : 2;
  const int height = std::min(lines + 6, video::ScreenRows - 2);
  OpenCentredWindow(78, height, kWarningAttr, kWarningAttr);
  AddWindowShadow();
  video::SetWindowTitle(" MAX.PRM names what cannot be found ", 1, kTitleAttr);
  const auto line = [](int row, const std::string& text) {
    video::PrintAt(static_cast<std::uint8_t>(row), 1, kWarningAttr, text.substr(0, 74).c_str());
  };
  int row = 1;
  for (const UnresolvedPath& path : unresolved) {
    if (row > height - 6) break;
    line(row++, std::string(path.what) + ": " + path.shown);
    if (!path.hint.empty()) line(row++, "    " + path.hint);
  }
  line(height - 4, "The door needs each of these: set the variable, or correct MAX.PRM.");
  video::GotoWindowXY(static_cast<std::int16_t>(height - 3), 1);
  video::WriteText("Go on with the installation all the same?  \x1b-Y\b");
  AwaitYesOrGiveUp();
}

void ShowSuccess(const SetupEdition& edition) {
  video::OpenCenteredWindow(1, 9, 0, 20, 65, 0, kTopAttr, kTopAttr);
  video::SetWindowTitle(" Install Successful! ", 1, kSuccessTitleAttr);
  const std::string menu_line = std::string("You will now be taken to the main ") + edition.setup_name +
                                " menu, where you \n";
  const char* lines[] = {"\n",
                         "The Quorvane Mail Door Installation Module has gathered  \n",
                         "as much information as possible from your Maximus setup. \n\n",
                         menu_line.c_str(),
                         "should check each menu item to see if the default settings\n",
                         "are satisfactory.\n\n",
                         "Press Any Key To Continue"};
  for (const char* line : lines) video::PrintCenteredLine(line);
  video::HideCursor();
  video::GetKey();
  video::CloseWindow();
}

}  // namespace

void RunInstallation(SetupState& state, const SetupEdition& edition) {
  OpenTopAndBackground();
  AskToBuild(state.config_name);
  const std::string path = AskMaxPrmPath();
  OpenCentredWindow(17, 3, kTopAttr, kTopAttr);
  video::PrintCenteredRow(0, kTopAttr, "Please wait");
  std::string note;
  std::vector<UnresolvedPath> unresolved;
  if (!ImportMaxSettings(state, path, note, &unresolved)) {
    ShowNote(note, kWarningAttr, kImportNoteHelp);
    GiveUp();
  }
  video::CloseWindow();
  ConfirmUnresolvedPaths(unresolved);
  OpenCentredWindow(17, 3, kTopAttr, kTopAttr);
  video::PrintCenteredRow(0, kTopAttr, "Please wait");
  DosDirectory directory;
  CurrentDosDirectory(directory);
  SetInstallDefaults(state.config, edition, directory);
  AskPacketId(state.config);
  // A file that cannot be written is no reason to stop: the quit dialog
  // can still save the configuration.
  WriteConfig(state);
  video::CloseWindow();
  ShowSuccess(edition);
  video::CloseWindow();
  video::CloseWindow();
}

void AddInstallationHelp(HelpCategoryList& out) { out.push_back(kImportNoteHelp); }

}  // namespace setup
