// The screens around the area list: the opener's note, the wait window
// while the list is built and the area pick list.
#include <cstdint>
#include <cstring>
#include <vector>

#include "setup/kit/screen_routines.h"
#include "setup/lists/list_fields.h"
#include "setup/lists/list_help.h"
#include "setup/lists/setup_area_list.h"
#include "video/backend.h"
#include "video/pick_list.h"
#include "video/window_output.h"
#include "video/windows.h"

namespace setup {

namespace {

constexpr std::uint8_t kListAttr = 27;
constexpr std::uint8_t kListTitleAttr = 94;
constexpr std::uint8_t kHeadAttr = 29;
constexpr std::uint8_t kFootKeyAttr = 30;
constexpr std::uint8_t kFootTextAttr = 31;
constexpr std::uint8_t kBarAttr = 112;
constexpr char kAreaPickHead[] = "AreaName   Area Tag            Description";

void PrintFootItem(int row, int column, const char* key, const char* text) {
  // Leaves one blank cell after the key: "<Enter>" at column 1 puts its text at column 9.
  const int text_column = column + 1 + static_cast<int>(std::strlen(key));
  video::PrintAt(static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(column), kFootKeyAttr, key);
  video::PrintAt(static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(text_column), kFootTextAttr, text);
}

}  // namespace

// The note waits for a key before this returns. The file comes back even when it is not open, so
// the caller has to test IsOpen before using it.
dosfs::File OpenMaxAreaFile(SetupState& state) {
  std::string note;
  dosfs::File file = OpenMaxAreaData(state, note);
  if (!file.IsOpen()) ShowNote(note, kNoteAttribute, kAreaFileNoteHelp);
  return file;
}

SetupAreaList LoadAreaList(dosfs::File& area_file, const records::DoorUser* caller) {
  OpenWaitWindow("Please wait...");
  SetupAreaList list = BuildAreaList(area_file, caller);
  // Closes whichever window is active, so the list builder must leave the wait window as the
  // active one.
  video::CloseWindow();
  return list;
}

// Returns the index into rows, or -1 when there are no rows, no item could be made or the list was
// left with Esc.
int RunAreaPickList(const std::vector<std::string>& rows, const char* title, const char* enter_text,
                    int help_category) {
  if (rows.empty()) return -1;
  const int screen_rows = video::ScreenRows;
  const int top = 2, left = 2, bottom = screen_rows - 3, right = 77;
  video::OpenWindow(static_cast<std::int16_t>(top), left, static_cast<std::int16_t>(bottom), right, 0,
                    kListAttr, kListAttr);
  video::SetWindowTitle(title, 1, kListTitleAttr);
  AddWindowShadow();
  const int interior_width = right - left - 1;
  // On a 25-row screen bottom is 22 and this is interior row 17: head on 0, separators on 1 and
  // 17, items on 2 to 16, foot on 18.
  const int foot_separator = bottom - top - 3;  // interior rows: head, separator, items, separator, foot
  video::PrintAt(0, 0, kHeadAttr, kAreaPickHead);
  video::DrawSeparator(1, 0, static_cast<std::uint8_t>(interior_width), 0, kListAttr);
  video::DrawSeparator(static_cast<std::uint8_t>(foot_separator), 0, static_cast<std::uint8_t>(interior_width),
                       0, kListAttr);
  PrintFootItem(foot_separator + 1, 1, "<Enter>", enter_text);
  PrintFootItem(foot_separator + 1, 50, "<Esc>", "Abort Area Changes");

  video::PickItem* first = nullptr;
  video::PickItem* last = nullptr;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // The row index travels in the item's user pointer. Row 0 is therefore a null pointer, so user
    // must not be tested for null to see whether something was chosen.
    last = video::NewPickItem(last, rows[i].c_str(), kListAttr, 0,
                              reinterpret_cast<void*>(static_cast<std::intptr_t>(i)), true);
    // When no further item can be made, the list runs with the rows added so far.
    if (last == nullptr) break;
    if (first == nullptr) first = last;
  }
  int chosen = -1;
  if (first != nullptr) {
    video::PickList list{};
    // The frame runs along the two separators, so the items fill the rows between them.
    list.top = static_cast<std::int16_t>(top + 2);
    // Screen row of the lower separator: interior row 0 is screen row top + 1, so with the 25-row
    // figures the frame runs from row 4 to row 20 and shows 15 items.
    list.bottom = static_cast<std::int16_t>(top + 1 + foot_separator);
    list.left = left;
    list.right = right;
    list.box_type = 0;
    list.border_attr = kListAttr;
    list.back_attr = kListAttr;
    list.bar_attr = kBarAttr;
    list.mark_attr = kHeadAttr;
    list.marker_attr = kFootKeyAttr;
    list.marker_row = list.bottom;
    list.help_category = static_cast<std::int16_t>(help_category);
    list.first_item = first;
    list.oldest_loaded = first;
    video::PickItem* item = video::RunPickList(&list);
    if (item != nullptr && list.exit_key != video::kKeyEsc) {
      // Has to be read before FreePickList releases the items.
      chosen = static_cast<int>(reinterpret_cast<std::intptr_t>(item->user));
    }
    video::FreePickList(first, true);
  }
  // Outside the block above, so the window is closed even when no item could be made.
  video::CloseWindow();
  return chosen;
}

// Reports the one category this code fixes itself, the one OpenMaxAreaFile shows. The pick list's
// category comes from its caller and is not added here.
void AddAreaFileHelp(HelpCategoryList& out) { out.push_back(kAreaFileNoteHelp); }

}  // namespace setup
