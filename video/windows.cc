// The window stack.
#include "video/windows.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "video/backend.h"
#include "video/cells.h"
#include "video/video_error.h"

namespace video {

// Keeps open text windows in a doubly linked stack whose top is the active one, and keeps the
// screen consistent with it. A window's picture lives on the screen, or, where higher windows
// cover it, in the cells those windows saved. Opening therefore saves cells before drawing,
// closing writes the top window's save back, and activating a lower window rewrites the saves of
// the windows above it as well as the screen. Moving works on the top window alone, one cell at a
// time. Shadows have a save of their own, which must be put back before the window's corners
// change.
std::uint8_t WindowFillChar = ' ';
std::int16_t CurrentHelpCategory = 0;

namespace {

// Top of the stack, linked downwards through below. Windows are allocated in OpenWindow and
// deleted in CloseWindow, so a pointer to one dies when it closes.
TextWindow* active = nullptr;
int open_count = 0;
// The last handle given out; starting at 0 makes the first handle 1.
std::int32_t handle_counter = 0;

// Corners are inclusive, so a width is right - left + 1: left 10 and right 29 make 20 columns.
struct Rect {
  int top, left, bottom, right;
};

Rect Outer(const TextWindow& w) {
  return {PosRow(w.outer_top_left), PosColumn(w.outer_top_left), PosRow(w.outer_bottom_right),
          PosColumn(w.outer_bottom_right)};
}

// Where a window's shadow falls on the screen: a right strip of 1 or 2
// columns beside rows top+1..bottom and a bottom strip from left+2, both
// cut at the screen's edges.
struct ShadowShape {
  int right_width;   // 0, 1 or 2
  int right_rows;    // bottom - top
  int bottom_count;  // cells of the bottom strip on the screen
  int slots;         // cells the save record has room for
};

// Computed afresh from the corners and the screen size at each use, so both must be the same when
// a shadow is put on and when it is taken off. With 80 columns, a window ending at column 78 gets
// a right strip 1 wide, and one ending at 79 gets none.
ShadowShape ShapeOf(const TextWindow& w) {
  Rect o = Outer(w);
  ShadowShape s;
  s.right_rows = o.bottom - o.top;
  s.right_width = std::clamp(ScreenColumns - 1 - o.right, 0, 2);
  s.bottom_count = o.bottom + 1 < ScreenRows
                       ? std::max(0, std::min(o.right - o.left + 1, ScreenColumns - (o.left + 2)))
                       : 0;
  // Room is counted without the cut at the right edge, two slots per row, so the bottom strip
  // starts at slot 2 * right_rows whatever right_width is. Rows 5 to 9 and columns 10 to 29 give 2
  // * 4 + 20 = 28 slots, 56 bytes.
  s.slots = 2 * s.right_rows + (o.right - o.left + 1);
  return s;
}

// The saved cell of w's body at row,column, null when the body misses it.
std::uint8_t* BodySlot(const TextWindow& w, int row, int column) {
  Rect o = Outer(w);
  if (row < o.top || row > o.bottom || column < o.left || column > o.right) return nullptr;
  // Cells lie row by row, two bytes each, character then attribute. For a window at row 5, columns
  // 10 to 29, the cell at 6,12 is at byte (1 * 20 + 2) * 2 = 44.
  return w.saved_under->cells + ((row - o.top) * (o.right - o.left + 1) + (column - o.left)) * 2;
}

// The saved cell of w's shadow at row,column, null when the shadow misses it.
std::uint8_t* ShadowSlot(const TextWindow& w, int row, int column) {
  if (w.shadow_save == nullptr) return nullptr;
  Rect o = Outer(w);
  ShadowShape s = ShapeOf(w);
  // Row top is left out because the shadow starts one row lower; the bottom strip likewise starts
  // two columns in. Neither strip overlaps the body, so a cell has at most one slot per window.
  if (row > o.top && row <= o.bottom && column > o.right && column <= o.right + s.right_width) {
    return w.shadow_save + (2 * (row - o.top - 1) + (column - o.right - 1)) * 2;
  }
  if (row == o.bottom + 1 && column >= o.left + 2 && column < o.left + 2 + s.bottom_count) {
    return w.shadow_save + (2 * s.right_rows + (column - o.left - 2)) * 2;
  }
  return nullptr;
}

// The slot through which w covers row,column, body first.
std::uint8_t* CoverSlot(const TextWindow& w, int row, int column, bool* body) {
  if (std::uint8_t* slot = BodySlot(w, row, column)) {
    *body = true;
    return slot;
  }
  *body = false;
  return ShadowSlot(w, row, column);
}

bool HandleInUse(std::int32_t handle) {
  for (TextWindow* w = active; w; w = w->below) {
    if (w->handle == handle) return true;
  }
  return false;
}

// Handles never come back to 0 or -1 and are not shared by open windows.
std::int32_t NextHandle() {
  // Wraps from INT32_MAX to 1 and steps past handles still open: if window 1 is open after the
  // wrap, the next handle is 2. OpenWindow calls this with the new window already linked, which is
  // harmless because its handle is still 0.
  do {
    handle_counter = handle_counter == INT32_MAX ? 1 : handle_counter + 1;
  } while (HandleInUse(handle_counter));
  return handle_counter;
}

void CursorToWindow() {
  if (active) SetCursorPos(active->cursor);
}

// Reads one side strip of the shadow (1 or 2 columns) into the slot layout.
void ReadRightStrip(const TextWindow& w, const ShadowShape& s, std::uint8_t* strip) {
  // Callers must make sure that right_width and right_rows are above 0: the last argument only
  // tells two columns from one.
  Rect o = Outer(w);
  ReadCellColumnAt(static_cast<std::uint8_t>(o.top + 1), static_cast<std::uint8_t>(o.right + 1), strip,
                   static_cast<std::uint16_t>(s.right_rows), s.right_width == 2);
}

void WriteRightStrip(const TextWindow& w, const ShadowShape& s, std::uint8_t* strip) {
  Rect o = Outer(w);
  WriteCellColumnAt(static_cast<std::uint8_t>(o.top + 1), static_cast<std::uint8_t>(o.right + 1), strip,
                    static_cast<std::uint16_t>(s.right_rows), s.right_width == 2);
}

// Copies between the packed column run (right_width cells per row) and the
// save record's two slots per row.
void StripToSlots(const ShadowShape& s, std::uint8_t* strip, std::uint8_t* slots, bool to_slots) {
  for (int r = 0; r < s.right_rows; ++r) {
    for (int c = 0; c < s.right_width; ++c) {
      std::uint8_t* slot = slots + (2 * r + c) * 2;
      std::uint8_t* packed = strip + (r * s.right_width + c) * 2;
      if (to_slots) {
        std::memcpy(slot, packed, 2);
      } else {
        std::memcpy(packed, slot, 2);
      }
    }
  }
}

// Saves the cells under the shadow, then writes them back with their characters kept and their
// attribute replaced by attr. The window must be on top, since the cells are read from the screen.
// save must come from malloc with room for ShapeOf(w).slots * 2 bytes; w owns it from here and
// ShadowOff frees it.
void ShadowOn(TextWindow& w, std::uint8_t attr, std::uint8_t* save) {
  ShadowShape s = ShapeOf(w);
  Rect o = Outer(w);
  w.shadow_save = save;
  w.shadow_attr = attr;
  std::vector<std::uint8_t> strip(static_cast<std::size_t>(std::max(s.right_rows, 1) * 4));
  if (s.right_width > 0 && s.right_rows > 0) {
    ReadRightStrip(w, s, strip.data());
    StripToSlots(s, strip.data(), save, true);
    for (int i = 0; i < s.right_rows * s.right_width; ++i) strip[2 * i + 1] = attr;
    WriteRightStrip(w, s, strip.data());
  }
  if (s.bottom_count > 0) {
    std::uint8_t* bottom = save + 2 * s.right_rows * 2;
    // A separate buffer takes the recoloured cells, so that the save keeps the original
    // attributes.
    std::uint8_t cells[kCellBufferBytes];
    ReadCellRun(static_cast<std::uint8_t>(o.bottom + 1), static_cast<std::uint8_t>(o.left + 2), bottom,
                static_cast<std::uint16_t>(s.bottom_count));
    for (int i = 0; i < s.bottom_count; ++i) {
      cells[2 * i] = bottom[2 * i];
      cells[2 * i + 1] = attr;
    }
    WriteCellRun(static_cast<std::uint8_t>(o.bottom + 1), static_cast<std::uint8_t>(o.left + 2), cells,
                 static_cast<std::uint16_t>(s.bottom_count));
  }
}

// Needs a shadow to be present, w on top and its corners unchanged since ShadowOn, because the
// saved cells go straight to the screen at places worked out from those corners. It also resets
// shadow_attr, so a caller that wants the shadow back must copy the attribute first.
void ShadowOff(TextWindow& w) {
  ShadowShape s = ShapeOf(w);
  Rect o = Outer(w);
  if (s.right_width > 0 && s.right_rows > 0) {
    std::vector<std::uint8_t> strip(static_cast<std::size_t>(s.right_rows * 4));
    StripToSlots(s, strip.data(), w.shadow_save, false);
    WriteRightStrip(w, s, strip.data());
  }
  if (s.bottom_count > 0) {
    WriteCellRun(static_cast<std::uint8_t>(o.bottom + 1), static_cast<std::uint8_t>(o.left + 2),
                 w.shadow_save + 2 * s.right_rows * 2, static_cast<std::uint16_t>(s.bottom_count));
  }
  std::free(w.shadow_save);
  w.shadow_save = nullptr;
  w.shadow_attr = 255;
}

// Brings one run of w's footprint up to date for w on top: each cell is
// composed again from w's own save up through the windows above w, whose
// saves take the new values on the way.
void RaiseRun(TextWindow& w, int row, int column, int count) {
  if (count <= 0) return;
  std::uint8_t screen[kCellBufferBytes];
  ReadCellRun(static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(column), screen,
              static_cast<std::uint16_t>(count));
  bool changed = false;
  struct Cover {
    TextWindow* window;
    std::uint8_t* slot;
    bool body;
    std::uint8_t old[2];
  };
  std::vector<Cover> covers;
  for (int i = 0; i < count; ++i) {
    int col = column + i;
    bool own_body = false;
    std::uint8_t* own = CoverSlot(w, row, col, &own_body);
    if (own == nullptr) continue;
    std::uint8_t* scr = screen + 2 * i;
    covers.clear();
    for (TextWindow* k = w.above; k; k = k->above) {
      bool body = false;
      if (std::uint8_t* slot = CoverSlot(*k, row, col, &body)) {
        // The old bytes are copied because the slots are overwritten below, while covers[0].old,
        // which is w's own picture, is still needed at the end.
        covers.push_back({k, slot, body, {slot[0], slot[1]}});
      }
    }
    if (covers.empty()) continue;  // the screen shows w's cell already
    std::uint8_t v[2] = {own[0], own[1]};
    // v is what shows below window j in the new order. A body hides it, and its own picture is
    // what the next window up had saved, or the screen for the topmost one. A shadow lets the
    // character through and changes just the attribute.
    for (std::size_t j = 0; j < covers.size(); ++j) {
      std::memcpy(covers[j].slot, v, 2);
      if (covers[j].body) {
        const std::uint8_t* content = j + 1 < covers.size() ? covers[j + 1].old : scr;
        std::memcpy(v, content, 2);
      } else {
        v[1] = covers[j].window->shadow_attr;
      }
    }
    std::uint8_t top[2];
    if (own_body) {
      std::memcpy(top, covers[0].old, 2);
    } else {
      // A shadow has no characters of its own, so it takes the one now beneath it, which may
      // differ from the one it showed before.
      top[0] = v[0];
      top[1] = w.shadow_attr;
    }
    // w now lies above all the others, so its save becomes the finished picture of the cell
    // without w.
    std::memcpy(own, v, 2);
    if (std::memcmp(scr, top, 2) != 0) {
      std::memcpy(scr, top, 2);
      changed = true;
    }
  }
  if (changed) {
    WriteCellRun(static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(column), screen,
                 static_cast<std::uint16_t>(count));
  }
}

// Removing the top window makes the one below active; removing a lower one leaves active alone. w
// itself is not freed.
void Unlink(TextWindow& w) {
  if (w.below) w.below->above = w.above;
  if (w.above) w.above->below = w.below;
  if (active == &w) active = w.below;
  w.above = w.below = nullptr;
}

void PushOnTop(TextWindow& w) {
  w.below = active;
  w.above = nullptr;
  if (active) active->above = &w;
  active = &w;
}

void ShiftPos(std::uint16_t& pos, int dr, int dc) {
  pos = MakePos(PosRow(pos) + dr, PosColumn(pos) + dc);
}

// One step of a move (0 down, 1 up, 2 left, 3 right).
std::int16_t MoveStep(TextWindow& w, int direction) {
  static constexpr int kDr[4] = {1, -1, 0, 0};
  static constexpr int kDc[4] = {0, 0, -1, 1};
  int dr = kDr[direction], dc = kDc[direction];
  Rect o = Outer(w);
  Rect n = {o.top + dr, o.left + dc, o.bottom + dr, o.right + dc};
  if (n.top < 0 || n.left < 0 || n.bottom >= ScreenRows || n.right >= ScreenColumns) {
    return Fail(kErrPosition);
  }
  SavedRect* image = SaveRect(static_cast<std::uint8_t>(o.top), static_cast<std::uint8_t>(o.left),
                              static_cast<std::uint8_t>(o.bottom), static_cast<std::uint8_t>(o.right));
  if (image == nullptr) return Fail(kErrNoMemory, -2);
  // Must be read before the picture is drawn at the new place, or the record would hold the window
  // itself along the leading edge.
  SavedRect* under = SaveRect(static_cast<std::uint8_t>(n.top), static_cast<std::uint8_t>(n.left),
                              static_cast<std::uint8_t>(n.bottom), static_cast<std::uint8_t>(n.right));
  if (under == nullptr) {
    FreeRect(image);
    return Fail(kErrNoMemory, -2);
  }
  RestoreRectAt(image, static_cast<std::uint8_t>(n.top), static_cast<std::uint8_t>(n.left),
                static_cast<std::uint8_t>(n.bottom), static_cast<std::uint8_t>(n.right));
  SavedRect* old = w.saved_under;
  int width = o.right - o.left + 1, height = o.bottom - o.top + 1;
  // Cells of the new place that the old place covered come from the old save.
  for (int r = 0; r < height; ++r) {
    for (int c = 0; c < width; ++c) {
      // For a step right in a window 5 wide, new column 0 takes old column 1, and new column 4
      // would need old column 5, which is outside the old record, so it keeps the cell just read
      // from the screen.
      int sr = r + dr, sc = c + dc;  // the same screen cell in the old record
      if (sr < 0 || sr >= height || sc < 0 || sc >= width) continue;
      std::memcpy(under->cells + (r * width + c) * 2, old->cells + (sr * width + sc) * 2, 2);
    }
  }
  // The strip the window leaves goes back to the screen.
  if (dr != 0) {
    // Moving down uncovers the old top row, moving up the old bottom row; the columns below follow
    // the same pattern. The cells come from the old record, which is why it is freed only
    // afterwards.
    int r = dr > 0 ? 0 : height - 1;
    WriteCellRun(static_cast<std::uint8_t>(o.top + r), static_cast<std::uint8_t>(o.left),
                 old->cells + r * width * 2, static_cast<std::uint16_t>(width));
  } else {
    int c = dc > 0 ? 0 : width - 1;
    std::vector<std::uint8_t> column(static_cast<std::size_t>(height * 2));
    for (int r = 0; r < height; ++r) std::memcpy(&column[r * 2], old->cells + (r * width + c) * 2, 2);
    WriteCellColumnAt(static_cast<std::uint8_t>(o.top), static_cast<std::uint8_t>(o.left + c),
                      column.data(), static_cast<std::uint16_t>(height), 0);
  }
  FreeRect(old);
  w.saved_under = under;
  ShiftPos(w.outer_top_left, dr, dc);
  ShiftPos(w.outer_bottom_right, dr, dc);
  ShiftPos(w.inner_top_left, dr, dc);
  ShiftPos(w.inner_bottom_right, dr, dc);
  ShiftPos(w.cursor, dr, dc);
  SetCursorPos(w.cursor);
  return 0;
}

}  // namespace

TextWindow* ActiveWindow() { return active; }

int OpenWindowCount() { return open_count; }

// Checks everything before allocating, so a refused call leaves stack and screen alone. The high
// bit of box_type selects the growing animation and the low seven bits the border.
std::int32_t OpenWindow(std::int16_t top, std::int16_t left, std::int16_t bottom, std::int16_t right,
                        std::uint8_t box_type, std::uint8_t border_attr, std::uint8_t attr) {
  std::uint8_t type = box_type & 0x7F;
  bool grow = (box_type & kGrowFromCentre) != 0;
  if (type > kNoBorder) return Fail(kErrBoxType);
  int b = type != kNoBorder ? 1 : 0;
  // A border takes a cell on each side but only one is subtracted, so a bordered window needs at
  // least two rows and two columns. At exactly two, the inner area is empty.
  if (bottom - b < top || right - b < left || top < 0 || left < 0 || bottom < 0 || right < 0 ||
      bottom >= ScreenRows || right >= ScreenColumns) {
    return Fail(kErrPosition);
  }
  auto* w = new (std::nothrow) TextWindow;
  if (w == nullptr) return Fail(kErrNoMemory);
  w->outer_top_left = MakePos(top, left);
  w->outer_bottom_right = MakePos(bottom, right);
  w->inner_top_left = MakePos(top + b, left + b);
  w->inner_bottom_right = MakePos(bottom - b, right - b);
  w->box_type = type;
  w->border_attr = border_attr;
  w->fill_attr = w->text_attr = attr;
  w->cursor = w->inner_top_left;
  HideMouse();
  // Has to come before any drawing, or closing the window would bring back its own box.
  w->saved_under = SaveRect(static_cast<std::uint8_t>(top), static_cast<std::uint8_t>(left),
                            static_cast<std::uint8_t>(bottom), static_cast<std::uint8_t>(right));
  if (w->saved_under == nullptr) {
    delete w;
    ShowMouse();
    return Fail(kErrNoMemory);
  }
  PushOnTop(*w);
  w->handle = NextHandle();
  if (grow) {
    ExplodeBox(w->outer_top_left, w->outer_bottom_right, type, border_attr, WindowFillChar, attr);
  } else {
    if (b) DrawBox(w->outer_top_left, w->outer_bottom_right, type, border_attr);
    // Skips the fill when the inner area is empty: a bordered window on rows 3 and 4 has inner
    // rows 4 to 3.
    if (PosRow(w->inner_bottom_right) >= PosRow(w->inner_top_left) &&
        PosColumn(w->inner_bottom_right) >= PosColumn(w->inner_top_left)) {
      FillBox(w->inner_top_left, w->inner_bottom_right, WindowFillChar, attr);
    }
  }
  ++open_count;
  ShowMouse();
  CursorToWindow();
  VideoError = 0;
  return w->handle;
}

std::int32_t OpenCenteredWindow(std::uint8_t flags, std::int16_t top, std::int16_t left,
                                std::int16_t bottom, std::int16_t right, std::uint8_t box_type,
                                std::uint8_t border_attr, std::uint8_t attr) {
  if (flags & 1) {
    // One less than the number of columns, so adding it to left gives the inclusive right edge. On
    // 80 columns, 0 to 19 becomes 30 to 49, with 30 free on each side; an odd remainder leaves the
    // extra column on the right. A rectangle too large for the screen still fails in OpenWindow's
    // range check.
    std::int16_t width = static_cast<std::int16_t>(right - left);
    left = static_cast<std::int16_t>((ScreenColumns - width - 1) / 2);
    right = static_cast<std::int16_t>(left + width);
  }
  if (flags & 2) {
    std::int16_t height = static_cast<std::int16_t>(bottom - top);
    top = static_cast<std::int16_t>((ScreenRows - height - 1) / 2);
    bottom = static_cast<std::int16_t>(top + height);
  }
  return OpenWindow(top, left, bottom, right, box_type, border_attr, attr);
}

// Works on the top window, where the saved cells can go back to the screen directly. The window
// below gets the cursor, and its help category becomes current unless it is 0.
std::int16_t CloseWindow() {
  if (active == nullptr) return Fail(kErrNoWindow);
  TextWindow* w = active;
  HideMouse();
  if (w->shadow_save) ShadowOff(*w);
  RestoreRect(w->saved_under);
  --open_count;
  Unlink(*w);
  if (active) {
    SetCursorPos(active->cursor);
    if (active->help_category != 0) CurrentHelpCategory = active->help_category;
  }
  ShowMouse();
  delete w;
  VideoError = 0;
  return 0;
}

std::int16_t CloseAllWindows() {
  if (active == nullptr) return Fail(kErrNoWindow);
  // Closing from the top down takes the saves off in the reverse order of stacking, so each one
  // goes back onto the picture it was taken from.
  while (active) {
    if (CloseWindow() != 0) return Fail(kErrNoWindow);
  }
  VideoError = 0;
  return 0;
}

std::int16_t ActivateWindow(std::int32_t handle) {
  if (active == nullptr) return Fail(kErrNoWindow);
  TextWindow* w = active;
  while (w && w->handle != handle) w = w->below;
  if (w == nullptr) return Fail(kErrNotFound);
  if (w != active) {
    HideMouse();
    Rect o = Outer(*w);
    // The body and the two shadow strips do not overlap, so each cell of the footprint goes
    // through RaiseRun once. Relinking waits until all runs are done, because they depend on the
    // old order.
    for (int row = o.top; row <= o.bottom; ++row) RaiseRun(*w, row, o.left, o.right - o.left + 1);
    if (w->shadow_save) {
      ShadowShape s = ShapeOf(*w);
      for (int row = o.top + 1; row <= o.bottom; ++row) RaiseRun(*w, row, o.right + 1, s.right_width);
      RaiseRun(*w, o.bottom + 1, o.left + 2, s.bottom_count);
    }
    Unlink(*w);
    PushOnTop(*w);
    if (w->help_category != 0) CurrentHelpCategory = w->help_category;
    ShowMouse();
  }
  CursorToWindow();
  VideoError = 0;
  return 0;
}

// Walks to the target one cell at a time, columns first, then rows. The first failed step ends the
// walk and the window stays where it got to, so a target too far right leaves it at the screen's
// edge with an error returned.
std::int16_t MoveWindow(std::int16_t row, std::int16_t column) {
  if (active == nullptr) return Fail(kErrNoWindow);
  if (row < 0 || column < 0) return Fail(kErrPosition);
  TextWindow& w = *active;
  HideMouse();
  int cur_row = PosRow(w.cursor) - PosRow(w.inner_top_left);
  int cur_col = PosColumn(w.cursor) - PosColumn(w.inner_top_left);
  // Copied before ShadowOff resets it to 255.
  std::uint8_t shadow = w.shadow_attr;
  bool had_shadow = w.shadow_save != nullptr;
  if (had_shadow) ShadowOff(w);
  std::int16_t result = 0;
  auto step_while = [&](auto still, int direction) {
    while (result == 0 && still()) result = MoveStep(w, direction);
  };
  step_while([&] { return column < PosColumn(w.outer_top_left); }, 2);
  step_while([&] { return column > PosColumn(w.outer_top_left); }, 3);
  step_while([&] { return row < PosRow(w.outer_top_left); }, 1);
  step_while([&] { return row > PosRow(w.outer_top_left); }, 0);
  // The shadow is put back even after a failed step, at the place reached. Its save is allocated
  // anew because the edges may cut it differently there. If that fails, the window keeps its new
  // place without a shadow.
  if (had_shadow) {
    ShadowShape s = ShapeOf(w);
    auto* save = static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(s.slots * 2)));
    if (save == nullptr) {
      result = Fail(kErrNoMemory, -2);
    } else {
      ShadowOn(w, shadow, save);
    }
  }
  w.cursor = MakePos(PosRow(w.inner_top_left) + cur_row, PosColumn(w.inner_top_left) + cur_col);
  SetCursorPos(w.cursor);
  ShowMouse();
  if (result == 0) VideoError = 0;
  return result;
}

std::int16_t SetWindowShadow(std::uint8_t on, std::uint8_t attr) {
  if (active == nullptr) return Fail(kErrNoWindow);
  TextWindow& w = *active;
  // Nothing is done when the shadow is already in the wanted state, so a different attr does not
  // recolour an existing shadow; it has to be taken off and put on again.
  if ((on != 0) == (w.shadow_save != nullptr)) {
    VideoError = 0;
    return 0;
  }
  HideMouse();
  if (on) {
    auto* save = static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(ShapeOf(w).slots * 2)));
    if (save == nullptr) {
      ShowMouse();
      return Fail(kErrNoMemory, -2);
    }
    ShadowOn(w, attr, save);
  } else {
    ShadowOff(w);
  }
  CursorToWindow();
  ShowMouse();
  VideoError = 0;
  return 0;
}

}  // namespace video
