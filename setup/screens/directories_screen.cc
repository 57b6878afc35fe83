// The Directories and File Paths screen.
#include "setup/screens/directories_screen.h"

#include <algorithm>
#include <array>
#include <vector>
#include <cstring>

#include "common/support/file_helpers.h"
#include "common/support/shown_path.h"
#include "common/support/text_helpers.h"
#include "setup/kit/screen_kit.h"
#include "setup/kit/screen_routines.h"
#include "setup/screens/screen_help.h"
#include "video/backend.h"
#include "video/window_output.h"
#include "video/windows.h"

namespace setup {
namespace {

constexpr int kWidth = 75, kHeight = 25;
constexpr std::uint8_t kAttr = 7;
constexpr std::uint8_t kBorderAttr = 9;
constexpr int kValueColumn = 34;
constexpr std::uint8_t kBarWidth = 33;
// Shorter texts name a drive at most ("C:", "C:\"), never a directory.
constexpr std::size_t kShortestDirectory = 4;
// From value column 34 the field ends at column 71, inside the window's interior columns 0 to 72.
constexpr int kPathPositions = 38;
constexpr int kSemaphorePositions = 12;
// CheckPathField receives only the text and cannot tell which item is being edited, so its note
// has one fixed help category.
constexpr int kPathNoteHelp = 1100;
constexpr const char* kBadPathCharacters = "*?<>|\"";

// The kind selects the treatment: directories get the length and backslash rule of
// NormalizeConfigPaths, and semaphores get the short field without the path check. Files have the
// path check but no length rule.
enum class Kind { kFile, kDirectory, kSemaphore };

struct PathItem {
  WindowMenuItem menu;
  // A pointer to member lets one table drive the display, the normalising and the editing, so a
  // new path needs only a new row here.
  std::string records::DoorConfig::*field;
  Kind kind;
};

const std::array<PathItem, 13> kItems{{
    {{1, 1, 'P', "Path/Name of Maximus .PRM File", 2000}, &records::DoorConfig::max_prm_path, Kind::kFile},
    {{2, 1, 'L', "Path/Filename of Quorvane Log", 1100}, &records::DoorConfig::log_file, Kind::kFile},
    {{3, 1, 'S', "Path to Quorvane Swap File", 1101}, &records::DoorConfig::swap_directory, Kind::kDirectory},
    {{6, 1, 'D', "Download (Send) Directory", 1102}, &records::DoorConfig::download_directory, Kind::kDirectory},
    {{7, 1, 'U', "Upload (Receive) Directory", 1103}, &records::DoorConfig::upload_directory, Kind::kDirectory},
    {{8, 1, 'W', "Work (Temporary) Directory", 1104}, &records::DoorConfig::work_directory, Kind::kDirectory},
    {{11, 1, 'I', "Reader Download (In) Directory", 1105}, &records::DoorConfig::local_download_directory,
     Kind::kDirectory},
    {{12, 1, 'O', "Reader Upload (Out) Directory", 1106}, &records::DoorConfig::local_upload_directory,
     Kind::kDirectory},
    {{13, 1, 'T', "Temporary Work Directory", 1107}, &records::DoorConfig::local_work_directory, Kind::kDirectory},
    {{16, 1, 'E', "Path/Filename of ECHOTOSS.LOG", 2001}, &records::DoorConfig::echotoss_path, Kind::kFile},
    {{17, 1, 0, "Semaphore for Local Mail Uploads", 2002}, &records::DoorConfig::local_flag_file, Kind::kSemaphore},
    {{18, 1, 0, "Semaphore for NetMail Uploads", 2003}, &records::DoorConfig::net_flag_file, Kind::kSemaphore},
    {{19, 1, 0, "Semaphore for EchoMail Uploads", 2004}, &records::DoorConfig::echo_flag_file, Kind::kSemaphore},
}};

void DrawFrame() {
  // The screen takes every row of a 25-row terminal; in 24 rows the blank
  // row under the last item goes.
  const int height = std::min<int>(kHeight, video::ScreenRows);
  OpenScreenWindow(kWidth, height, kBorderAttr, kAttr, " Directories and File Paths Editor ");
  DrawSectionHead(5, 1, "Directories used when a remote user is online");
  DrawSectionHead(10, 1, "Directories used during local uploads/downloads");
  DrawSectionHead(15, 1, "Semaphore files created after uploads");
  // Counted from the bottom: row 21 in a 25-row window and row 20 in a 24-row one, directly under
  // the last item on row 19.
  video::DrawSeparator(static_cast<std::uint8_t>(height - 4), 0, kWidth - 2, 0, kBorderAttr);
  video::PrintAt(static_cast<std::uint8_t>(height - 3), 0, 27,
                 " Press <F1> for help with each menu item.                                ");
}

// The swap file is a setting of the DOS edition only.
bool IsDosMemorySetting(const PathItem& item) { return item.field == &records::DoorConfig::swap_directory; }

// Item rows are fixed, so a hidden swap item leaves row 3 blank and the others stay where they
// are.
bool Shown(const PathItem& item, const SetupState& state) {
  return state.shows_dos_memory_settings || !IsDosMemorySetting(item);
}

void ShowValues(const SetupState& state) {
  const records::DoorConfig& config = state.config;
  for (const PathItem& item : kItems) {
    if (!Shown(item, state)) continue;
    video::GotoWindowXY(item.menu.row, kValueColumn);
    video::ClearToEol();
    video::PrintAt(item.menu.row, kValueColumn, kValueAttr, (config.*item.field).c_str());
  }
}

}  // namespace

// The result is the position of the first refused character counted from 1, which leaves 0 free to
// mean accepted: "C:\A*B" gives 5. Empty text is accepted.
std::int16_t CheckPathField(const char* text) {
  for (const char* p = text; *p; ++p) {
    // As a signed char, a byte above 127 would be negative and fail the control-character test;
    // unsigned, accented letters pass.
    const auto c = static_cast<unsigned char>(*p);
    if (c < ' ' || std::strchr(kBadPathCharacters, c) != nullptr) {
      ShowNote(kInvalidPathNote, kWarningAttr, kPathNoteHelp);
      return static_cast<std::int16_t>(p - text + 1);
    }
  }
  return 0;
}

// Goes through all items, including a swap directory that the screen hides.
void NormalizeConfigPaths(records::DoorConfig& config) {
  for (const PathItem& item : kItems) {
    std::string& value = config.*item.field;
    if (item.kind == Kind::kDirectory) {
      // "C:\" has 3 characters and is emptied, while "C:\A" has 4 and becomes "C:\A\".
      if (value.size() < kShortestDirectory) value.clear();
      else support::AddBackslash(value);
    }
    // Where paths are kept as typed, upper and lower case can name different files, so the case is
    // left alone.
    if (!support::KeepsPathsAsTyped()) value = support::UpperCased(value);
  }
}

namespace {

// Linux paths run longer than DOS ones: the Linux edition edits the whole
// field, scrolling, until the path is one it can take or Esc keeps the old.
void EditWholePath(const PathItem& item, std::string& value) {
  // Works on a copy, so a refused path never reaches the configuration. The refused text stays in
  // the copy and comes back in the field to be corrected.
  std::string edited = value;
  while (EditScrollingField(item.menu.row, kValueColumn, edited, static_cast<int>(records::config_field::kPathSize - 1),
                            item.menu.help_category)) {
    if (CheckPathField(edited.c_str()) == 0) {
      value = edited;
      return;
    }
  }
}

}  // namespace

void EditDirectories(SetupState& state) {
  DrawFrame();
  std::vector<const PathItem*> shown;
  std::vector<WindowMenuItem> menu;
  for (const PathItem& item : kItems) {
    if (!Shown(item, state)) continue;
    // Both lists grow in step, so a menu choice indexes either of them. It does not index kItems
    // once an item is hidden: without the swap directory, choice 2 is the download directory,
    // which is kItems[3].
    shown.push_back(&item);
    menu.push_back(item.menu);
  }
  const std::string path_picture = support::Repeated('?', kPathPositions);
  const std::string semaphore_picture = support::Repeated('F', kSemaphorePositions);
  int current = 0;
  for (;;) {
    // Runs before each display, so a path just typed appears in the form in which it is stored.
    NormalizeConfigPaths(state.config);
    ShowValues(state);
    const int chosen = RunWindowMenu(menu, current, kBarWidth, kAttr);
    if (chosen < 0) break;
    current = chosen;
    const PathItem& item = *shown[static_cast<std::size_t>(chosen)];
    const bool semaphore = item.kind == Kind::kSemaphore;
    std::string& value = state.config.*item.field;
    // Semaphore names go through the picture field in every edition; only files and directories
    // take the scrolling one.
    if (!semaphore && support::KeepsPathsAsTyped()) {
      EditWholePath(item, value);
      continue;
    }
    // A stored path longer than the field shows would lose its end in the
    // field: the sysop types a new one instead, and Esc keeps the old.
    const std::size_t positions = semaphore ? kSemaphorePositions : kPathPositions;
    std::string edited = value;
    if (value.size() > positions) {
      ShowNote(kLongPathNote, kWarningAttr, item.menu.help_category);
      edited.clear();
    }
    // Semaphores are passed no check function, so CheckPathField and its note apply to paths only.
    const bool typed = EditPictureField(item.menu.row, kValueColumn, edited,
                                        semaphore ? semaphore_picture.c_str() : path_picture.c_str(),
                                        semaphore ? nullptr : CheckPathField, item.menu.help_category);
    // An empty result counts only if the field opened with the stored value. A 20-character path
    // can be emptied this way, but a 50-character one was never in the field, so accepting it
    // blank keeps the old path.
    if (typed && (value.size() <= positions || !edited.empty())) value = edited;
  }
  video::CloseWindow();
}

// Adds the categories of all items whatever the edition shows; AddDosOnlyDirectoriesHelp names the
// one that belongs to the hidden item.
void AddDirectoriesHelp(HelpCategoryList& out) {
  for (const PathItem& item : kItems) out.push_back(item.menu.help_category);
  out.push_back(kPathNoteHelp);
}

void AddDosOnlyDirectoriesHelp(HelpCategoryList& out) {
  for (const PathItem& item : kItems) {
    if (IsDosMemorySetting(item)) out.push_back(item.menu.help_category);
  }
}

}  // namespace setup
