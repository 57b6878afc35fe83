// The scrolling pick list: a chain of items of any length shown a page at a
// time in a framed rectangle, with a bar, marks, page markers, arrow cells,
// the mouse and exit keys of the caller's.
//
// Texts may be left null and produced on demand by the list's loader when
// their item comes near the page; loaded texts are kept while the list runs.
// Coordinates are screen coordinates.
#pragma once

#include <cstdint>

#include "video/item_action.h"
#include "video/keys.h"

namespace video {

inline constexpr std::uint8_t kPickMarked = 0x02;
inline constexpr int kPickTextBuffer = 200;  // a loaded text holds at most 199 characters

struct PickItem {
  char* text = nullptr;  // NUL-terminated; null = not loaded
  std::uint8_t attr = 0;
  std::uint8_t flags = 0;
  void* user = nullptr;
  PickItem* next = nullptr;
  PickItem* prev = nullptr;
  bool owns_text = false;  // a heap copy, freed with the item
};

struct PickList;
// Writes a text (at most 199 characters) into the 200-byte buffer and the attribute.
using PickTextLoader = void (*)(PickList* list, void* user, char* buffer, std::uint8_t* attr);

// One click region that ends the list with its key.
struct PickExitKey {
  std::int16_t key;  // 0 ends the table
  std::int16_t first_row, last_row, first_column, last_column;
};

struct PickList {
  std::int16_t top = 0, left = 0, bottom = 0, right = 0;  // the frame
  std::uint8_t box_type = 0;  // picks the filler drawn where a page marker is absent
  std::uint8_t border_attr = 0;
  std::uint8_t back_attr = 0;
  std::uint8_t bar_attr = 0;
  std::uint8_t mark_attr = 0;
  std::uint8_t marker_attr = 0;
  std::int16_t up_arrow_row = -1, up_arrow_column = -1;
  std::int16_t down_arrow_row = -1, down_arrow_column = -1;
  std::int16_t marker_row = -1;
  std::int16_t multi_select = 0;
  std::uint8_t mark_char = 0;
  std::int16_t help_category = 0;
  std::int32_t first_visible = 0;
  std::int32_t current = 0;
  std::int32_t count = 0;  // 0 or less: counted from the chain on entry
  KeyCode exit_key = 0;
  std::int16_t return_on_move = 0;
  std::int16_t direction = 0;  // 0 last movement downward, 1 upward
  const PickExitKey* exit_keys = nullptr;
  ItemAction before_run = nullptr;
  PickItem* first_item = nullptr;
  PickItem* oldest_loaded = nullptr;
  std::int16_t loaded_count = 0;
  PickTextLoader loader = nullptr;
};

// Appends an item after previous (the last item, or null); with copy the
// text is duplicated. Null when out of memory (also when the copy fails).
PickItem* NewPickItem(PickItem* previous, const char* text, std::uint8_t attr, std::uint8_t flags,
                      void* user, bool copy);
// Stores a heap copy of text and the attribute; false when the copy fails
// (the item then has no text).
bool SetPickItemText(PickItem* item, const char* text, std::uint8_t attr);
// Frees every item from first on, and with free_texts their heap texts.
void FreePickList(PickItem* first, bool free_texts);
// Frees every heap text and sets each text to null; the items stay.
void FreePickTexts(PickItem* first);
// 1 when some item from first on is marked, else 0.
int AnyPickItemMarked(const PickItem* first);
void ClearPickMarks(PickItem* first);
void MarkAllPickItems(PickItem* first);
// The item at a 0-based index; the last when the chain is shorter, first for index <= 0.
PickItem* FindPickItem(PickItem* first, std::int32_t index);
// Blanks width + 1 cells in attr, then writes text with its ESC attribute codes.
void DrawAttrText(std::uint8_t row, std::uint8_t column, std::uint8_t width, const char* text,
                  std::uint8_t attr);
// Loads the missing texts around item (two screens ahead or around it).
void LoadPickTexts(PickList* list, PickItem* item);
// Runs the list; the current item (also after Esc: see exit_key), null for no items.
PickItem* RunPickList(PickList* list);

}  // namespace video
