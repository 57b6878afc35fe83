/*
 * Drives the window manager through its public calls and checks the recorded screen of character
 * and attribute cells after each step. The random test keeps a second model, ReferenceScreen,
 * beside the real windows: every operation is applied to both, and the model's composed cells must
 * equal the recorder's snapshot. The other tests pin single rules with fixed numbers: accepted
 * sizes, shadow clipping, restored backgrounds, cursor positions and error codes. They share the
 * global VideoError and WindowFillChar, and several call ResetVideo between cases so that one case
 * cannot affect the next.
 */
#include "video/windows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "tests/video/video_fixture.h"
#include "video/backend.h"
#include "video/video_error.h"
#include "video/window_output.h"

namespace videotest {
namespace {

using namespace video;

class WindowsTest : public VideoTest {};

// What the screen must show: the start screen with every window's last
// seen image and shadow laid over it, bottom first. Written apart from the
// window manager so that the two can disagree.
class ReferenceScreen {
 public:
  struct Window {
    std::int32_t handle;
    int top, left, bottom, right;
    // Two bytes per cell, character then attribute, row by row from the window's top left, borders
    // included. Empty until SeeTop has run, so Compose must not be called before that.
    std::vector<std::uint8_t> body;  // cells as last seen on top
    bool shadow = false;
    std::uint8_t shadow_attr = 0;
  };

  explicit ReferenceScreen(std::vector<std::uint8_t> start) : start_(std::move(start)) {}

  // Paints from the bottom of the stack up, each window's body and then its own shadow. That order
  // lets a shadow fall on the windows below it and lets a higher window cover the shadows beneath.
  std::vector<std::uint8_t> Compose() const {
    std::vector<std::uint8_t> s = start_;
    int cols = Rec().columns, rows = Rec().rows;
    for (const Window& w : stack) {
      int width = w.right - w.left + 1;
      for (int r = w.top; r <= w.bottom; ++r) {
        for (int c = w.left; c <= w.right; ++c) {
          // On an 80-column screen, row 1 column 2 starts at byte (1 * 80 + 2) * 2 = 164; its
          // attribute is byte 165.
          std::size_t at = static_cast<std::size_t>((r * cols + c) * 2);
          std::size_t from = static_cast<std::size_t>(((r - w.top) * width + (c - w.left)) * 2);
          s[at] = w.body[from];
          s[at + 1] = w.body[from + 1];
        }
      }
      if (!w.shadow) continue;
      // A shadow replaces only the attribute byte, so the character beneath stays readable.
      // Without the bounds check, a column past the right edge would index into the next row.
      auto shade = [&](int r, int c) {
        if (r < rows && c < cols) s[static_cast<std::size_t>((r * cols + c) * 2 + 1)] = w.shadow_attr;
      };
      // The right strip is two columns wide and starts one row below the window's top.
      for (int r = w.top + 1; r <= w.bottom; ++r) {
        shade(r, w.right + 1);
        shade(r, w.right + 2);
      }
      // The bottom strip starts two columns in and ends under the right strip: a window over
      // columns 2 to 20 shades columns 4 to 22.
      for (int c = w.left + 2; c <= w.right + 2; ++c) shade(w.bottom + 1, c);
    }
    return s;
  }

  // Takes the top window's image from the screen.
  void SeeTop() {
    // Only the top window can be read this way, since nothing covers or shades its cells and its
    // own shadow lies outside its body.
    Window& w = stack.back();
    w.body.clear();
    for (int r = w.top; r <= w.bottom; ++r) {
      for (int c = w.left; c <= w.right; ++c) {
        w.body.push_back(Rec().Char(r, c));
        w.body.push_back(Rec().Attr(r, c));
      }
    }
  }

  void Raise(std::int32_t handle) {
    auto it = std::find_if(stack.begin(), stack.end(), [&](const Window& w) { return w.handle == handle; });
    // Copied before the erase, which invalidates the iterator. The handle must be in the stack, as
    // the search result is used unchecked.
    Window w = *it;
    stack.erase(it);
    stack.push_back(w);
  }

  std::vector<Window> stack;

