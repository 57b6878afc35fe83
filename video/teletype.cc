// Teletype output into the active window: control characters, ESC codes
// and the lazy scroll that lets text end in the bottom-right corner.
#include <algorithm>
#include <cstring>

#include "video/backend.h"
#include "video/cells.h"
#include "video/system.h"
#include "video/window_geometry.h"
#include "video/window_output.h"
#include "video/windows.h"

namespace video {
namespace {

constexpr std::uint8_t kBel = 7, kBs = 8, kTab = 9, kLf = 10, kCr = 13, kEsc = 27;

// A scroll owed by the window with this handle before output at this position.
struct PendingScroll {
  std::int32_t handle = 0;
  std::uint16_t position = 0;
  bool set = false;
};

PendingScroll pending;

// A bordered window of two rows or columns has no interior to write in.
bool HasCells(const TextWindow& w) {
  Interior in = InteriorOf(w);
  return in.width() > 0 && in.height() > 0;
}

bool IsRunBreak(std::uint8_t ch) {
  return ch == kCr || ch == kLf || ch == kBs || ch == kTab || ch == kBel || ch == kEsc || ch == 0;
}

// Pays a scroll owed at the cursor; any other output drops the debt.
void SettlePendingScroll(TextWindow& w) {
  if (pending.set && pending.handle == w.handle && pending.position == w.cursor) {
    ScrollWindow(1, 1);
  }
  pending.set = false;
}

// Puts a cursor that ran past the interior back inside, owing a scroll when
// it ran past the last row.
void WrapCursor(TextWindow& w, int row, int col) {
  Interior in = InteriorOf(w);
  if (col > in.right) {
    col = in.left;
    ++row;
  }
  if (row > in.bottom) {
    row = in.bottom;
    w.cursor = MakePos(row, col);
    pending = {w.handle, w.cursor, true};
  }
  w.cursor = MakePos(row, col);
  SetCursorPos(w.cursor);
}

void WriteRun(TextWindow& w, const char* text, int len) {
  while (len > 0) {
    SettlePendingScroll(w);
    Interior in = InteriorOf(w);
    int row = PosRow(w.cursor), col = PosColumn(w.cursor);
    int n = std::min({len, in.right - col + 1, kCellBufferCells});
    char part[kCellBufferCells + 1];
    std::memcpy(part, text, static_cast<std::size_t>(n));
    part[n] = '\0';
    PutString(static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(col), w.text_attr, part);
    text += n;
    len -= n;
    WrapCursor(w, row, col + n);
  }
}

// Moves the cursor to a window cell, clamped to the interior.
void PlaceCursor(TextWindow& w, int row, int col) {
  Interior in = InteriorOf(w);
  pending.set = false;
  w.cursor = MakePos(std::clamp(row, in.top, in.bottom), std::clamp(col, in.left, in.right));
  SetCursorPos(w.cursor);
}

// Runs one ESC code starting at p (just after the ESC); returns the bytes used.
int RunCode(TextWindow& w, const std::uint8_t* p) {
  auto operand = [&](int i) { return p[i]; };
  std::uint8_t& a = w.text_attr;
  Interior in = InteriorOf(w);
  switch (p[0]) {
    case '+': a = static_cast<std::uint8_t>(a + 1); return 1;
    case '-': a = static_cast<std::uint8_t>(a - 1); return 1;
    case 'I': a ^= 0x08; return 1;
    case 'L': a ^= 0x80; return 1;
    case 'X': a = SwapAttr(a); return 1;
    default: break;
  }
  if (std::strchr("ABFCRE", p[0]) == nullptr) return 0;
  if (operand(1) == 0) return -1;  // operand missing: the code is dropped
  std::uint8_t x = operand(1);
  switch (p[0]) {
    case 'A': a = static_cast<std::uint8_t>((x & 0x7F) | (a & 0x80)); break;
    case 'B': a = static_cast<std::uint8_t>((x & 0x70) | (a & 0x8F)); break;
    case 'F': a = static_cast<std::uint8_t>((x & 0x07) | (a & 0xF8)); break;
    case 'C': PlaceCursor(w, PosRow(w.cursor), in.left + x); break;
    case 'R': PlaceCursor(w, in.top + x, PosColumn(w.cursor)); break;
    case 'E':
      if (x == 'L') {
        ClearToEol();
      } else if (x == 'S') {
        ClearToEos();
      } else if (x == 'W') {
        pending.set = false;
        FillWindow(w.fill_attr);
      }
      break;
    default: break;
  }
  return 2;
}

}  // namespace

void TtyChar(std::uint8_t ch) {
  TextWindow* w = ActiveWindow();
  if (w == nullptr || !HasCells(*w)) return;
  Interior in = InteriorOf(*w);
  int row = PosRow(w->cursor), col = PosColumn(w->cursor);
  switch (ch) {
    case kBel:
      RingBell();
      return;
    case kBs:
      if (row == in.top && col == in.left) return;
      pending.set = false;
      if (col == in.left) {
        --row;
        col = in.right;
      } else {
        --col;
      }
      break;
    case kTab:
      pending.set = false;
      col = in.left + NextTabStop(static_cast<std::int16_t>(col - in.left), kTabWidth);
      break;
    case kLf:
      SettlePendingScroll(*w);
      ++row;
      col = in.left;
      break;
    case kCr:
      col = in.left;
      break;
    default: {
      SettlePendingScroll(*w);
      PutChar(static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(col), w->text_attr, ch);
      ++col;
      break;
    }
  }
  WrapCursor(*w, row, col);
}

void DropPendingScroll() { pending.set = false; }

void RepeatChar(std::uint8_t ch, std::uint16_t count) {
  for (int i = 0; i < count; ++i) TtyChar(ch);
}

void WriteText(const char* text) {
  TextWindow* w = ActiveWindow();
  if (w == nullptr || text == nullptr || !HasCells(*w)) return;
  const auto* p = reinterpret_cast<const std::uint8_t*>(text);
  while (*p) {
    if (*p == kEsc) {
      ++p;
      if (*p == 0) break;
      if (*p == kEsc) continue;  // a code may follow another ESC
      if (*p == 'D') {
        if (p[1] == 0 || p[2] == 0) break;
        RepeatChar(p[1], p[2]);
        p += 3;
        continue;
      }
      int used = RunCode(*w, p);
      if (used < 0) break;
      if (used == 0) {
        TtyChar(*p++);  // an unknown code: the ESC is dropped, the character printed
        continue;
      }
      p += used;
      continue;
    }
    const std::uint8_t* end = p;
    while (!IsRunBreak(*end)) ++end;
    if (end - p > 1) {
      WriteRun(*w, reinterpret_cast<const char*>(p), static_cast<int>(end - p));
      p = end;
    } else {
      TtyChar(*p++);
    }
  }
}

int VisibleLength(const char* text) {
  if (text == nullptr) return 0;
  const auto* p = reinterpret_cast<const std::uint8_t*>(text);
  int n = 0;
  while (*p) {
    if (*p != kEsc) {
      if (*p >= 32) ++n;
      ++p;
      continue;
    }
    ++p;
    if (*p == 0) break;
    if (*p == kEsc) continue;
    int size = std::strchr("+-ILX", *p) ? 1 : std::strchr("ABCEFR", *p) ? 2 : *p == 'D' ? 3 : 0;
    if (size == 0) continue;  // the character after a lone ESC is shown
    for (int i = 1; i < size; ++i) {
      if (p[i] == 0) return n;
    }
    p += size;
  }
  return n;
}

}  // namespace video
