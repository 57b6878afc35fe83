// The recording back end: every operation of video/backend.h over an array.
#include "tests/video/recording_backend.h"

#include <algorithm>
#include <cstring>

#include "video/cells.h"
#include "video/char_class.h"
#include "video/keys.h"
#include "video/video_error.h"
#include "video/windows.h"

namespace videotest {
namespace {

// The one state behind the whole back end: the operations in namespace video change it and tests
// reach it through Rec(). It outlives each test, so ResetVideo has to clear it.
Recorder recorder;
std::uint8_t buffer[video::kCellBufferBytes];
std::vector<std::uint8_t> pointer_modes;
constexpr int kStarvedPolls = 100000;
int idle_polls = 0;

// Moves the clock and makes the scripted jump once, carrying over the ticks beyond it. With
// jump_at 100 and jump_to 5, going from 98 by 4 reaches 102 and lands on 7. A jump_at of 0 means
// that no jump is set.
void AdvanceClock(std::uint32_t ticks) {
  recorder.now += ticks;
  if (recorder.jump_at != 0 && recorder.now >= recorder.jump_at) {
    recorder.now = recorder.jump_to + (recorder.now - recorder.jump_at);
    recorder.jump_at = 0;
  }
}

// Only the front key is looked at, so keys must be scripted in order of time; an early key behind
// a late one waits for it.
bool KeyDue() { return !recorder.keys.empty() && recorder.keys.front().at <= recorder.now; }

bool OnScreen(int row, int column) {
  return row >= 0 && row < recorder.rows && column >= 0 && column < recorder.columns;
}

// A poll that found nothing: time moves on; a script that has run dry ends
// the wait with Esc so that a faulty test cannot hang.
bool Starving() {
  // The count starts again whenever a key or mouse event is consumed. Past the limit the run is
  // marked as starved, but the answer is true only when both scripts are empty, so pending events
  // still get their turn.
  if (++idle_polls < kStarvedPolls) return false;
  recorder.starved = true;
  return recorder.keys.empty() && recorder.mouse.empty();
}

}  // namespace

// Nothing is checked against the screen size, so the caller must keep the row and column + count
// within the array.
std::string Recorder::Text(int row, int column, int count) const {
  std::string s;
  for (int i = 0; i < count; ++i) s += static_cast<char>(screen[row][column + i][0]);
  return s;
}

// Cells follow row by row, character before attribute, so an 80 by 25 screen gives 4000 bytes and
// two snapshots can be compared directly.
std::vector<std::uint8_t> Recorder::Snapshot() const {
  std::vector<std::uint8_t> v;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      v.push_back(screen[r][c][0]);
      v.push_back(screen[r][c][1]);
    }
  }
  return v;
}

void Recorder::FillPattern(std::uint32_t seed) {
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      // The same seed gives the same screen, as unsigned arithmetic wraps in a defined way.
      // Characters run from '!' to 'z', so a blank on the screen was put there by the code under
      // test.
      seed = seed * 1103515245u + 12345u;
      screen[r][c][0] = static_cast<std::uint8_t>('!' + (seed >> 16) % 90);
      screen[r][c][1] = static_cast<std::uint8_t>((seed >> 8) & 0x7F);
    }
  }
}

void Recorder::ResetCounts() {
  write_cells_calls = read_cells_calls = column_calls = scroll_calls = bells = 0;
}

Recorder& Rec() { return recorder; }