 private:
  std::vector<std::uint8_t> start_;
};

TEST_F(WindowsTest, RandomOpensMovesActivationsAndClosesMatchReference) {
  for (std::uint32_t seed = 1; seed <= 40; ++seed) {
    // Seeds divisible by 3 get 132 columns and those divisible by 4 get 60 rows, so seed 12 runs
    // with both.
    ResetVideo(seed % 3 == 0 ? 132 : 80, seed % 4 == 0 ? 60 : 25);
    rec().FillPattern(seed);
    const int cols = rec().columns, rows = rec().rows;
    std::mt19937 rng(seed);
    // The standard leaves the distribution's algorithm to the library, so a seed repeats its
    // windows only with the same standard library.
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const auto start = rec().Snapshot();
    ReferenceScreen ref(start);
    for (int step = 0; step < 120; ++step) {
      // Of ten values, 0 to 2 open, 3 to 5 activate, 6 and 7 move, 8 writes and 9 closes. An empty
      // stack opens whatever was drawn, so the later branches can rely on a top window.
      int op = pick(0, 9);
      if (ref.stack.empty() || op <= 2) {
        if (ref.stack.size() >= 8) continue;
        std::uint8_t type = static_cast<std::uint8_t>(pick(0, 5));
        // Smallest distance between opposite edges: a border needs two rows and two columns. Taken
        // before kGrowFromCentre is added to the type, which would make the comparison with
        // kNoBorder fail.
        int b = type == kNoBorder ? 0 : 1;
        // Edges are favoured: windows touch the screen's sides often.
        int top = pick(0, 3) == 0 ? 0 : pick(0, rows - 1 - b);
        int left = pick(0, 3) == 0 ? 0 : pick(0, cols - 1 - b);
        // The limit on top leaves room here: with 25 rows and a border, top is at most 23 and
        // bottom can still be 24.
        int bottom = pick(0, 3) == 0 ? rows - 1 : pick(top + b, std::min(rows - 1, top + b + 12));
        int right = pick(0, 3) == 0 ? cols - 1 : pick(left + b, std::min(cols - 1, left + b + 30));
        if (pick(0, 4) == 0) type |= kGrowFromCentre;
        WindowFillChar = static_cast<std::uint8_t>(pick(0, 1) ? ' ' : 0xB1);
        std::int32_t h = OpenWindow(static_cast<std::int16_t>(top), static_cast<std::int16_t>(left),
                                    static_cast<std::int16_t>(bottom), static_cast<std::int16_t>(right), type,
                                    static_cast<std::uint8_t>(pick(0, 255)), static_cast<std::uint8_t>(pick(0, 255)));
        ASSERT_GT(h, 0) << "seed " << seed << " step " << step;
        ref.stack.push_back({h, top, left, bottom, right, {}});
        if (pick(0, 1)) {
          std::uint8_t attr = static_cast<std::uint8_t>(pick(0, 255));
          ASSERT_EQ(SetWindowShadow(1, attr), 0);
          ref.stack.back().shadow = true;
          ref.stack.back().shadow_attr = attr;
        }
        if (pick(0, 1)) SetWindowTitle("Title", static_cast<std::uint8_t>(pick(1, 3)), 0x4F);
        WriteText("Some text\tto\nshow\r\n in the window, long enough to wrap a little.");
        // Taken after the title and text, because both change the window's cells. The shadow is
        // not read from the screen but modelled from its attribute.
        ref.SeeTop();
      } else if (op <= 5) {
        const auto& w = ref.stack[static_cast<std::size_t>(pick(0, static_cast<int>(ref.stack.size()) - 1))];
        std::int32_t h = w.handle;
        ASSERT_EQ(ActivateWindow(h), 0);
        // No new image is taken: the window must come back with the cells it had when last on top,
        // even those that were covered since.
        ref.Raise(h);
        ASSERT_EQ(ActiveWindow()->handle, h);
      } else if (op <= 7) {
        ReferenceScreen::Window& w = ref.stack.back();
        // Differences between edges, one less than the row and column counts. With 25 rows and a
        // height of 5, to_row reaches 19 and the bottom edge lands on row 24.
        int height = w.bottom - w.top, width = w.right - w.left;
        int to_row = pick(0, rows - 1 - height), to_col = pick(0, cols - 1 - width);
        ASSERT_EQ(MoveWindow(static_cast<std::int16_t>(to_row), static_cast<std::int16_t>(to_col)), 0);
        w.bottom = to_row + height;
        w.right = to_col + width;
        w.top = to_row;
        w.left = to_col;
      } else if (op == 8) {
        // The literal is split after \x1b because A is a hex digit and would otherwise be read as
        // part of the escape.
        WriteText("\x1b" "A\x1e" "more\n");
        ref.SeeTop();
      } else {
        ASSERT_EQ(CloseWindow(), 0);
        ref.stack.pop_back();
      }
      ASSERT_EQ(rec().Snapshot(), ref.Compose()) << "seed " << seed << " step " << step << " op " << op;
      ASSERT_EQ(OpenWindowCount(), static_cast<int>(ref.stack.size()));
    }
    // CloseAllWindows reports -1 when no window is open, so an empty stack must skip it.
    if (!ref.stack.empty()) {
      ASSERT_EQ(CloseAllWindows(), 0);
    }
    ASSERT_EQ(rec().Snapshot(), start) << "seed " << seed;
  }
}

TEST_F(WindowsTest, OpenChecksSizeBoxTypeAndScreen) {
  struct Case {
    int top, left, bottom, right, type;
    bool opens;
    int error;
  } cases[] = {
      {5, 5, 6, 20, 0, true, 0},      // two rows bordered: empty interior
      {5, 5, 5, 20, 0, false, kErrPosition},
      {5, 5, 5, 20, 5, true, 0},      // one row without a border
      {5, 5, 5, 5, 5, true, 0},
      {5, 5, 9, 20, 6, false, kErrBoxType},
      {0, 0, 24, 79, 1, true, 0},
      {0, 0, 25, 79, 1, false, kErrPosition},
      {0, 0, 24, 80, 1, false, kErrPosition},
      {-1, 0, 5, 10, 1, false, kErrPosition},
      {9, 9, 5, 20, 5, false, kErrPosition},
  };
  for (const Case& c : cases) {
    // Windows opened by earlier cases are not closed here, while a refused case expects a count of
    // 0.
    ResetVideo();
    auto before = rec().Snapshot();
    std::int32_t h = OpenWindow(static_cast<std::int16_t>(c.top), static_cast<std::int16_t>(c.left),
                                static_cast<std::int16_t>(c.bottom), static_cast<std::int16_t>(c.right),
                                static_cast<std::uint8_t>(c.type), 0x1F, 0x17);
    if (c.opens) {
      EXPECT_GT(h, 0) << c.top << "," << c.left << " type " << c.type;
      EXPECT_EQ(VideoError, 0);
    } else {
      EXPECT_EQ(h, -1) << c.top << "," << c.left << " type " << c.type;
      EXPECT_EQ(VideoError, c.error);
      EXPECT_EQ(rec().Snapshot(), before);
      EXPECT_EQ(OpenWindowCount(), 0);
    }
  }
}

TEST_F(WindowsTest, DrawsFrameAndFill) {
  WindowFillChar = 0xB1;
  ASSERT_GT(OpenWindow(2, 3, 5, 8, 1, 0x1F, 0x17), 0);
  EXPECT_EQ(rec().Text(2, 3, 6), "\xC9\xCD\xCD\xCD\xCD\xBB");
  EXPECT_EQ(rec().Text(3, 3, 6), "\xBA\xB1\xB1\xB1\xB1\xBA");
  EXPECT_EQ(rec().Text(5, 3, 6), "\xC8\xCD\xCD\xCD\xCD\xBC");
  EXPECT_EQ(rec().Attr(2, 3), 0x1F);
  EXPECT_EQ(rec().Attr(3, 4), 0x17);
  // The cursor starts on the first cell inside the border, one row and one column in from the
  // corner at 2, 3.
  EXPECT_EQ(GetCursorPos(), MakePos(3, 4));
  auto plain = rec().Snapshot();
  ResetVideo();
  WindowFillChar = 0xB1;
  ASSERT_GT(OpenWindow(2, 3, 5, 8, 1 | kGrowFromCentre, 0x1F, 0x17), 0);
  EXPECT_EQ(rec().Snapshot(), plain) << "growing ends in the same window";
}

TEST_F(WindowsTest, HandlesStartAtOneAndAreNeverReused) {
  std::int32_t first = OpenWindow(1, 1, 5, 10, 0, 7, 7);
  ASSERT_EQ(CloseWindow(), 0);
  std::int32_t second = OpenWindow(1, 1, 5, 10, 0, 7, 7);
  // Closing the first window must not give its number back.
  EXPECT_EQ(second, first + 1);
  CloseWindow();
  EXPECT_GT(first, 0);
}

TEST_F(WindowsTest, OperationsWithoutWindowReportNoWindow) {
  EXPECT_EQ(CloseWindow(), -1);
  EXPECT_EQ(VideoError, kErrNoWindow);
  // Cleared so that the next check cannot pass on the value CloseWindow left behind.
  VideoError = 0;
  EXPECT_EQ(CloseAllWindows(), -1);
  EXPECT_EQ(VideoError, kErrNoWindow);
  EXPECT_EQ(ActivateWindow(1), -1);
  EXPECT_EQ(MoveWindow(1, 1), -1);
  EXPECT_EQ(SetWindowShadow(1, 8), -1);
  EXPECT_EQ(VideoError, kErrNoWindow);
}

TEST_F(WindowsTest, ActivateOwnHandleChangesNothingUnknownIsNotFound) {
  OpenWindow(1, 1, 8, 30, 0, 0x1F, 0x17);
  std::int32_t top = OpenWindow(4, 10, 12, 40, 1, 0x2F, 0x27);
  auto before = rec().Snapshot();
  rec().ResetCounts();
  EXPECT_EQ(ActivateWindow(top), 0);
  EXPECT_EQ(rec().Snapshot(), before);
  // The snapshot alone would miss a redraw that writes the same cells again; the call count
  // catches it.
  EXPECT_EQ(rec().write_cells_calls, 0);
  EXPECT_EQ(ActivateWindow(top + 100), -1);
  EXPECT_EQ(VideoError, kErrNotFound);
}

TEST_F(WindowsTest, ShadowStripsStopAtScreenEdges) {
  // Shadow attribute 0x88 is one the start pattern never has.
  auto start = rec().Snapshot();
  struct Case {
    int top, left, bottom, right;
    int right_cells_per_row;  // shaded cells right of the window on row top + 1
    bool bottom_strip;
  } cases[] = {
      {2, 2, 6, 20, 2, true},
      {2, 2, 6, 79, 0, true},   // right border on the last column
      {2, 2, 6, 78, 1, true},   // one column left
      {2, 2, 24, 20, 2, false}, // touching the bottom row
  };
  for (const Case& c : cases) {
    ResetVideo();
    ASSERT_GT(OpenWindow(static_cast<std::int16_t>(c.top), static_cast<std::int16_t>(c.left),
                         static_cast<std::int16_t>(c.bottom), static_cast<std::int16_t>(c.right), 0, 0x1F, 0x17),
              0);
    ASSERT_EQ(SetWindowShadow(1, 0x88), 0);
    for (int i = 1; i <= 2; ++i) {
      int col = c.right + i;
      // A window ending on column 78 has only column 79 to shade, and one ending on column 79 has
      // none.
      if (col >= 80) continue;
      EXPECT_EQ(rec().Attr(c.top + 1, col) == 0x88, i <= c.right_cells_per_row) << c.right << " +" << i;
      EXPECT_EQ(rec().Char(c.top + 1, col), start[((c.top + 1) * 80 + col) * 2]) << "characters stay";
    }
    EXPECT_NE(rec().Attr(c.top, c.right + 1 < 80 ? c.right + 1 : 0), 0x88) << "the first row has no shadow";
    if (c.bottom + 1 < 25) {
      EXPECT_EQ(rec().Attr(c.bottom + 1, c.left + 2), 0x88);
      EXPECT_NE(rec().Attr(c.bottom + 1, c.left + 1), 0x88);
    }
    // A second call must not save the already shaded cells as background; the comparison with
    // start after closing would show it.
    EXPECT_EQ(SetWindowShadow(1, 0x88), 0) << "on twice does nothing";
    ASSERT_EQ(CloseWindow(), 0);
    EXPECT_EQ(rec().Snapshot(), start);
  }
}

TEST_F(WindowsTest, ActivatingWindowUnderWindowAndShadow) {
  // The lower window sits partly under the upper window's body and partly
  // under its shadow; the one-column right strip case is included.
  for (int right : {40, 78}) {
    ResetVideo();
    auto start = rec().Snapshot();
    std::int32_t low = OpenWindow(5, right - 20, 12, static_cast<std::int16_t>(right), 0, 0x1F, 0x17);
    SetWindowShadow(1, 0x08);
    WriteText("lower window text");
    auto low_alone = rec().Snapshot();
    // For right = 40 the lower window spans columns 20 to 40 and this one 5 to 28, so its body
    // covers rows 5 to 9 of the lower one and its shadow falls on columns 29 and 30 and on row 10.
    OpenWindow(2, static_cast<std::int16_t>(right - 35), 9, static_cast<std::int16_t>(right - 12), 1, 0x2F, 0x27);
    SetWindowShadow(1, 0x07);
    ASSERT_EQ(ActivateWindow(low), 0);
    // Every cell of the lower window and its shadow shows as it did alone.
    for (int r = 5; r <= 13; ++r) {
      for (int c = right - 20; c <= std::min(right + 2, 79); ++c) {
        bool in_shadow = (c > right && r > 5 && r <= 12) || (r == 13 && c >= right - 18);
        bool in_body = r <= 12 && c <= right;
        // Cells in the corners that the shadow leaves out belong to neither area and are not
        // compared.
        if (!in_body && !in_shadow) continue;
        std::size_t at = static_cast<std::size_t>((r * 80 + c) * 2);
        EXPECT_EQ(rec().Char(r, c), low_alone[at]) << r << "," << c;
        EXPECT_EQ(rec().Attr(r, c), low_alone[at + 1]) << r << "," << c;
      }
    }
    // Activation changed the stacking order, so the windows no longer close in the reverse of
    // their opening order, yet the start screen must return.
    ASSERT_EQ(CloseAllWindows(), 0);
    EXPECT_EQ(rec().Snapshot(), start) << right;
  }
}

TEST_F(WindowsTest, MoveRefusesNegativeAndStopsAtScreenEdge) {
  OpenWindow(5, 5, 10, 20, 0, 0x1F, 0x17);
  EXPECT_EQ(MoveWindow(-1, 3), -1);
  EXPECT_EQ(VideoError, kErrPosition);
  // The right edge would land on column 85. The call fails but still moves the window as far as it
  // fits: 79 - 15 puts the left edge on column 64.
  EXPECT_EQ(MoveWindow(5, 70), -1);
  EXPECT_EQ(VideoError, kErrPosition);
  // The window is where its last good step left it: right border on the last column.
  EXPECT_EQ(PosColumn(ActiveWindow()->outer_bottom_right), 79);
  EXPECT_EQ(PosColumn(ActiveWindow()->outer_top_left), 64);
  EXPECT_EQ(rec().Text(5, 64, 1), "\xDA");
}

TEST_F(WindowsTest, MoveKeepsWindowRelativeCursorAndShadow) {
  auto start = rec().Snapshot();
  OpenWindow(5, 5, 10, 20, 0, 0x1F, 0x17);
  SetWindowShadow(1, 0x08);
  GotoWindowXY(2, 3);
  ASSERT_EQ(MoveWindow(1, 40), 0);
  // New edge plus border plus position inside: row 1 + 1 + 2 = 4, column 40 + 1 + 3 = 44.
  EXPECT_EQ(GetCursorPos(), MakePos(1 + 1 + 2, 40 + 1 + 3));
  EXPECT_EQ(GetWindowCursor(), MakePos(2, 3));
  // The right edge moved from column 20 to 55, so 56 is the first shaded column, starting one row
  // below the top.
  EXPECT_EQ(rec().Attr(2, 56), 0x08);
  CloseWindow();
  EXPECT_EQ(rec().Snapshot(), start);
}

TEST_F(WindowsTest, CenteredWindowIsCentred) {
  ASSERT_GT(OpenCenteredWindow(3, 0, 0, 9, 39, 0, 7, 7), 0);
  // Edges 9 and 39 apart make 10 rows by 40 columns. The corner comes to row 15 / 2 = 7 and column
  // 40 / 2 = 20, so the odd spare row goes below.
  EXPECT_EQ(ActiveWindow()->outer_top_left, MakePos((25 - 9 - 1) / 2, (80 - 39 - 1) / 2));
  EXPECT_EQ(ActiveWindow()->outer_bottom_right, MakePos((25 - 9 - 1) / 2 + 9, (80 - 39 - 1) / 2 + 39));
}

TEST_F(WindowsTest, SavedRectanglesAreOneCallPerRow) {
  OpenWindow(2, 2, 11, 30, 0, 7, 7);
  rec().ResetCounts();
  CloseWindow();
  // Rows 2 to 11 are ten rows. The counts were reset after opening, so only the restoring writes
  // are counted.
  EXPECT_EQ(rec().write_cells_calls, 10);
}

}  // namespace
}  // namespace videotest
