// The scrolling pick list.
#include "video/pick_list.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "video/backend.h"
#include "video/box.h"
#include "video/cells.h"
#include "video/help_categories.h"

namespace video {
namespace {

constexpr std::uint8_t kEscCode = 0x1B;
constexpr int kPieceBuffer = 100;
constexpr std::uint16_t kShiftCtrl = 0x04, kShiftAlt = 0x08;

// Allocated with malloc because DropText releases it with free. Gives null when memory runs out.
char* CopyText(const char* text) {
  std::size_t n = std::strlen(text);
  char* copy = static_cast<char*>(std::malloc(n + 1));
  if (copy) std::memcpy(copy, text, n + 1);
  return copy;
}

// Frees only a copy the item owns and resets both fields, so a second call does nothing.
void DropText(PickItem* item) {
  if (item->owns_text) std::free(item->text);
  item->text = nullptr;
  item->owns_text = false;
}

bool Mono() { return (VideoFlags & kFlagMonoMap) != 0; }

}  // namespace

// Appends after previous and overwrites its next link, so previous should be the tail or the items
// behind it are cut off. A null text stays null, which marks the item as still to be loaded. On
// failure the result is null and previous is unchanged.
PickItem* NewPickItem(PickItem* previous, const char* text, std::uint8_t attr, std::uint8_t flags,
                      void* user, bool copy) {
  auto* item = new (std::nothrow) PickItem;
  if (item == nullptr) return nullptr;
  if (text && copy) {
    item->text = CopyText(text);
    if (item->text == nullptr) {
      delete item;
      return nullptr;
    }
    item->owns_text = true;
  } else {
    // The caller's string is stored as it is and never freed here.
    item->text = const_cast<char*>(text);
  }
  item->attr = attr;
  item->flags = flags;
  item->user = user;
  item->prev = previous;
  if (previous) previous->next = item;
  return item;
}

// Stores a copy of its own, whatever the item held before. The old text is released first, so text
// must not point into it, and a failed copy leaves the item without text. A null text just clears
// the item and counts as success.
bool SetPickItemText(PickItem* item, const char* text, std::uint8_t attr) {
  DropText(item);
  item->attr = attr;
  if (text == nullptr) return true;
  item->text = CopyText(text);
  item->owns_text = item->text != nullptr;
  return item->text != nullptr;
}

// Without free_texts, copies that items own outlive them, so the caller must hold those pointers
// elsewhere.
void FreePickList(PickItem* first, bool free_texts) {
  while (first) {
    // The link has to be read before the item is deleted.
    PickItem* next = first->next;
    if (free_texts) DropText(first);
    delete first;
    first = next;
  }
}

// Items stay in the list with null texts, so a list with a loader fetches them again when their
// rows are drawn.
void FreePickTexts(PickItem* first) {
  for (PickItem* i = first; i; i = i->next) DropText(i);
}

int AnyPickItemMarked(const PickItem* first) {
  for (const PickItem* i = first; i; i = i->next) {
    if (i->flags & kPickMarked) return 1;
  }
  return 0;
}

void ClearPickMarks(PickItem* first) {
  for (PickItem* i = first; i; i = i->next) i->flags &= static_cast<std::uint8_t>(~kPickMarked);
}

void MarkAllPickItems(PickItem* first) {
  for (PickItem* i = first; i; i = i->next) i->flags |= kPickMarked;
}

// Stops at the ends instead of failing: in a list of three, index 5 gives the last item and -1 the
// first. Null comes back only for an empty list.
PickItem* FindPickItem(PickItem* first, std::int32_t index) {
  PickItem* i = first;
  while (i && i->next && index-- > 0) i = i->next;
  return i;
}

// Escape codes inside the text change the attribute and take up no cells: 'A' is followed by the
// new attribute byte, '+' and '-' step it by one, and other letters are swallowed. With attr 0x07,
// "ab", escape, "+cd" draws ab in 0x07 and cd in 0x08. The width bounds the blanking, not the
// text.
void DrawAttrText(std::uint8_t row, std::uint8_t column, std::uint8_t width, const char* text,
                  std::uint8_t attr) {
  MouseHidden hidden;
  FillBox(MakePos(row, column), MakePos(row, column + width), ' ', attr);
  if (text == nullptr) return;
  if (std::strchr(text, kEscCode) == nullptr) {
    WriteStringAt(row, column, text, attr);
    return;
  }
  char piece[kPieceBuffer];
  int n = 0;
  int col = column;
  auto flush = [&] {
    if (n == 0) return;
    piece[n] = '\0';
    // The limit keeps a long text from wrapping round to column 0 in the cast.
    WriteStringAt(row, static_cast<std::uint8_t>(std::min(col, 255)), piece, attr);
    col += n;
    n = 0;
  };
  for (const char* p = text; *p; ++p) {
    if (*p != kEscCode) {
      // One byte is left for the terminating NUL, so a plain stretch of 150 characters goes out as
      // 99 and 51.
      if (n == kPieceBuffer - 1) flush();
      piece[n++] = *p;
      continue;
    }
    // What has gathered so far belongs to the old attribute and must be written before the code
    // changes it.
    flush();
    char code = p[1];
    if (code == '\0') break;  // a code without its letter is dropped
    ++p;
    if (code == 'A') {
      if (p[1] == '\0') break;
      attr = static_cast<std::uint8_t>(*++p);
    } else if (code == '+') {
      ++attr;
    } else if (code == '-') {
      --attr;
    }
  }
  flush();
}

// Loads ahead in the direction of travel. With 25 screen rows, moving down covers 50 items from
// the given one; moving up first steps back as many as 50 and then covers 100, so the given item
// is still within the span.
void LoadPickTexts(PickList* list, PickItem* item) {
  if (list->loader == nullptr || item == nullptr) return;
  int n = 2 * ScreenRows;
  int span = n;
  if (list->direction != 0) {
    for (int back = 0; back < n && item->prev; ++back) item = item->prev;
    span = 2 * n;
  }
  char buffer[kPickTextBuffer];
  for (int k = 0; k < span && item; ++k, item = item->next) {
    // An item that has a text is not asked for again until that text is dropped.
    if (item->text) continue;
    // A loader that writes nothing thus yields an empty text rather than a null one, and the item
    // counts as loaded.
    buffer[0] = '\0';
    std::uint8_t attr = item->attr;
    list->loader(list, item->user, buffer, &attr);
    // Ends the text inside the buffer even if the loader filled it to the last byte, as the copy
    // relies on a NUL.
    buffer[kPickTextBuffer - 1] = '\0';
    if (SetPickItemText(item, buffer, attr)) ++list->loaded_count;
  }
}

namespace {

// One run of a pick list: its geometry and the drawing of its rows.
class PickRun {
 public:
  // For top 5, bottom 16, left 10, right 40 the items take rows 6 to 15, a page of 10. Marks stand
  // in column 11 and texts in 12 to 38, so the bar is 27 wide; text_width_ is 26 because
  // DrawAttrText fills up to column + width.
  explicit PickRun(PickList& l)
      : l_(l),
        first_row_(l.top + 1),
        last_row_(l.bottom - 1),
        page_(l.bottom - l.top - 1),
        mark_column_(l.left + 1),
        text_column_(l.left + 2),
        last_column_(l.right - 2),
        bar_width_(l.right - l.left - 3),
        text_width_(l.right - l.left - 4) {}