void ResetVideo(int columns, int rows) {
  using namespace video;
  recorder.columns = columns;
  recorder.rows = rows;
  ScreenColumns = static_cast<std::int16_t>(columns);
  ScreenRows = static_cast<std::int16_t>(rows);
  // The size and buffer are set before the windows are closed below, because closing may draw
  // through this back end.
  CellBuffer = buffer;
  CellRun.cells = CellBuffer;
  while (OpenWindowCount() > 0) CloseWindow();
  while (CursorStackDepth() > 0) PopCursor();
  ClearHotkeys();
  ClearKeyRing();
  recorder.keys.clear();
  recorder.mouse.clear();
  recorder.now = 1000;
  recorder.jump_at = 0;
  recorder.starved = false;
  recorder.mouse_installed = true;
  recorder.hide_depth = 0;
  recorder.cursor_shape = 0x0607;
  recorder.cursor_hidden = false;
  idle_polls = 0;
  pointer_modes.clear();
  VideoFlags = 0;
  MouseFlags = 0;
  MouseButtons = 0;
  MouseColumn = MouseRow = 0;
  PointerMode = 0;
  ClickColumn = ClickRow = 0;
  CurrentCursor = CursorRecord{};
  WindowFillChar = ' ';
  VideoError = 0;
  HelpKey = 0;
  HelpHandler = nullptr;
  KeyIdleHook = IdleHook = nullptr;
  HelpCategoryPush = nullptr;
  HelpCategoryPop = nullptr;
  ResetMouseClick();
  // The pattern and the counters come last, so that nothing drawn or counted while windows were
  // closed is left for the test to see.
  recorder.FillPattern(7);
  recorder.ResetCounts();
}

}  // namespace videotest

