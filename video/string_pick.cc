// The string pick.
#include "video/string_pick.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "video/backend.h"
#include "video/cells.h"
#include "video/char_class.h"
#include "video/keys.h"
#include "video/selection.h"
#include "video/video_error.h"
#include "video/window_geometry.h"
#include "video/window_output.h"
#include "video/windows.h"

namespace video {
namespace {

// Lets the user choose one string from an array shown as a grid in a window of its own. Run
// measures the strings, derives the grid, opens the window and then alternates between SelectItem,
// which moves the bar within the visible page, and Dispatch, which handles the keys that end it by
// scrolling, jumping or finishing. The page and the current string are kept as indices into the
// whole array and converted to slots of the page for each SelectItem call. PickString wraps the
// run in a pushed mouse mode.
constexpr std::uint8_t kArrows = 0x01, kOneColumn = 0x02, kOneRow = 0x04;

// first_shown_ stays a multiple of columns_, so a page starts at the beginning of a row; code that
// changes it must keep this, or rows and slots no longer agree. An object serves a single Run,
// because counting starts from the initial count_ of 0.
class StringPick {
 public:
  StringPick(const char* const* strings, std::uint8_t attr) : strings_(strings), attr_(attr) {}

  std::int16_t Run(std::int16_t top, std::int16_t left, std::int16_t bottom, std::int16_t right,
                   std::uint8_t box_type, std::uint8_t border_attr, std::uint8_t bar_attr,
                   std::int16_t initial_index, ItemAction before_run);

 private:
  int Length(int i) const { return static_cast<int>(std::strlen(strings_[i])); }
  void DrawRow(int row);
  void DrawAll();
  void SetCurrent(int index);
  void ScrollRows(bool move, bool down);
  void Layout(int outer_width);
  bool Dispatch(KeyCode key, std::int16_t* result);
  void JumpToLetter(std::uint8_t ch);