  PickItem* Run();

 private:
  enum class Outcome { kGoOn, kEnd };

  bool AtTop() const { return l_.first_visible == 0; }
  bool AtEnd() const { return l_.first_visible + page_ >= l_.count; }
  // With first_visible 20, current 23 and first_row_ 6 the bar stands on row 9.
  int BarRow() const { return first_row_ + static_cast<int>(l_.current - l_.first_visible); }
  PickItem* ItemAt(std::int32_t index) const { return FindPickItem(l_.first_item, index); }
  bool InItemArea(int row, int column) const {
    return row >= first_row_ && row <= last_row_ && column >= text_column_ && column <= last_column_;
  }
  std::uint8_t ItemAttr(const PickItem& item) const { return Mono() ? MapMonoAttr(item.attr) : item.attr; }

  void Clamp();
  void DrawMarkers();
  void DrawRow(int row);
  void DrawPage();
  void DrawBar();
  void DrawMarkCell(int row, const PickItem& item);
  void MoveBarTo(std::int32_t index);
  void ToggleMark();
  void Scroll(bool down);
  KeyCode TakeMouse(KeyCode key, Outcome* outcome);
  Outcome HandleKey(KeyCode key, bool* moved);

  PickList& l_;
  int first_row_, last_row_, page_, mark_column_, text_column_, last_column_, bar_width_, text_width_;
  // True at the start, so the first pass of Run draws every row.
  bool whole_page_ = true;
  int due_row_ = -1;  // the one row a scroll opened
};

// Needs a count of at least 1, which RunPickList ensures. The page then follows the current item:
// with a page of 10, current 12 and first_visible 0, first_visible becomes 12 - 10 + 1 = 3.
void PickRun::Clamp() {
  l_.current = std::clamp<std::int32_t>(l_.current, 0, l_.count - 1);
  l_.first_visible = std::clamp<std::int32_t>(l_.first_visible, 0, l_.count - 1);
  if (l_.current < l_.first_visible) l_.first_visible = l_.current;
  if (l_.current > l_.first_visible + page_ - 1) l_.first_visible = l_.current - page_ + 1;
}

void PickRun::DrawMarkers() {
  if (l_.marker_row == -1) return;
  // Six characters, as many as in "[PgUp]", so the filler covers a label left from an earlier
  // pass.
  const char* filler = (l_.box_type == 1 || l_.box_type == 3) ? "\xCD\xCD\xCD\xCD\xCD\xCD"
                       : (l_.box_type == 0 || l_.box_type == 2) ? "\xC4\xC4\xC4\xC4\xC4\xC4"
                                                                : "      ";
  auto row = static_cast<std::uint8_t>(l_.marker_row);
  if (AtTop()) PutString(row, static_cast<std::uint8_t>(l_.right - 20), l_.border_attr, filler);
  else PutString(row, static_cast<std::uint8_t>(l_.right - 20), l_.marker_attr, "[PgUp]");
  if (AtEnd()) PutString(row, static_cast<std::uint8_t>(l_.right - 10), l_.border_attr, filler);
  else PutString(row, static_cast<std::uint8_t>(l_.right - 10), l_.marker_attr, "[PgDn]");
}

void PickRun::DrawMarkCell(int row, const PickItem& item) {
  bool marked = item.flags & kPickMarked;
  PutChar(static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(mark_column_), l_.mark_attr,
          marked ? l_.mark_char : ' ');
}

void PickRun::DrawRow(int row) {
  std::int32_t index = l_.first_visible + (row - first_row_);
  MouseHidden hidden;
  // Rows below the last item are blanked, mark column included, since a page may reach past the
  // end of the list.
  if (index >= l_.count) {
    FillBox(MakePos(row, mark_column_), MakePos(row, last_column_), ' ', l_.back_attr);
    return;
  }
  PickItem* item = ItemAt(index);
  // Texts are fetched when first needed. If the item still has none, DrawAttrText leaves the row
  // blank.
  if (item->text == nullptr) LoadPickTexts(&l_, item);
  DrawAttrText(static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(text_column_),
               static_cast<std::uint8_t>(text_width_), item->text, ItemAttr(*item));
  DrawMarkCell(row, *item);
}

void PickRun::DrawPage() {
  for (int row = first_row_; row <= last_row_; ++row) DrawRow(row);
}

void PickRun::DrawBar() {
  SetCursorXY(static_cast<std::uint8_t>(text_column_), static_cast<std::uint8_t>(BarRow()));
  // Recolours cells already on the screen, so the row must be drawn first. The bar begins at the
  // text column and leaves the mark cell alone.
  RecolourAtCursor(l_.bar_attr, static_cast<std::uint16_t>(bar_width_));
}

// The row the bar leaves is drawn in its item's attribute again.
void PickRun::MoveBarTo(std::int32_t index) {
  if (index == l_.current) return;
  // BarRow is worked out from current, so the old row has to be redrawn before current changes.
  DrawRow(BarRow());
  l_.current = index;
}

void PickRun::ToggleMark() {
  PickItem* item = ItemAt(l_.current);
  item->flags ^= kPickMarked;
  DrawMarkCell(BarRow(), *item);
}

void PickRun::Scroll(bool down) {
  // The bar comes off first, or its colour would travel with the scrolled rows. Callers change
  // current and first_visible after this call; Run then fills the opened row from the new values.
  DrawRow(BarRow());
  ScrollRect(MakePos(first_row_, mark_column_), MakePos(last_row_, last_column_), 1, l_.back_attr,
             down ? 0 : 1);
  whole_page_ = false;
  due_row_ = down ? first_row_ : last_row_;
}

// Turns a mouse code into the key it stands for, or acts on it and returns 0. Keys that are not
// mouse codes, or come from another KeySource, pass through unchanged. With kEnd the exit key is
// already set.
KeyCode PickRun::TakeMouse(KeyCode key, Outcome* outcome) {
  *outcome = Outcome::kGoOn;
  if (!IsMouseCode(key) || (KeySource != 2 && KeySource != 1)) return key;
  int row = MouseRow, column = MouseColumn;
  if (IsLeftClick(key)) {
    if ((GetShiftState() & (kShiftCtrl | kShiftAlt)) && l_.multi_select) {
      // Ctrl or Alt with a left click is stuffed as a middle click, whose branch below does the
      // marking.
      StuffKey(MouseCode(kMouseClick, kButtonMiddle));
      return 0;
    }
    if (InItemArea(row, column)) {
      // The first click on an item brings the bar to it, and a click on the bar chooses it.
      if (row == BarRow()) return kKeyEnter;
      std::int32_t index = l_.first_visible + (row - first_row_);
      if (index < l_.count) MoveBarTo(index);
      return 0;
    }
    if (row == l_.marker_row) {
      // These six columns are the label's own cells; when the filler stands there, a click is not
      // a page key.
      if (column >= l_.right - 20 && column <= l_.right - 15 && !AtTop()) return kKeyPgUp;
      if (column >= l_.right - 10 && column <= l_.right - 5 && !AtEnd()) return kKeyPgDn;
    }
    const PickExitKey* hit = nullptr;
    // The search runs to the entry with key 0 without stopping at a hit, so where areas overlap
    // the last one wins.
    for (const PickExitKey* e = l_.exit_keys; e && e->key != 0; ++e) {
      if (row >= e->first_row && row <= e->last_row && column >= e->first_column && column <= e->last_column) hit = e;
    }
    if (hit) {
      l_.exit_key = static_cast<KeyCode>(hit->key);
      *outcome = Outcome::kEnd;
    }
    return 0;
  }
  if (IsRightClick(key)) return kKeyEsc;
  if (IsMiddleClick(key)) {
    if (l_.multi_select && InItemArea(row, column)) {
      std::int32_t index = l_.first_visible + (row - first_row_);
      if (index < l_.count) MoveBarTo(index);
      ToggleMark();
    }
    return 0;
  }
  if (key == MouseCode(kMouseHeld, kButtonLeft)) {
    if (row == l_.down_arrow_row && column == l_.down_arrow_column) return kKeyDown;
    if (row == l_.up_arrow_row && column == l_.up_arrow_column) return kKeyUp;
  }
  return 0;
}

PickRun::Outcome PickRun::HandleKey(KeyCode key, bool* moved) {
  std::int32_t before = l_.current, before_first = l_.first_visible;
  *moved = false;
  bool movement = true;
  switch (MainKey(key)) {
    case kKeyEsc:
      l_.exit_key = kKeyEsc;
      return Outcome::kEnd;
    case kKeyEnter:
    case kKeyPadEnter:
      // Takes the bar off the chosen row before the list is left.
      DrawRow(BarRow());
      return Outcome::kEnd;
    case kKeySpace:
      if (l_.multi_select && (GetShiftState() & kShiftAlt)) {
        ToggleMark();
        return Outcome::kGoOn;
      }
      // A plain space counts as Enter, and the caller sees it as such in exit_key.
      l_.exit_key = kKeyEnter;
      DrawRow(BarRow());
      return Outcome::kEnd;
    case kKeyIns:
      if (!l_.multi_select) break;
      ToggleMark();
      // After marking, the bar goes on to the next item in the last direction used, so repeated
      // presses mark a run.
      StuffKey(l_.direction == 0 ? kKeyDown : kKeyUp);
      return Outcome::kGoOn;
    case kKeyUp:
    case kKeyLeft:
      l_.direction = 1;
      if (BarRow() != first_row_) {
        MoveBarTo(l_.current - 1);
      } else if (l_.current > 0) {
        // On the first row the page moves instead of the bar. Both indices drop by one, so the bar
        // keeps its screen row.
        Scroll(true);
        --l_.current;
        --l_.first_visible;
      }
      break;
    case kKeyDown:
    case kKeyRight:
      l_.direction = 0;
      if (l_.current + 1 >= l_.count) break;
      if (BarRow() != last_row_) {
        MoveBarTo(l_.current + 1);
      } else {
        Scroll(false);
        ++l_.current;
        ++l_.first_visible;
      }
      break;
    case kKeyHome:
      l_.direction = 1;
      MoveBarTo(l_.first_visible);
      break;
    case kKeyEnd:
      l_.direction = 0;
      // A short last page ends early: first_visible 5, page 10 and 12 items give min(14, 11) = 11.
      MoveBarTo(std::min<std::int32_t>(l_.first_visible + page_ - 1, l_.count - 1));
      break;
    case kKeyPgUp:
    case kKeyCtrlHome:
    case kKeyCtrlPgUp:
      l_.direction = 1;
      if (AtTop()) {
        // With no page left above, the key becomes Home, which takes the bar to the first row.
        StuffKey(kKeyHome);
        movement = false;
      } else if (MainKey(key) == kKeyPgUp) {
        l_.current = std::max<std::int32_t>(0, l_.current - page_);
        l_.first_visible = std::max<std::int32_t>(0, l_.first_visible - page_);
        whole_page_ = true;
      } else {
        l_.current = l_.first_visible = 0;
        whole_page_ = true;
      }
      break;
    case kKeyPgDn:
    case kKeyCtrlEnd:
    case kKeyCtrlPgDn:
      l_.direction = 0;
      if (AtEnd()) {
        StuffKey(kKeyEnd);
        movement = false;
      } else if (MainKey(key) == kKeyPgDn) {
        // Both indices move by a page, so the bar keeps its row where it can. With 25 items, page
        // 10, current 12 and first_visible 10 they become 22 and 20, and the five rows past the
        // end are blanked.
        l_.current = std::min<std::int32_t>(l_.count - 1, l_.current + page_);
        l_.first_visible = std::min<std::int32_t>(l_.count - 1, l_.first_visible + page_);
        whole_page_ = true;
      } else {
        l_.current = l_.count - 1;
        // Unlike a single page step, the jump to the end fills the page: 25 items and page 10 give
        // first_visible 15.
        l_.first_visible = std::max<std::int32_t>(0, l_.count - page_);
        whole_page_ = true;
      }
      break;
    default:
      movement = false;
      for (const PickExitKey* e = l_.exit_keys; e && e->key != 0; ++e) {
        // Compares the whole key code, not its MainKey. A key with a case above never gets here,
        // so listing it as an exit key has no effect from the keyboard.
        if (static_cast<KeyCode>(e->key) == key) {
          l_.exit_key = key;
          return Outcome::kEnd;
        }
      }
      return Outcome::kGoOn;
  }
  if (movement) *moved = l_.current != before || l_.first_visible != before_first;
  return Outcome::kGoOn;
}

PickItem* PickRun::Run() {
  if (l_.before_run) l_.before_run();
  if (Mono()) {
    // The mapped attributes are written into the caller's list and remain after the run; item
    // attributes are mapped at each drawing instead.
    l_.border_attr = MapMonoAttr(l_.border_attr);
    l_.back_attr = MapMonoAttr(l_.back_attr);
    l_.bar_attr = MapMonoAttr(l_.bar_attr);
    l_.marker_attr = MapMonoAttr(l_.marker_attr);
  }
  if (l_.down_arrow_row != -1 && l_.down_arrow_column != -1) {
    PutChar(static_cast<std::uint8_t>(l_.down_arrow_row), static_cast<std::uint8_t>(l_.down_arrow_column),
            l_.marker_attr, 0x1F);
  }
  if (l_.up_arrow_row != -1 && l_.up_arrow_column != -1) {
    PutChar(static_cast<std::uint8_t>(l_.up_arrow_row), static_cast<std::uint8_t>(l_.up_arrow_column),
            l_.marker_attr, 0x1E);
  }
  // The help and mouse modes pushed here are popped after the loop, so every way out of it must be
  // a break, not a return.
  PushHelp(l_.help_category);
  PushMouseMode(ComponentPointerMode(kPickPointer));
  ResetMouseClick();
  for (;;) {
    Clamp();
    DrawMarkers();
    if (whole_page_) {
      DrawPage();
    } else if (due_row_ >= 0) {
      DrawRow(due_row_);
    }
    whole_page_ = false;
    due_row_ = -1;
    // Drawn last in each pass, since the row drawing before it would paint over the bar.
    DrawBar();
    l_.exit_key = GetKey();
    Outcome outcome;
    KeyCode key = TakeMouse(l_.exit_key, &outcome);
    if (outcome == Outcome::kEnd) break;
    if (key == 0) continue;
    // A click is recorded as the key it was turned into.
    l_.exit_key = key;
    bool moved = false;
    if (HandleKey(key, &moved) == Outcome::kEnd) break;
    if (moved && l_.return_on_move) {
      l_.exit_key = key;
      break;
    }
  }
  PopHelp();
  PopMouseMode();
  // The current item is returned after Esc too, so a caller tells a cancelled list by exit_key.
  return ItemAt(l_.current);
}

}  // namespace

PickItem* RunPickList(PickList* list) {
  // A count of 0 or less asks for the items to be counted; a positive one is taken as given.
  if (list->count <= 0) {
    list->count = 0;
    for (PickItem* i = list->first_item; i; i = i->next) ++list->count;
  }
  // An empty list returns at once, with no key read and exit_key unchanged.
  if (list->count == 0 || list->first_item == nullptr) return nullptr;
  // Positions left from a longer list start over at 0: with 5 items, 9 becomes 0. A value of
  // exactly 5 passes here and Clamp brings it to 4.
  if (list->first_visible > list->count) list->first_visible = 0;
  if (list->current > list->count) list->current = 0;
  PickRun run(*list);
  return run.Run();
}

}  // namespace video
