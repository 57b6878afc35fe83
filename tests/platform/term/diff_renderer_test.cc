#include "platform/term/diff_renderer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/term/cp437.h"

namespace term {
namespace {

// A small terminal that understands what the renderer sends: cursor
// positioning, colours, clearing, glyphs with the pending wrap at the last
// column. It lets the tests compare what a terminal would show with the
// shadow.
class MiniTerminal {
 public:
  MiniTerminal(int columns, int rows) : columns_(columns), rows_(rows), glyphs_(columns * rows, U' ') {}

  void Apply(const std::string& bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
      const auto b = static_cast<unsigned char>(bytes[i]);
      if (b == 0x1B) {
        ASSERT_LT(i + 1, bytes.size());
        ASSERT_EQ(bytes[i + 1], '[');
        size_t j = i + 2;
        while (j < bytes.size() && !(bytes[j] >= 0x40 && bytes[j] <= 0x7E)) ++j;
        ASSERT_LT(j, bytes.size());
        Control(bytes.substr(i + 2, j - i - 2), bytes[j]);
        i = j + 1;
        continue;
      }
      ASSERT_GE(b, 0x20) << "raw control byte sent";
      char32_t cp = 0;
      int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
      cp = extra == 0 ? b : b & (0x3F >> extra);
      for (int k = 1; k <= extra; ++k) cp = (cp << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
      i += 1 + extra;
      Glyph(cp);
    }
  }
  char32_t At(int row, int column) const { return glyphs_[row * columns_ + column]; }
  int cursor_row() const { return row_; }
  int cursor_column() const { return column_; }
  bool cursor_visible() const { return visible_; }

 private:
  void Glyph(char32_t cp) {
    if (pending_wrap_) {
      pending_wrap_ = false;
      column_ = 0;
      if (row_ + 1 < rows_) ++row_;  // a real terminal would scroll here
    }
    glyphs_[row_ * columns_ + column_] = cp;
    if (column_ + 1 == columns_) {
      pending_wrap_ = true;
    } else {
      ++column_;
    }
  }
  void Control(const std::string& params, char final_byte) {
    if (final_byte == 'H') pending_wrap_ = false;  // only positioning ends a pending wrap
    if (final_byte == 'H') {
      int r = 1, c = 1;
      if (!params.empty()) sscanf(params.c_str(), "%d;%d", &r, &c);
      row_ = r - 1;
      column_ = c - 1;
    } else if (final_byte == 'J') {
      std::fill(glyphs_.begin(), glyphs_.end(), U' ');
    } else if (params == "?25" && (final_byte == 'l' || final_byte == 'h')) {
      visible_ = final_byte == 'h';
    }
  }

