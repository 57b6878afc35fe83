// The cursor lives in the shadow; a pending wrap is kept only while nobody
// else has moved it.
#include "platform/term/teletype.h"

namespace term {
namespace {

constexpr int kTabStop = 8;

}  // namespace

void Teletype::LineFeed(std::uint8_t attr) {
  if (row_ + 1 < screen_.rows()) {
    ++row_;
  } else {
    screen_.Scroll(0, 0, screen_.rows() - 1, screen_.columns() - 1, 1, true, attr);
  }
}

void Teletype::Put(std::uint8_t ch, std::uint8_t attr) {
  // The wrap owed by a full row is carried out only when another glyph comes. On 80 columns the
  // 80th glyph leaves column_ at 79, and the 81st goes to column 0 of the next row.
  if (wrap_pending_) {
    wrap_pending_ = false;
    column_ = 0;
    LineFeed(attr);
  }
  const Cell cell{ch, attr};
  screen_.Put(row_, column_, &cell, 1);
  if (column_ + 1 < screen_.columns()) {
    ++column_;
  } else {
    wrap_pending_ = true;
  }
}

void Teletype::Write(std::string_view bytes, std::uint8_t attr) {
  const CursorState& cursor = screen_.cursor();
  if (cursor.row != row_ || cursor.column != column_) {
    row_ = cursor.row;
    column_ = cursor.column;
    wrap_pending_ = false;
  }
  for (char c : bytes) {
    switch (c) {
      case '\r':
        column_ = 0;
        wrap_pending_ = false;
        break;
      case '\n':
        LineFeed(attr);
        break;
      case '\b':
        // The cursor still stands on the last glyph, so dropping the wrap is the whole step back.
        if (wrap_pending_) {
          wrap_pending_ = false;
        } else if (column_ > 0) {
          --column_;
        }
        break;
      case '\t': {
        // From column 10 the stop is 16. The pending wrap must end the loop too: on 80 columns, a
        // tab from column 75 aims at 80, which column_ never reaches.
        const int stop = (column_ / kTabStop + 1) * kTabStop;
        while (!wrap_pending_ && column_ < stop) Put(' ', attr);
        break;
      }
      default:
        Put(static_cast<std::uint8_t>(c), attr);
    }
  }
  screen_.SetCursorPosition(row_, column_);
}

void Teletype::Clear(std::uint8_t attr) {
  screen_.Fill(0, 0, screen_.rows() - 1, screen_.columns() - 1, Cell{' ', attr});
  row_ = column_ = 0;
  wrap_pending_ = false;
  screen_.SetCursorPosition(0, 0);
}

}  // namespace term
