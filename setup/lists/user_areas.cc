// The caller's area editor of the user editor (F5): the caller's areas in
// a pick list, changed with the Alt keys and saved into the record.
#include <cstring>

#include "setup/kit/screen_routines.h"
#include "setup/lists/list_fields.h"
#include "setup/lists/list_help.h"
#include "setup/lists/user_editor.h"
#include "video/backend.h"
#include "video/cells.h"
#include "video/help_categories.h"
#include "video/item_action.h"
#include "video/pick_list.h"
#include "video/window_output.h"
#include "video/windows.h"

namespace setup {

namespace {

// Edits which areas a caller gets, working on a list of nodes that reaches the user record only
// after a yes. EditUserAreas loads the nodes and, at the same indexes, their area records, and
// draws the window. RunAreaEditor then runs the pick list, whose rows LoadAreaRow builds through
// current_rows. An Alt key ends the pick, changes the node under the bar and starts the pick
// again. After a change, SaveUserAreas asks, stores the nodes and writes the record.
constexpr std::uint8_t kListAttr = 27;
constexpr std::uint8_t kTitleAttr = 94;
constexpr std::uint8_t kHeadAttr = 29;
constexpr std::uint8_t kFootKeyAttr = 30;
constexpr std::uint8_t kFootTextAttr = 31;
constexpr std::uint8_t kBarAttr = 112;
constexpr int kWindowWidth = 75;
constexpr int kListHelp = 1603;
constexpr int kSaveHelp = 1602;

// The Alt keys that end the list with the current area; no click region.
constexpr video::PickExitKey kAreaExitKeys[] = {
    {0x1E00, -1, -1, -1, -1}, {0x2000, -1, -1, -1, -1}, {0x2100, -1, -1, -1, -1},
    {0x3000, -1, -1, -1, -1}, {0x1900, -1, -1, -1, -1}, {0x2600, -1, -1, -1, -1},
    {0, 0, 0, 0, 0},
};

struct FootItem {
  int line, column;  // line 0 or 1 of the foot
  const char* key;
  const char* text;
};
// The long texts take the middle column, so that every item fits.
constexpr FootItem kFoot[] = {
    {0, 1, "<Alt-A>", "Add Area"},      {0, 19, "<Alt-F>", "Force user to download"},
    {0, 50, "<Alt-P>", "Personal Only"}, {1, 1, "<Alt-D>", "Drop Area"},
    {1, 19, "<Alt-B>", "Block access to area"}, {1, 50, "<Alt-L>", "Pers & To: ALL"},
};

// What the text loader works from while the list runs (one list at a time).
struct AreaRows {
  // Both point at vectors owned by EditUserAreas and are read with the same index, so the vectors
  // must match in length and stay in place while the list runs.
  const SetupAreaList* nodes = nullptr;
  const std::vector<maximus::MaxAreaRecord>* areas = nullptr;
};
AreaRows current_rows;

// The item's user pointer carries the index of the node, not an address. The text is cut to fit
// the pick list's buffer.
void LoadAreaRow(video::PickList*, void* user, char* buffer, std::uint8_t* attr) {
  const auto index = static_cast<std::size_t>(reinterpret_cast<std::intptr_t>(user));
  std::string text;
  FormatUserAreaRow((*current_rows.nodes)[index], (*current_rows.areas)[index], text, *attr);
  std::strncpy(buffer, text.c_str(), video::kPickTextBuffer - 1);
  // strncpy writes no terminator when the text fills the space, so the last byte is set by hand.
  buffer[video::kPickTextBuffer - 1] = '\0';
}

// The layout follows the screen height. With ScreenRows at 25 the frame spans rows 0 to 20 and
// leaves inner rows 0 to 18: headings on 0, separators on 1 and 16, foot on 17 and 18.
void DrawAreaWindow(const std::string& title) {
  const int rows = video::ScreenRows;
  video::OpenCenteredWindow(3, 0, 0, static_cast<std::int16_t>(rows - 5), kWindowWidth - 1, 0, kListAttr,
                            kListAttr);
  video::SetWindowTitle(title.c_str(), 1, kTitleAttr);
  AddWindowShadow();
  const auto width = static_cast<std::uint8_t>(kWindowWidth - 2);
  video::PrintAt(0, 0, kHeadAttr, "Area#  Type   Flags  Description                        Area Tag");
  video::DrawSeparator(1, 0, width, 0, kListAttr);
  video::DrawSeparator(static_cast<std::uint8_t>(rows - 9), 0, width, 0, kListAttr);
  for (const FootItem& item : kFoot) {
    const auto row = static_cast<std::uint8_t>(rows - 8 + item.line);
    video::PrintAt(row, static_cast<std::uint8_t>(item.column), kFootKeyAttr, item.key);
    video::PrintAt(row, static_cast<std::uint8_t>(item.column + static_cast<int>(std::strlen(item.key)) + 1),
                   kFootTextAttr, item.text);
  }
}

// Runs the list until Esc; true when an Alt key changed an area.
bool RunAreaEditor(SetupAreaList& list, const std::vector<maximus::MaxAreaRecord>& areas) {
  video::PickItem* first = nullptr;
  video::PickItem* last = nullptr;
  for (std::size_t i = 0; i < list.size(); ++i) {
    last = video::NewPickItem(last, nullptr, kListAttr, 0, reinterpret_cast<void*>(static_cast<std::intptr_t>(i)),
                              false);
    // When no item comes back, the building stops and the list runs with the items made so far.
    if (last == nullptr) break;
    if (first == nullptr) first = last;
  }
  if (first == nullptr) return false;
  current_rows = {&list, &areas};
  const video::TextWindow* w = video::ActiveWindow();
  // The corner packs the row in the high byte and the column in the low byte, so 0x0203 is row 2,
  // column 3.
  const int inner_top = w->inner_top_left >> 8;
  const int inner_left = w->inner_top_left & 0xFF;
  const int inner_right = w->inner_bottom_right & 0xFF;
  video::PickList pick{};
  // The frame runs along the two separators.
  pick.top = static_cast<std::int16_t>(inner_top + 1);
  // This is the second separator of DrawAreaWindow, drawn at inner row ScreenRows - 9; the two
  // places must change together.
  pick.bottom = static_cast<std::int16_t>(inner_top + video::ScreenRows - 9);
  pick.left = static_cast<std::int16_t>(inner_left - 1);
  pick.right = static_cast<std::int16_t>(inner_right + 1);
  pick.box_type = 0;
  pick.border_attr = kListAttr;
  pick.back_attr = kListAttr;
  pick.bar_attr = kBarAttr;
  pick.mark_attr = kHeadAttr;
  pick.marker_attr = kFootKeyAttr;
  pick.marker_row = pick.bottom;
  pick.help_category = kListHelp;
  pick.exit_keys = kAreaExitKeys;
  pick.first_item = first;
  pick.oldest_loaded = first;
  pick.loader = &LoadAreaRow;
  bool changed = false;
  for (;;) {
    video::PickItem* item = video::RunPickList(&pick);
    if (item == nullptr || pick.exit_key == video::kKeyEsc) break;
    const auto index = static_cast<std::size_t>(reinterpret_cast<std::intptr_t>(item->user));
    // A key without an effect just runs the list again. An area key counts as a change even when
    // the node was already in that state, so the save question still follows.
    if (ApplyUserAreaKey(list[index], pick.exit_key)) {
      // The texts are built again from the changed nodes.
      video::FreePickTexts(first);
      pick.oldest_loaded = nullptr;
      pick.loaded_count = 0;
      changed = true;
    }
  }
  video::FreePickList(first, true);
  current_rows = {};
  return changed;
}

}  // namespace

void EditUserAreas(UserSession& s) {
  SetupAreaList list = LoadAreaList(s.area_file, &s.user);
  if (list.empty()) return;
  std::vector<maximus::MaxAreaRecord> areas(list.size());
  // Record i belongs to node i, which LoadAreaRow relies on.
  for (std::size_t i = 0; i < list.size(); ++i) ReadMaxArea(s.area_file, list[i].offset, areas[i]);
  const std::string title = " Edit " + s.user.login_name + "'s Active Areas ";
  DrawAreaWindow(title);
  if (RunAreaEditor(list, areas)) SaveUserAreas(s, list);
  FreeAreaList(list);
  video::CloseWindow();
}

// Y or Enter saves and N declines; other keys, Esc included, leave the question open. The nodes
// reach s.user only after a yes, so after N the record keeps its old selections.
void SaveUserAreas(UserSession& s, const SetupAreaList& list) {
  OpenQuestionWindow(44, " Configuration Changed ", "\n  Save changes to area configuration?  \033-Y\b");
  video::PushCursor(1, -1, -1, -1);
  video::ShowCursor();
  video::PushHelp(kSaveHelp);
  bool save = false;
  for (;;) {
    const video::KeyCode key = video::GetKey();
    const int ch = key & 0xFF;
    if (ch == 'Y' || ch == 'y' || key == video::kKeyEnter || key == video::kKeyPadEnter) {
      save = true;
      break;
    }
    if (ch == 'N' || ch == 'n') break;
  }
  video::PopHelp();
  video::PopCursor();
  video::CloseWindow();
  if (!save) return;
  StoreUserAreas(list, s.user);
  // The whole record is written, so edits to other fields that were still in memory go to the file
  // as well.
  WriteUserRecord(s);
}

void AddUserAreasHelp(HelpCategoryList& out) { out.insert(out.end(), {kListHelp, kSaveHelp}); }

}  // namespace setup