  int columns_, rows_;
  std::vector<char32_t> glyphs_;
  int row_ = 0, column_ = 0;
  bool pending_wrap_ = false;
  bool visible_ = true;
};

std::string Sgr(std::uint8_t attr) {
  std::string s;
  AppendAttributeSgr(s, attr, BlinkBit::kBrightBackground);
  return s;
}

// What one render of the shadow sends.
std::string Changes(DiffRenderer& renderer, const ScreenShadow& screen) {
  std::string out;
  renderer.Render(screen, out);
  return out;
}

TEST(DiffRenderer, WritesNothingWhenNothingChanged) {
  ScreenShadow screen(80, 25);
  DiffRenderer renderer;
  EXPECT_EQ(Changes(renderer, screen).substr(0, 4), "\x1b[0m");  // the first render draws everything
  EXPECT_EQ(Changes(renderer, screen), "");
  screen.PutText(3, 3, " ", 0x07);  // the same cell again
  EXPECT_EQ(Changes(renderer, screen), "");
}

TEST(DiffRenderer, WritesOnlyTheChangedRun) {
  ScreenShadow screen(80, 25);
  DiffRenderer renderer;
  screen.SetCursorVisible(false);
  Changes(renderer, screen);

  screen.PutText(3, 10, "AB", 0x1E);
  EXPECT_EQ(Changes(renderer, screen), "\x1b[4;11H" + Sgr(0x1E) + "AB");

  // Two runs on one row, the second in the colour already set.
  screen.PutText(5, 0, "x", 0x1E);
  screen.PutText(5, 40, "\xC4\xC4", 0x1E);
  EXPECT_EQ(Changes(renderer, screen), "\x1b[6;1Hx\x1b[6;41H\u2500\u2500");
}

TEST(DiffRenderer, VisibleCursorIsHiddenWhileDrawingAndPutBack) {
  ScreenShadow screen(80, 25);
  DiffRenderer renderer;
  screen.SetCursorPosition(10, 20);
  Changes(renderer, screen);
  screen.PutText(0, 0, "Z", 0x07);
  EXPECT_EQ(Changes(renderer, screen), "\x1b[?25l\x1b[1;1HZ\x1b[11;21H\x1b[?25h");  // colour 0x07 is set already
  // Moving the cursor alone sends only its position; a shape only its style.
  screen.SetCursorPosition(0, 1);
  EXPECT_EQ(Changes(renderer, screen), "\x1b[1;2H");
  screen.SetCursorShape(CursorShape::kFullBlock);
  EXPECT_EQ(Changes(renderer, screen), "\x1b[1 q");
  screen.SetCursorVisible(false);
  EXPECT_EQ(Changes(renderer, screen), "\x1b[?25l");
}

TEST(DiffRenderer, ControlBytesAreDrawnAsGlyphs) {
  ScreenShadow screen(80, 25);
  DiffRenderer renderer;
  Changes(renderer, screen);
  screen.PutText(0, 0, std::string("\x1b[2J\r\n\a\x08\x00\x7f", 10), 0x07);
  MiniTerminal t(80, 25);
  t.Apply(Changes(renderer, screen));  // fails on any raw control byte
  EXPECT_EQ(t.At(0, 0), U'\u2190');
  EXPECT_EQ(t.At(0, 1), U'[');
  EXPECT_EQ(t.At(0, 4), U'\u266A');
  EXPECT_EQ(t.At(0, 9), U'\u2302');
}

// Random edits, rendered step by step, always leave a terminal showing
// exactly the shadow: positioning across the pending wrap at the last
// column, skipped unchanged cells and colour changes included.
TEST(DiffRenderer, TerminalAlwaysMatchesTheShadow) {
  for (BlinkBit blink : {BlinkBit::kBlink, BlinkBit::kBrightBackground}) {
    ScreenShadow screen(20, 6);
    DiffRenderer renderer(blink);
    MiniTerminal t(20, 6);
    std::mt19937 rng(7);
    for (int step = 0; step < 200; ++step) {
      const int edits = static_cast<int>(rng() % 6);
      for (int e = 0; e < edits; ++e) {
        const int row = static_cast<int>(rng() % 6);
        const int col = static_cast<int>(rng() % 20);
        const int len = 1 + static_cast<int>(rng() % 8);
        std::string text;
        for (int k = 0; k < len; ++k) text.push_back(static_cast<char>(rng() % 256));
        screen.PutText(row, col, text, static_cast<std::uint8_t>(rng() % 256));
      }
      if (rng() % 4 == 0) screen.SetCursorPosition(static_cast<int>(rng() % 6), static_cast<int>(rng() % 20));
      if (rng() % 9 == 0) screen.SetCursorVisible(!screen.cursor().visible);
      std::string out;
      renderer.Render(screen, out);
      t.Apply(out);
      for (int r = 0; r < 6; ++r) {
        for (int c = 0; c < 20; ++c) {
          ASSERT_EQ(t.At(r, c), Cp437ToUnicode(screen.At(r, c).ch)) << "step " << step << " at " << r << "," << c;
        }
      }
      ASSERT_EQ(t.cursor_visible(), screen.cursor().visible) << step;
      if (screen.cursor().visible) {
        ASSERT_EQ(t.cursor_row(), screen.cursor().row) << step;
        ASSERT_EQ(t.cursor_column(), screen.cursor().column) << step;
      }
    }
  }
}

// A terminal smaller than the shadow gets only the cells it can show.
TEST(DiffRenderer, DrawsNothingBeyondTheViewport) {
  ScreenShadow screen(80, 25);
  screen.SetCursorVisible(false);
  DiffRenderer renderer;
  renderer.SetViewport(40, 10);
  MiniTerminal t(40, 10);
  t.Apply(Changes(renderer, screen));
  screen.PutText(3, 38, "abcd", 0x07);
  screen.PutText(20, 0, "zz", 0x07);
  const std::string out = Changes(renderer, screen);
  EXPECT_EQ(out, "\x1b[4;39Hab");
  t.Apply(out);
  EXPECT_EQ(t.At(3, 39), U'b');
  EXPECT_EQ(t.At(4, 0), U' ');  // nothing wrapped into the next row
}

TEST(DiffRenderer, ResizeAndBlinkChangeRedrawEverything) {
  ScreenShadow screen(80, 25);
  DiffRenderer renderer;
  Changes(renderer, screen);
  screen.Resize(132, 60);
  const std::string resized = Changes(renderer, screen);
  EXPECT_NE(resized.find("\x1b[2J"), std::string::npos);
  EXPECT_NE(resized.find("\x1b[60;1H"), std::string::npos);
  renderer.SetBlinkBit(BlinkBit::kBlink);
  EXPECT_NE(Changes(renderer, screen).find("\x1b[2J"), std::string::npos);
  renderer.SetBlinkBit(BlinkBit::kBlink);  // no change
  EXPECT_EQ(Changes(renderer, screen), "");
}

}  // namespace
}  // namespace term
