// Brings a terminal from what it shows to what a shadow holds, writing only
// the cells that differ (as UTF-8 glyphs with SGR colours) and the cursor
// state that changed.
#pragma once

#include <string>

#include "platform/term/attribute_sgr.h"
#include "platform/term/screen_shadow.h"

namespace term {

class DiffRenderer {
 public:
  explicit DiffRenderer(BlinkBit blink = BlinkBit::kBrightBackground) : blink_(blink) {}

  // Forgets what the terminal shows: the next Render clears it and draws
  // every cell and the whole cursor state.
  void Invalidate() { valid_ = false; }

  // How bit 7 of attributes is drawn; a change redraws everything.
  void SetBlinkBit(BlinkBit blink);

  // The terminal's own size: cells beyond it are not drawn (they would
  // wrap or pile up at its edge). Until set, every cell is drawn.
  void SetViewport(int columns, int rows);

  // Appends to out the bytes that make the terminal show want; appends
  // nothing when the terminal already shows it.
  void Render(const ScreenShadow& want, std::string& out);

 private:
  void MoveTo(int row, int column, std::string& out);
  void RenderCursor(const CursorState& want, bool drew, std::string& out);

  BlinkBit blink_;
  bool valid_ = false;
  int view_columns_ = kMaxShadowColumns;
  int view_rows_ = kMaxShadowRows;
  ScreenShadow shown_;
  CursorState shown_cursor_;
  int attr_ = -1;        // the terminal's colour, -1 unknown
  int cursor_row_ = -1;  // where the terminal's cursor is, -1 unknown
  int cursor_column_ = -1;
};

}  // namespace term