  // Borrowed and read again at each redraw, so the array and its strings must outlive Run.
  const char* const* strings_;
  std::uint8_t attr_;
  int count_ = 0, last_ = -1, longest_ = 0;
  int rows_ = 0, columns_ = 1, slots_ = 0, width_ = 0;
  // Indices into the whole array; last_shown_ is inclusive and may fall short of a full page at
  // the end.
  int first_shown_ = 0, last_shown_ = 0, current_ = 0;
  std::uint8_t flags_ = 0;
  int first_column_ = 0, step_ = 0;
  std::vector<std::uint16_t> positions_;
  std::vector<std::uint8_t> widths_;
};

void StringPick::DrawRow(int row) {
  int from = first_shown_ + row * columns_;
  for (int k = 0; k < columns_ && from + k <= last_; ++k) {
    int i = from + k;
    int column = first_column_ + k * step_;
    // The last string is padded to the window's edge instead of the column width, which wipes what
    // a fuller row left to its right.
    int pad = i == last_ ? width_ - column : longest_;
    PrintPaddedAt(static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(column), attr_, strings_[i],
                  static_cast<std::uint16_t>(std::max(pad, 0)));
  }
  if (from > last_) {
    FillWindowRect(static_cast<std::uint8_t>(row), 0, static_cast<std::uint8_t>(row),
                   static_cast<std::uint8_t>(width_ - 1), ' ', attr_);
  }
}

void StringPick::DrawAll() {
  MouseHidden hidden;
  for (int r = 0; r < rows_; ++r) DrawRow(r);
}

void StringPick::SetCurrent(int index) {
  if (index < 0 || index > last_) index = 0;
  current_ = index;
  if (index < first_shown_ || index > last_shown_) {
    // Puts the row of index at the top, unless that would leave blank rows at the end. With 50
    // strings in 3 columns and 4 rows, index 20 shows 18 to 29, while index 48 shows 39 to 49.
    last_shown_ = std::min(last_, (index / columns_) * columns_ + slots_ - 1);
    first_shown_ = std::max(0, (last_shown_ / columns_) * columns_ + columns_ - slots_);
  }
  DrawAll();
}

// Shifts the page by one row and draws only the row that comes in. With move, current_ goes along
// by one row, which keeps the bar in the same slot; without it the caller adjusts current_.
void StringPick::ScrollRows(bool move, bool down) {
  if (down) {
    if (last_shown_ == last_) {
      DrawRow(rows_ - 1);
      return;
    }
    first_shown_ += columns_;
    // Rounds up to the end of a row before clipping: with 3 columns, last_shown_ 11 and last_ 13,
    // the row would end at 14 and is cut to 13.
    last_shown_ = std::min(last_, ((last_shown_ + 1) / columns_ + 1) * columns_ - 1);
    if (move && last_shown_ >= current_ + columns_) current_ += columns_;
  } else {
    if (first_shown_ == 0) return;
    first_shown_ -= columns_;
    // Going back from a short last row restores a full one: 13 with 3 columns gives 10 / 3 = 3,
    // then 4 * 3 - 1 = 11.
    last_shown_ = std::min(last_, ((last_shown_ - columns_) / columns_ + 1) * columns_ - 1);
    if (move) current_ -= columns_;
  }
  // A page of a single row has nothing to shift, so drawing that row is enough.
  if (first_shown_ != (last_shown_ / columns_) * columns_) ScrollWindow(1, down ? 1 : 0);
  int shown_rows = (last_shown_ - first_shown_) / columns_ + 1;
  DrawRow(down ? std::min(shown_rows, rows_) - 1 : 0);
}

void StringPick::Layout(int outer_width) {
  int spare = outer_width - columns_ * longest_;
  // The spare cells are shared among the gaps, one more than there are columns. An outer_width of
  // 39 with three columns of 10 leaves 9 spare, so gaps are 2, step_ is 12 and the columns start
  // at 2, 14 and 26.
  step_ = spare / (columns_ + 1) + longest_;
  first_column_ = std::max(0, spare / (columns_ + 1) + (spare % (columns_ + 1)) / 2);
  positions_.assign(static_cast<std::size_t>(slots_), 0);
  // Slots belong to the page, not to particular strings, so scrolling needs no new layout. Widths
  // are capped at 255 to fit their byte.
  widths_.assign(static_cast<std::size_t>(slots_), static_cast<std::uint8_t>(std::min(longest_, 255)));
  for (int s = 0; s < slots_; ++s) {
    positions_[static_cast<std::size_t>(s)] = MakePos(s / columns_, first_column_ + (s % columns_) * step_);
  }
}

void StringPick::JumpToLetter(std::uint8_t ch) {
  ch = NlsToUpper(ch);
  // Starts after the current string and wraps round, so repeating a letter walks through its
  // matches: from 3 of 5 the order is 4, 0, 1, 2. Without a match nothing changes.
  for (int k = 1; k < count_; ++k) {
    int i = (current_ + k) % count_;
    if (NlsToUpper(static_cast<std::uint8_t>(strings_[i][0])) == ch) {
      SetCurrent(i);
      return;
    }
  }
}

// True when the pick ends, with *result.
bool StringPick::Dispatch(KeyCode key, std::int16_t* result) {
  bool one_column = flags_ & kOneColumn, one_row = flags_ & kOneRow;
  switch (MainKey(key)) {
    case kKeyEsc:
      // With Esc disabled the key is dropped and Run calls SelectItem again.
      if (!EscEnabled) return false;
      *result = Fail(kErrCancelled);
      return true;
    case kKeyEnter:
    case kKeySpace:
    case kKeyPadEnter:
      VideoError = 0;
      *result = static_cast<std::int16_t>(current_);
      return true;
    case kKeyHome:
      current_ = 0;
      if (first_shown_ != 0) {
        first_shown_ = 0;
        last_shown_ = std::min(last_, slots_ - 1);
        DrawAll();
      }
      return false;
    case kKeyEnd:
      if (current_ != last_) {
        current_ = last_shown_ = last_;
        first_shown_ = std::max(0, (last_ / columns_) * columns_ + columns_ - slots_);
        DrawAll();
      }
      return false;
    case kKeyPgUp:
      if (first_shown_ != 0) {
        int before = first_shown_;
        // Ends the new page just before the old one: with 3 columns and 12 slots, first_shown_ 39
        // becomes 27. Near the top the shift is shorter, and current_ moves by the same amount to
        // keep its slot.
        first_shown_ = std::max(0, ((first_shown_ - 1) / columns_) * columns_ + columns_ - slots_);
        last_shown_ = std::min(last_, first_shown_ + slots_ - 1);
        current_ -= before - first_shown_;
        DrawAll();
      }
      return false;
    case kKeyPgDn:
      if (last_shown_ != last_) {
        int before = first_shown_;
        last_shown_ = std::min(last_, last_shown_ + slots_);
        first_shown_ = std::max(0, (last_shown_ / columns_) * columns_ + columns_ - slots_);
        current_ += first_shown_ - before;
        // A short last row may have no string in the bar's slot, so the bar goes up a row: from 0
        // to 11 with last_ 13, current_ 11 becomes 14 and then 11.
        if (current_ > last_) current_ -= columns_;
        DrawAll();
      }
      return false;
    default: break;
  }
  KeyCode k = MainKey(key);
  // With one column, Left and Right act as Up and Down; with one row, Up and Down act as Left and
  // Right.
  if ((k == kKeyUp && !one_row) || (k == kKeyLeft && one_column)) {
    ScrollRows(true, false);
  } else if (k == kKeyLeft || k == kKeyUp) {
    if (current_ > 0) {
      // Leaving the page sideways brings in the neighbouring row first; ScrollRows leaves current_
      // alone here, so the single step below is the whole move.
      if (current_ == first_shown_) ScrollRows(false, false);
      --current_;
    }
  } else if ((k == kKeyDown && !one_row) || (k == kKeyRight && one_column)) {
    ScrollRows(current_ + columns_ <= last_, true);
  } else if (k == kKeyRight || k == kKeyDown) {
    if (current_ != last_) {
      if (current_ == last_shown_) ScrollRows(false, true);
      ++current_;
    }
  } else if (!IsMouseCode(key) && (key & 0xFF) != 0) {
    // Mouse codes carry a click kind in their low byte, not a character.
    JumpToLetter(static_cast<std::uint8_t>(key & 0xFF));
  }
  current_ = std::clamp(current_, 0, last_);
  return false;
}

std::int16_t StringPick::Run(std::int16_t top, std::int16_t left, std::int16_t bottom, std::int16_t right,
                             std::uint8_t box_type, std::uint8_t border_attr, std::uint8_t bar_attr,
                             std::int16_t initial_index, ItemAction before_run) {
  while (strings_ && strings_[count_]) {
    longest_ = std::max(longest_, Length(count_));
    ++count_;
  }
  if (count_ == 0) return Fail(kErrNotFound);
  last_ = count_ - 1;
  if (VideoFlags & kFlagMonoMap) bar_attr = SwapAttr(MapMonoAttr(attr_));
  int b = box_type == kNoBorder ? 0 : 1;
  // A window fitted to the longest string: left 5, longest 10 and a border give right 16, which is
  // 12 cells.
  if (right < 0) right = static_cast<std::int16_t>(left + longest_ + 2 * b - 1);
  rows_ = bottom - top + 1 - 2 * b;
  if (rows_ < 2) flags_ |= kOneRow;
  width_ = right - left + 1 - 2 * b;
  if (width_ < longest_ || rows_ < 1) return Fail(kErrTooLong);
  // Each column takes two cells besides its text, and two more are kept for the window: an
  // interior of 38 with strings of 10 gives 36 / 12 = 3.
  columns_ = (width_ - 2) / (longest_ + 2);
  if (columns_ < 1) {
    columns_ = 1;
    flags_ |= kOneColumn;
  }
  slots_ = columns_ * rows_;
  first_shown_ = 0;
  current_ = 0;
  last_shown_ = std::min(last_, slots_ - 1);
  if (OpenWindow(top, left, bottom, right, box_type, border_attr, attr_) == -1) return -1;
  // Arrows need a border and at least two interior rows, so that each has a cell of its own.
  if (b && top + 2 < bottom && bottom - top - 1 < count_) flags_ |= kArrows;
  if (before_run) before_run();
  // Must come before SetCurrent, which draws with these columns, and before the record takes the
  // vectors' data pointers, which a later assign could invalidate.
  Layout(right - left);
  SetCurrent(initial_index);

  KeyCode key = 0;
  SelectionRecord record;
  record.positions = positions_.data();
  record.widths = widths_.data();
  record.key_pointer = &key;
  record.stride = static_cast<std::int16_t>(columns_);
  record.normal_attr = attr_;
  record.bar_attr = bar_attr;
  // kSelWrap is left out on purpose of scrolling: at the page's edge SelectItem ends instead of
  // wrapping, and Dispatch gets the key.
  record.flags = static_cast<std::uint8_t>(((flags_ & kArrows) ? kSelScrollArrows : 0) |
                                           (rows_ > 1 ? kSelVertical : 0) | (columns_ > 1 ? kSelHorizontal : 0));
  std::uint8_t base_flags = record.flags;
  std::int16_t result = -1;
  for (;;) {
    record.current = static_cast<std::int16_t>(current_ - first_shown_);
    record.flags = static_cast<std::uint8_t>(base_flags | (first_shown_ >= columns_ ? kSelMoreAbove : 0) |
                                             (last_shown_ < last_ ? kSelMoreBelow : 0));
    int shown = last_shown_ - first_shown_ + 1;
    // On a short last page only the filled slots count, 11 of 12 for 39 to 49, so the bar cannot
    // stand on a blank one.
    record.count = static_cast<std::int16_t>(std::min(shown, slots_));
    key = 0;
    current_ = first_shown_ + SelectItem(record);
    if (Dispatch(key, &result)) break;
  }
  CloseWindow();
  // Set after the window is closed, so the caller sees the outcome of the pick whatever closing
  // does to VideoError.
  if (result < 0) VideoError = kErrCancelled;
  else VideoError = 0;
  return result;
}

}  // namespace

std::int16_t PickString(std::int16_t top, std::int16_t left, std::int16_t bottom, std::int16_t right,
                        std::uint8_t box_type, std::uint8_t border_attr, std::uint8_t attr,
                        std::uint8_t bar_attr, const char* const* strings, std::int16_t initial_index,
                        ItemAction before_run) {
  PushMouseMode(ComponentPointerMode(kPickPointer));
  auto* pick = new (std::nothrow) StringPick(strings, attr);
  // A failed allocation gives -2 and still reaches PopMouseMode, keeping the push and pop paired.
  std::int16_t result = pick ? pick->Run(top, left, bottom, right, box_type, border_attr, bar_attr,
                                         initial_index, before_run)
                             : Fail(kErrNoMemory, -2);
  delete pick;
  PopMouseMode();
  return result;
}

}  // namespace video
