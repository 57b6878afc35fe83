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
  Slot() = screen ? std::move(screen) : std::make_unique<NullLocalScreen>();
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