namespace video {

using videotest::recorder;

std::uint16_t GetCursorPos() { return CurrentCursor.position; }

void SetCursorPos(std::uint16_t position) { CurrentCursor.position = position; }

void SetCursorXY(std::uint8_t column, std::uint8_t row) { SetCursorPos(MakePos(row, column)); }

// Shape 0 only asks. A hidden shape sets the flag and leaves cursor_shape as it was; any other
// shape is stored and shows the cursor again.
std::uint16_t SetCursorShape(std::uint16_t shape) {
  if (shape == 0) return recorder.cursor_hidden ? kHiddenShape : recorder.cursor_shape;
  if (shape == kHiddenShape || shape == kHiddenShapeAdapters5To7) {
    recorder.cursor_hidden = true;
  } else {
    recorder.cursor_hidden = false;
    recorder.cursor_shape = shape;
  }
  return shape;
}

std::int16_t SetCursorType(std::int16_t type) {
  static constexpr std::uint16_t kShapes[3] = {0x0607, 0x0407, 0x0007};
  // Types other than 1 and 2 take the shape of type 0, though the cursor record and the result
  // keep the number that was passed.
  SetCursorShape(kShapes[type == 1 || type == 2 ? type : 0]);
  SetCursorVisible(1);
  CurrentCursor.type = static_cast<std::uint8_t>(type);
  return type;
}

void ScrollRect(std::uint16_t upper_left, std::uint16_t lower_right, std::int16_t lines,
                std::uint8_t attr, std::uint8_t direction) {
  ++recorder.scroll_calls;
  int top = PosRow(upper_left), left = PosColumn(upper_left);
  int bottom = PosRow(lower_right), right = PosColumn(lower_right);
  int height = bottom - top + 1;
  // A count of zero, a negative one or one above the height blanks the whole rectangle, since
  // neither copy loop then finds a row to move.
  if (lines <= 0 || lines > height) lines = static_cast<std::int16_t>(height);
  std::uint8_t fill = MapMonoAttr(attr);
  auto row_copy = [&](int to, int from) {
    for (int c = left; c <= right; ++c) {
      std::memcpy(recorder.screen[to][c], recorder.screen[from][c], 2);
    }
  };
  if (direction != 0) {
    // Moving up copies from the top down, so each row is read before it is overwritten: for rows 5
    // to 7 and one line, 6 goes to 5 and then 7 to 6. Moving down needs the opposite order.
    for (int r = top; r + lines <= bottom; ++r) row_copy(r, r + lines);
  } else {
    for (int r = bottom; r - lines >= top; --r) row_copy(r, r - lines);
  }
  // For rows 5 to 7 and one line, row 7 is blanked after moving up and row 5 after moving down.
  int blank_from = direction != 0 ? bottom - lines + 1 : top;
  for (int r = blank_from; r < blank_from + lines; ++r) {
    for (int c = left; c <= right; ++c) {
      recorder.screen[r][c][0] = ' ';
      recorder.screen[r][c][1] = fill;
    }
  }
}

void ReadCells() {
  ++recorder.read_cells_calls;
  for (int i = 0; i < CellRun.count; ++i) {
    // The run ends at the first cell off the screen, and the rest of the caller's cells keep their
    // old contents.
    if (!videotest::OnScreen(CellRun.row, CellRun.column + i)) break;
    std::memcpy(CellRun.cells + 2 * i, recorder.screen[CellRun.row][CellRun.column + i], 2);
  }
}

void WriteCells() {
  // An empty run is not counted, so write_cells_calls tells how many writes had something to draw.
  if (CellRun.count == 0) return;
  ++recorder.write_cells_calls;
  MapMonoRun();
  for (int i = 0; i < CellRun.count; ++i) {
    if (!videotest::OnScreen(CellRun.row, CellRun.column + i)) break;
    std::memcpy(recorder.screen[CellRun.row][CellRun.column + i], CellRun.cells + 2 * i, 2);
  }
}

void ReadCellColumn(std::uint8_t dbl) {
  int per_row = dbl ? 2 : 1;
  for (int r = 0; r < CellRun.count; ++r) {
    for (int c = 0; c < per_row; ++c) {
      ++recorder.column_calls;
      // A cell off the screen is skipped but still counted, and its place in the buffer stays
      // reserved. In double mode row 1, column 1 is cell 3, at byte 6.
      if (!videotest::OnScreen(CellRun.row + r, CellRun.column + c)) continue;
      std::memcpy(CellRun.cells + (r * per_row + c) * 2, recorder.screen[CellRun.row + r][CellRun.column + c], 2);
    }
  }
}

void WriteCellColumn(std::uint8_t dbl) {
  int per_row = dbl ? 2 : 1;
  for (int r = 0; r < CellRun.count; ++r) {
    for (int c = 0; c < per_row; ++c) {
      ++recorder.column_calls;
      std::uint8_t* cell = CellRun.cells + (r * per_row + c) * 2;
      // The attribute is mapped in the caller's buffer, also for cells that turn out to be off the
      // screen.
      cell[1] = MapMonoAttr(cell[1]);
      if (!videotest::OnScreen(CellRun.row + r, CellRun.column + c)) continue;
      std::memcpy(recorder.screen[CellRun.row + r][CellRun.column + c], cell, 2);
    }
  }
}

std::int16_t DetectAdapter() { return 11; }
std::uint8_t GetAdapterType() { return 11; }
std::uint8_t GetVideoMode() { return 1; }

void ReadScreenSize() {
  ScreenColumns = static_cast<std::int16_t>(recorder.columns);
  ScreenRows = static_cast<std::int16_t>(recorder.rows);
}

void SetupVideoBuffer() {
  CellBuffer = videotest::buffer;
  CellRun.cells = CellBuffer;
  AdapterType = GetAdapterType();
  ReadScreenSize();
}

void SetBlinkMode(std::uint8_t on) { SetBlink(on); }
void SetBlink(std::uint8_t on) {
  if (on) {
    VideoFeatures |= kFeatBlinkOn;
  } else {
    VideoFeatures &= static_cast<std::uint16_t>(~kFeatBlinkOn);
  }
}
void VideoCleanup() {}

std::int16_t DetectEnhancedKeyboard() { return 1; }

// Leaves the key in the queue for ReadKey. Each poll that finds nothing costs one tick, and this
// is what makes time pass in loops that wait for a key.
std::uint16_t PeekKey() {
  if (videotest::KeyDue()) return recorder.keys.front().key;
  if (videotest::Starving()) {
    // The Esc is queued as well as returned, so the ReadKey that follows the peek gets the same
    // key.
    recorder.keys.push_back({recorder.now, 0x011B});
    return 0x011B;
  }
  videotest::AdvanceClock(1);
  return 0;
}

// Runs the clock forward to the next scripted key. With no key left it returns Esc at once and
// sets starved, as waiting could never end.
std::uint16_t ReadKey() {
  while (!videotest::KeyDue()) {
    if (recorder.keys.empty()) {
      recorder.starved = true;
      return 0x011B;
    }
    videotest::AdvanceClock(1);
  }
  std::uint16_t key = recorder.keys.front().key;
  recorder.keys.pop_front();
  videotest::idle_polls = 0;
  return key;
}

std::uint16_t GetShiftState() { return 0; }
void KeyboardSetup() {}

std::int16_t MouseDriverInit() {
  if (!recorder.mouse_installed) return 0;
  MouseFlags = static_cast<std::uint8_t>(kMouseOpened | kMousePresent | kMouseThreeButtons);
  // The pointer starts in the middle, at row 12 and column 40 on an 80 by 25 screen, so the screen
  // size must be set before this call.
  ClickRow = static_cast<std::uint8_t>(ScreenRows / 2);
  ClickColumn = static_cast<std::uint8_t>(ScreenColumns / 2);
  MouseRow = ClickRow;
  MouseColumn = ClickColumn;
  return 3;
}

// Only the balance is kept, with or without a mouse; a test can expect 0 once hides and shows
// match.
void HideMouse() { ++recorder.hide_depth; }
void ShowMouse() { --recorder.hide_depth; }

void SetMousePos(std::uint8_t column, std::uint8_t row) {
  if (!(MouseFlags & kMousePresent)) return;
  MouseColumn = column;
  MouseRow = row;
}

void MouseHome() {
  if (!(MouseFlags & kMousePresent)) return;
  MouseColumn = static_cast<std::uint8_t>(ScreenColumns / 2);
  MouseRow = static_cast<std::uint8_t>(ScreenRows / 2);
  MouseButtons = 0;
}

void ReadMouseState() {
  if (!(MouseFlags & kMousePresent)) return;
  // All events that are due are taken and the last one wins. A press and a release that are both
  // due read as no button, so a click is seen only if a poll falls between them.
  while (!recorder.mouse.empty() && recorder.mouse.front().at <= recorder.now) {
    const videotest::ScriptedMouse& m = recorder.mouse.front();
    MouseButtons = m.buttons;
    MouseColumn = m.column;
    MouseRow = m.row;
    recorder.mouse.pop_front();
    videotest::idle_polls = 0;
  }
}

void WaitMouseRelease() {
  if (!(MouseFlags & kMousePresent)) return;
  for (ReadMouseState(); MouseButtons != 0; ReadMouseState()) {
    // A button still down when the script is empty counts as released; otherwise the loop would
    // never end.
    if (recorder.mouse.empty()) {
      MouseButtons = 0;
      break;
    }
    videotest::AdvanceClock(1);
  }
}

void PushPointerMode(std::uint8_t mode) {
  if (!(MouseFlags & kMousePresent)) return;
  // The stack holds fifteen modes; one more push drops the oldest.
  if (videotest::pointer_modes.size() == 15) videotest::pointer_modes.erase(videotest::pointer_modes.begin());
  videotest::pointer_modes.push_back(PointerMode);
  // Events already due are taken in before the mode changes, so they are not left over as input
  // for the new mode.
  ReadMouseState();
  PointerMode = mode;
}

void PopPointerMode() {
  if (!(MouseFlags & kMousePresent) || videotest::pointer_modes.empty()) return;
  PointerMode = videotest::pointer_modes.back();
  videotest::pointer_modes.pop_back();
}

std::uint32_t ReadTicks() { return recorder.now; }
void RingBell() { ++recorder.bells; }
// Division drops the remainder: 110 ms are 2 ticks, and less than 55 ms does not move the clock.
void DelayMs(std::int16_t milliseconds) { videotest::AdvanceClock(static_cast<std::uint32_t>(milliseconds / 55)); }

void VideoLibraryInit() {
  // The screen size is set first because MouseDriverInit centres the pointer from it.
  SetupVideoBuffer();
  KeyboardInit((VideoOptions & kOptMouse) != 0);
}

void VideoLibraryExit() {}

}  // namespace video
