/*
 * Holds the one local screen that the console code draws on, and copies blocks of its rows out and
 * back for code that draws over them. The screen starts as a null one, so Local() can be called
 * before SetLocalScreen. The recording screen takes its mutex in each method here, so one thread
 * can queue keys while another reads them.
 */
#include "door/console/local_screen.h"

namespace door {

namespace {

std::unique_ptr<LocalScreen>& Slot() {
  static std::unique_ptr<LocalScreen> screen = std::make_unique<NullLocalScreen>();
  return screen;
}

}  // namespace

LocalScreen& Local() { return *Slot(); }

void SetLocalScreen(std::unique_ptr<LocalScreen> screen) {
  // Null puts a null screen in, so Local() never dereferences an empty pointer; references to the
  // replaced screen end here.
  Slot() = screen ? std::move(screen) : std::make_unique<NullLocalScreen>();
}

SavedScreen SaveScreenRows(LocalScreen& screen, int first, int last) {
  SavedScreen saved;
  saved.first_row = first;
  screen.GetCursor(saved.cursor_row, saved.cursor_column);
  saved.attribute = screen.Attribute();
  for (int row = first; row <= last; ++row) {
    std::vector<LocalCell>& cells = saved.rows.emplace_back(kLocalColumns);
    for (int column = 1; column <= kLocalColumns; ++column) cells[column - 1] = screen.CellAt(row, column);
  }
  return saved;
}

// The text window is not part of the saved state, so the caller has to set it.
void RestoreScreenRows(LocalScreen& screen, const SavedScreen& saved) {
  for (std::size_t i = 0; i < saved.rows.size(); ++i) {
    screen.PutCells(saved.first_row + static_cast<int>(i), 1, saved.rows[i].data(),
                    static_cast<int>(saved.rows[i].size()));
  }
  screen.SetCursor(saved.cursor_row, saved.cursor_column);
  screen.SetAttribute(saved.attribute);
}

void RecordingLocalScreen::Write(std::string_view text) {
  std::lock_guard<std::mutex> lock(mutex_);
  text_ += text;
}

void RecordingLocalScreen::ClearWindow() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++clears_;
}

bool RecordingLocalScreen::KeyWaiting() {
  std::lock_guard<std::mutex> lock(mutex_);
  return !keys_.empty();
}

int RecordingLocalScreen::ReadKey() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (keys_.size() < 2) return 0;
  // Through unsigned char, so a byte of 0x80 or more cannot sign-extend into the other half;
  // QueueKey(0x4800) stores 00 48, which reads back as 0x4800.
  const int key = static_cast<unsigned char>(keys_[0]) | (static_cast<unsigned char>(keys_[1]) << 8);
  keys_.erase(0, 2);
  return key;
}

void RecordingLocalScreen::QueueKey(int key) {
  std::lock_guard<std::mutex> lock(mutex_);
  keys_ += static_cast<char>(key & 0xFF);
  keys_ += static_cast<char>((key >> 8) & 0xFF);
}

std::string RecordingLocalScreen::Text() {
  std::lock_guard<std::mutex> lock(mutex_);
  return text_;
}

}  // namespace door
