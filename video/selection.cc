// The selection engine.
#include "video/selection.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "video/backend.h"
#include "video/box.h"
#include "video/item_action.h"
#include "video/window_geometry.h"
#include "video/window_output.h"
#include "video/windows.h"

namespace video {
namespace {

// Runs a highlight bar over items placed at fixed cells of the active window and reports the key
// that ended the run. SelectItem draws the border decorations, then loops: it settles the bar on
// an item that enter_check accepts, reads a key, takes the bar away and either moves or stops.
// Move turns a key into a new index, with NearestItem giving the geometric answer for arrow keys,
// while HitTestItems and DecorationKey translate clicks. The caller's record carries the state
// between runs, and a movement that Move cannot make inside the page goes back to the caller as
// the ending key.
constexpr int kPgUpOffset = 11;  // from the outer width, on the bottom border
constexpr int kPgDnOffset = 6;
constexpr int kQuitOffset = 16;
constexpr std::uint8_t kArrowUp = 0x1E;
constexpr std::uint8_t kArrowDown = 0x1F;

int Row(const SelectionRecord& r, int i) { return PosRow(r.positions[i]); }
int Column(const SelectionRecord& r, int i) { return PosColumn(r.positions[i]); }
int Centre(const SelectionRecord& r, int i) { return Column(r, i) + r.widths[i] / 2; }

// With only one direction flag set, or none, bar_width is a right-hand limit measured from column
// 0, not a length: a bar_width of 20 and an item at column 3 give 17 cells. With both flags it is
// the length itself, and 0 falls back to the item's own width.
int BarWidthOf(const SelectionRecord& r, int i) {
  if (r.bar_width == 0) return r.widths[i];
  if ((r.flags & (kSelHorizontal | kSelVertical)) == (kSelHorizontal | kSelVertical)) return r.bar_width;
  return std::max(1, r.bar_width - Column(r, i));
}

int OuterWidth(const TextWindow& w) {
  return PosColumn(w.outer_bottom_right) - PosColumn(w.outer_top_left) + 1;
}

// Keeps the border's background nibble and replaces only the foreground, so the markers sit on the
// same ground as the frame.
std::uint8_t MarkerAttr(const TextWindow& w) { return static_cast<std::uint8_t>((w.border_attr & 0xF0) | 0x0E); }

// The border decorations; a flag whose decoration cannot be shown is cleared.
void DrawDecorations(SelectionRecord& r) {
  TextWindow* w = ActiveWindow();
  bool bordered = w && Bordered(*w);
  if (!bordered) {
    // DecorationKey and RemoveDecorations test these same flags, so clearing them here keeps
    // clicks and clean-up in step with what was really drawn.
    r.flags &= static_cast<std::uint8_t>(~(kSelScrollArrows | kSelPageMarkers));
    r.exit_flags &= static_cast<std::uint8_t>(~kSelShowQuit);
    return;
  }
  int width = OuterWidth(*w);
  int height = InteriorOf(*w).height();
  if (r.flags & kSelScrollArrows) {
    PutBorderChar(3, 1, MarkerAttr(*w), kArrowUp);
    PutBorderChar(3, static_cast<std::uint8_t>(height), MarkerAttr(*w), kArrowDown);
  }
  if ((r.flags & kSelPageMarkers) && width > 15) {
    if (r.flags & kSelMoreAbove) WriteBorderText("PgUp", 1, static_cast<std::uint8_t>(width - kPgUpOffset), MarkerAttr(*w));
    if (r.flags & kSelMoreBelow) WriteBorderText("PgDn", 1, static_cast<std::uint8_t>(width - kPgDnOffset), MarkerAttr(*w));
  } else {
    // Only the labels are given up. The kSelMoreAbove and kSelMoreBelow bits stay, so Move still
    // hands PgUp and PgDn to the caller.
    r.flags &= static_cast<std::uint8_t>(~kSelPageMarkers);
  }
  if ((r.exit_flags & kSelShowQuit) && PointerMode > 1 && width > 20) {
    WriteBorderText("Quit", 1, static_cast<std::uint8_t>(width - kQuitOffset), MarkerAttr(*w));
  } else {
    r.exit_flags &= static_cast<std::uint8_t>(~kSelShowQuit);
  }
}

void RemoveDecorations(const SelectionRecord& r) {
  TextWindow* w = ActiveWindow();
  if (w == nullptr || !Bordered(*w)) return;
  bool markers = (r.flags & kSelPageMarkers) && (r.flags & (kSelMoreAbove | kSelMoreBelow));
  if (markers || (r.exit_flags & kSelShowQuit)) WriteBorderText(nullptr, 1, 1, w->border_attr);
  if (r.flags & kSelScrollArrows) {
    std::uint8_t side = BoxCharSet[w->box_type][kBoxRight];
    PutBorderChar(3, 1, w->border_attr, side);
    PutBorderChar(3, static_cast<std::uint8_t>(InteriorOf(*w).height()), w->border_attr, side);
  }
}

// A click on a bottom-border label or an arrow cell, as the key it stands for; 0 otherwise.
KeyCode DecorationKey(const SelectionRecord& r, bool held) {
  TextWindow* w = ActiveWindow();
  if (w == nullptr || !Bordered(*w)) return 0;
  int left = PosColumn(w->outer_top_left), right = PosColumn(w->outer_bottom_right);
  int top = PosRow(w->outer_top_left), bottom = PosRow(w->outer_bottom_right);
  // The arrow cells are the first and last interior rows on the right border, where
  // DrawDecorations put them. They are tested before the held check, so a held button can work the
  // arrows but not the labels.
  if ((r.flags & kSelScrollArrows) && ClickColumn == right) {
    if (ClickRow == top + 1) return kKeyUp;
    if (ClickRow == bottom - 1) return kKeyDown;
  }
  if (held || ClickRow != bottom) return 0;
  int width = OuterWidth(*w);
  // Each label is four cells wide. With left 0 and width 40, PgUp covers columns 29 to 32, PgDn 34
  // to 37 and Quit 24 to 27. The offsets must stay those used for drawing.
  auto on = [&](int offset) { return ClickColumn >= left + width - offset && ClickColumn < left + width - offset + 4; };
  if ((r.flags & kSelPageMarkers) && (r.flags & kSelMoreAbove) && on(kPgUpOffset)) return kKeyPgUp;
  if ((r.flags & kSelPageMarkers) && (r.flags & kSelMoreBelow) && on(kPgDnOffset)) return kKeyPgDn;
  if ((r.exit_flags & kSelShowQuit) && on(kQuitOffset)) return kKeyEsc;
  return 0;
}

// A key from the mouse is taken by the buttons still down as it is read: a
// button held is reported when it is let go.
KeyCode TakeMouseButtons(KeyCode key) {
  if (KeySource != 2 || MouseButtons == 0) return key;
  // The left button wins when both are down, and either way the release is awaited before the key
  // is returned.
  if (MouseButtons & kButtonLeft) {
    key = MouseCode(kMouseReleased, kButtonLeft);
  } else if (MouseButtons & kButtonRight) {
    key = kKeyEnd;
    StuffKey(kKeyEsc);
  }
  WaitMouseRelease();
  return key;
}

constexpr int kEnds = -1;

// Where key moves the bar from `from`; kEnds when it ends the selection.
int Move(const SelectionRecord& r, int from, KeyCode key) {
  int last = r.count - 1;
  bool wrap = r.flags & kSelWrap;
  bool vertical = r.flags & kSelVertical, horizontal = r.flags & kSelHorizontal;
  switch (key) {
    case kKeyHome: return (r.flags & kSelMoreAbove) ? kEnds : 0;
    case kKeyEnd: return (r.flags & kSelMoreBelow) ? kEnds : last;
    // The remainder is the column, so the bar goes to the top row of the same column. A stride of
    // 0 or more items above leaves the key to the caller.
    case kKeyPgUp: return (r.stride == 0 || (r.flags & kSelMoreAbove)) ? kEnds : from % r.stride;
    case kKeyPgDn: {
      if (r.stride == 0 || (r.flags & kSelMoreBelow)) return kEnds;
      // Takes the same column in the last row, or one row higher when that row is too short: with
      // 10 items, stride 4 and from 3, 8 + 3 = 11 is past 9, so the result is 7.
      int to = (last / r.stride) * r.stride + from % r.stride;
      return to > last ? to - r.stride : to;
    }
    case kKeyUp:
    case kKeyDown: {
      if (key == kKeyDown && !vertical && (r.exit_flags & kSelExitAcross)) return kEnds;
      int to = NearestItem(r, static_cast<std::int16_t>(from), key);
      if (to >= 0) return to;
      if (!wrap) return kEnds;
      // Wrapping goes by index, not by column: Up lands on the last item and Down on the first.
      return key == kKeyUp ? last : 0;
    }
    case kKeyLeft:
    case kKeyRight: {
      bool both = vertical && horizontal;
      // The exit flags count only for one-directional layouts; in a grid Left and Right keep
      // moving the bar.
      if (!both && ((vertical && (r.exit_flags & kSelExitAcross)) || (r.exit_flags & kSelExitSideways))) {
        return kEnds;
      }
      int to = NearestItem(r, static_cast<std::int16_t>(from), key);
      if (to >= 0) return to;
      // When no item lies that way on the screen, the index order decides, wrapping only if
      // kSelWrap is set.
      if (key == kKeyRight) return from < last ? from + 1 : (wrap ? 0 : kEnds);
      return from > 0 ? from - 1 : (wrap ? last : kEnds);
    }
    default: return kEnds;
  }
}

bool IsMoveKey(KeyCode key) {
  switch (key) {
    case kKeyHome: case kKeyEnd: case kKeyPgUp: case kKeyPgDn:
    case kKeyUp: case kKeyDown: case kKeyLeft: case kKeyRight: return true;
    default: return false;
  }
}

}  // namespace

// Up and Down prefer the fewest rows away, then the closest centre. Left and Right stay on the row
// first and then continue in reading order: Right takes the leftmost item of a following row, Left
// the rightmost of a preceding one. The result is -1 for a bad index, another key or no candidate.
std::int16_t NearestItem(const SelectionRecord& r, std::int16_t from, KeyCode key) {
  key = MainKey(key);
  if (from < 0 || from >= r.count) return -1;
  int row = Row(r, from), centre = Centre(r, from);
  int best = -1;
  if (key == kKeyUp || key == kKeyDown) {
    bool down = key == kKeyDown;
    int best_rows = INT_MAX, best_cols = INT_MAX;
    for (int step = 1; step < r.count; ++step) {
      // Adding count before the remainder keeps the index from going negative when the scan runs
      // backwards past item 0.
      int i = down ? (from + step) % r.count : (from - step + r.count) % r.count;
      int rows = down ? Row(r, i) - row : row - Row(r, i);
      if (rows <= 0 || rows > best_rows) continue;
      int cols = std::abs(Centre(r, i) - centre);
      // Equal distances go to the item scanned later. From centre 10 with centres 5 and 15 in the
      // next row, indexed left to right, Down picks 15; upward the scan is reversed and picks 5.
      if (rows < best_rows || cols <= best_cols) {
        best = i;
        best_rows = rows;
        best_cols = cols;
      }
    }
    return static_cast<std::int16_t>(best);
  }
  if (key != kKeyLeft && key != kKeyRight) return -1;
  bool right = key == kKeyRight;
  // The nearest centre strictly between lo and hi on one row; the bound of
  // 0 means an item whose centre is column 0 is never taken.
  auto scan_row = [&](int on_row, int lo, int hi) {
    int found = -1, found_centre = 0;
    for (int i = 0; i < r.count; ++i) {
      if (Row(r, i) != on_row || i == from) continue;
      int c = Centre(r, i);
      if (c <= lo || c >= hi) continue;
      if (found < 0 || (right ? c < found_centre : c > found_centre)) {
        found = i;
        found_centre = c;
      }
    }
    return found;
  };
  best = right ? scan_row(row, centre, INT_MAX) : scan_row(row, 0, centre);
  if (best >= 0) return static_cast<std::int16_t>(best);
  TextWindow* w = ActiveWindow();
  // Without a window the search runs to 255, the largest row the high byte of a position can hold.
  int last_row = w ? InteriorOf(*w).height() - 1 : 255;
  if (right) {
    for (int rr = row + 1; rr <= last_row && best < 0; ++rr) best = scan_row(rr, 0, INT_MAX);
  } else {
    for (int rr = row - 1; rr >= 0 && best < 0; --rr) best = scan_row(rr, 0, INT_MAX);
  }
  return static_cast<std::int16_t>(best);
}

// Positions are relative to the interior, clicks are in screen cells, so the interior's origin is
// added first. The right edge is exclusive, and the lowest index wins where items overlap.
std::int16_t HitTestItems(const std::uint16_t* positions, const std::uint8_t* widths, std::int16_t count) {
  TextWindow* w = ActiveWindow();
  if (w == nullptr) return -1;
  Interior in = InteriorOf(*w);
  for (int i = 0; i < count; ++i) {
    int row = in.top + PosRow(positions[i]);
    int column = in.left + PosColumn(positions[i]);
    if (ClickRow == row && ClickColumn >= column && ClickColumn < column + widths[i]) {
      return static_cast<std::int16_t>(i);
    }
  }
  return -1;
}

std::int16_t SelectItem(SelectionRecord& r) {
  DrawDecorations(r);
  KeyCode pending = r.key_pointer ? MainKey(*r.key_pointer) : 0;
  // An initial refusal needs a direction too, so a caller that passes no movement key gets the
  // layout's natural forward one.
  if (!IsMoveKey(pending)) pending = (r.flags & kSelVertical) ? kKeyDown : kKeyRight;
  if (r.current < 0 || r.current >= r.count) r.current = 0;
  int accepted = -1;  // the last item the bar stood on
  int refusals = 0;
  KeyCode key = 0;
  for (;;) {
    if (r.count > 0) {
      std::int16_t use = r.enter_check ? r.enter_check(r.current) : r.current;
      // The refusal count stops moves that lead nowhere: if Home lands on a refusing item 0 of 5,
      // Move returns 0 five times, and the sixth refusal ends the run. enter_check may also
      // redirect the bar by returning another valid index.
      if (use < 0 || use >= r.count) {
        // Movements pass over a refused item in their direction; when no
        // item takes the bar the selection ends on the last one that did.
        int to = ++refusals <= r.count ? Move(r, r.current, pending) : kEnds;
        if (to == kEnds) {
          if (accepted >= 0) r.current = static_cast<std::int16_t>(accepted);
          key = pending;
          break;
        }
        r.current = static_cast<std::int16_t>(to);
        continue;
      }
      r.current = use;
      accepted = use;
      refusals = 0;
      RecolourWindowRun(r.positions[use], r.bar_attr, static_cast<std::uint16_t>(BarWidthOf(r, use)));
      SetWindowCursor(r.positions[use]);
    }
    key = TakeMouseButtons(GetKey());
    if (r.count > 0) {
      // The bar is removed after every key, before it is acted on, so the run ends with no item
      // highlighted by it. leave_notify therefore also runs for keys that leave the bar where it
      // was.
      RecolourWindowRun(r.positions[r.current], r.normal_attr,
                        static_cast<std::uint16_t>(BarWidthOf(r, r.current)));
      if (r.leave_notify) r.leave_notify(r.current);
    }
    key = MainKey(key);
    if (key == kKeyEsc || IsRightClick(key)) {
      key = kKeyEsc;
      break;
    }
    if (IsLeftClick(key) || key == MouseCode(kMouseHeld, kButtonLeft)) {
      bool held = !IsLeftClick(key);
      // A held button does not choose an item; it is passed on only to the arrow cells.
      std::int16_t hit = held ? -1 : HitTestItems(r.positions, r.widths, r.count);
      if (hit >= 0) {
        r.current = hit;
        key = kKeyEnter;
        break;
      }
      KeyCode as = DecorationKey(r, held);
      if (as == 0) {
        // A held button off the arrows just waits for the next event, while a click on nothing
        // ends the run with the click code as the key.
        if (held) continue;
        break;
      }
      if (as == kKeyEsc) {
        key = kKeyEsc;
        break;
      }
      key = as;
    }
    if (!IsMoveKey(key) || r.count <= 0) break;
    int to = Move(r, r.current, key);
    // The key stays as it was and current still names the item the bar left, which lets the caller
    // scroll and call again.
    if (to == kEnds) break;
    pending = key;
    r.current = static_cast<std::int16_t>(to);
  }
  RemoveDecorations(r);
  if (r.key_pointer) *r.key_pointer = key;
  return r.current;
}

}  // namespace video
