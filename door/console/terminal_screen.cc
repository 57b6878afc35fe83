// The local screen over platform/term.
#include "door/console/terminal_screen.h"

#include <unistd.h>

#include <algorithm>
#include <functional>
#include <mutex>

#include "platform/term/null_terminal.h"
#include "platform/term/real_terminal.h"
#include "platform/term/terminal.h"

namespace door {

namespace {

constexpr int kColumns = 80;
constexpr int kRows = 25;
constexpr std::uint8_t kGreyKey = 0xE0;

// Opens the terminal again after it was lent to a child; null when it
// cannot be had.
using TerminalOpener = std::function<std::unique_ptr<term::Terminal>()>;

class TerminalScreen : public LocalScreen {
 public:
  TerminalScreen(std::unique_ptr<term::Terminal> device, TerminalOpener reopen)
      : device_(std::move(device)), reopen_(std::move(reopen)) {
    device_->screen().Resize(kColumns, kRows);
    device_->screen().Fill(0, 0, kRows - 1, kColumns - 1, term::Cell{' ', 0x07});
    device_->Flush();
  }

  int Rows() override { return kRows; }

  void Write(std::string_view text) override {
    std::lock_guard<std::mutex> lock(mutex_);
    for (char c : text) Put(static_cast<std::uint8_t>(c));
    Sync();
  }

  void SetAttribute(int attribute) override {
    std::lock_guard<std::mutex> lock(mutex_);
    attribute_ = static_cast<std::uint8_t>(attribute);
  }
  int Attribute() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return attribute_;
  }

  void SetWindow(int top, int bottom) override {
    std::lock_guard<std::mutex> lock(mutex_);
    top_ = std::clamp(top, 1, kRows) - 1;
    bottom_ = std::clamp(bottom, top_ + 1, kRows) - 1;
    row_ = std::clamp(row_, top_, bottom_);
    Sync();
  }

  void ClearWindow() override {
    std::lock_guard<std::mutex> lock(mutex_);
    device_->screen().Fill(top_, 0, bottom_, kColumns - 1, term::Cell{' ', attribute_});
    row_ = top_;
    column_ = 0;
    wrap_pending_ = false;
    Sync();
  }

  void ClearRow(int row, int attribute) override {
    std::lock_guard<std::mutex> lock(mutex_);
    device_->screen().Fill(row - 1, 0, row - 1, kColumns - 1,
                           term::Cell{' ', static_cast<std::uint8_t>(attribute)});
    Sync();
  }

  void WriteAt(int row, int column, std::string_view text, int attribute) override {
    std::lock_guard<std::mutex> lock(mutex_);
    device_->screen().PutText(row - 1, column - 1, text, static_cast<std::uint8_t>(attribute));
    Sync();
  }

  void GetCursor(int& row, int& column) override {
    std::lock_guard<std::mutex> lock(mutex_);
    row = row_ + 1;
    column = column_ + 1;
  }

  void SetCursor(int row, int column) override {
    std::lock_guard<std::mutex> lock(mutex_);
    row_ = std::clamp(row, 1, kRows) - 1;
    column_ = std::clamp(column, 1, kColumns) - 1;
    wrap_pending_ = false;
    Sync();
  }

  bool KeyWaiting() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return device_->PeekKey() != term::kNoKey;
  }

  LocalCell CellAt(int row, int column) override {
    std::lock_guard<std::mutex> lock(mutex_);
    const term::Cell cell = device_->screen().At(row - 1, column - 1);
    return LocalCell{cell.ch, cell.attr};
  }

  void PutCells(int row, int column, const LocalCell* cells, int count) override {
    std::lock_guard<std::mutex> lock(mutex_);
    for (int i = 0; i < count; ++i) {
      const term::Cell cell{cells[i].character, cells[i].attribute};
      device_->screen().Put(row - 1, column - 1 + i, &cell, 1);
    }
    Sync();
  }

  // The device is closed while lent (the terminal gets its modes back) and
  // a fresh one draws the kept cells afterwards. A screen that cannot be
  // opened again (a test device) is not lent at all.
  void LendTerminal(bool lent) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!reopen_ || lent == lent_) return;
    lent_ = lent;
    const term::ScreenShadow kept = device_->screen();
    std::unique_ptr<term::Terminal> next;
    if (!lent) next = reopen_();
    if (!next) next = std::make_unique<term::NullTerminal>();
    device_ = std::move(next);
    device_->screen() = kept;
    if (lent) ShowWindowPlainly(kept);
    Sync();
  }

  bool TerminalGone() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return !lent_ && device_->InputEnded();
  }

  int ReadKey() override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (device_->PeekKey() == term::kNoKey) return 0;
    term::KeyCode key = device_->ReadKey(0);
    if (term::KeyChar(key) == kGreyKey) key = static_cast<term::KeyCode>(key & 0xFF00);
    return key;
  }

 private:
  // A character in the last column leaves the cursor there and the wrap
  // pending, as the caller's terminal does: the line end that follows a
  // full line then ends that line, not a blank one after it.
  void Put(std::uint8_t c) {
    term::ScreenShadow& screen = device_->screen();
    const bool wrap_pending = wrap_pending_;
    if (c != '\a') wrap_pending_ = false;
    switch (c) {
      case '\r':
        column_ = 0;
        return;
      case '\n':
        NewLine();
        return;
      case '\b':
        if (column_ > 0) --column_;
        return;
      case '\f':
        screen.Fill(top_, 0, bottom_, kColumns - 1, term::Cell{' ', attribute_});
        row_ = top_;
        column_ = 0;
        return;
      case '\a':
        return;
      default:
        break;
    }
    if (wrap_pending) {
      column_ = 0;
      NewLine();
    }
    const term::Cell cell{c, attribute_};
    screen.Put(row_, column_, &cell, 1);
    if (column_ < kColumns - 1) {
      ++column_;
    } else {
      wrap_pending_ = true;
    }
  }

  // The child gets the terminal's own screen back: what the window shows
  // down to the cursor (the shell's notice) is written there as plain text.
  void ShowWindowPlainly(const term::ScreenShadow& kept) {
    std::string text = "\r\n";
    for (int row = top_; row <= row_; ++row) {
      std::string line;
      for (int column = 0; column < kColumns; ++column) {
        const std::uint8_t c = kept.At(row, column).ch;
        line += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : ' ';
      }
      line.erase(line.find_last_not_of(' ') + 1);
      if (!line.empty()) text += line + "\r\n";
    }
    [[maybe_unused]] const ssize_t n = ::write(STDOUT_FILENO, text.data(), text.size());
  }

  void NewLine() {
    if (row_ < bottom_) {
      ++row_;
      return;
    }
    device_->screen().Scroll(top_, 0, bottom_, kColumns - 1, 1, true, attribute_);
  }

  void Sync() {
    device_->screen().SetCursorPosition(row_, column_);
    device_->Flush();
  }

  std::unique_ptr<term::Terminal> device_;
  TerminalOpener reopen_;
  bool lent_ = false;
  std::mutex mutex_;
  std::uint8_t attribute_ = 0x07;
  int top_ = 0;
  int bottom_ = kRows - 1;
  int row_ = 0;
  int column_ = 0;
  bool wrap_pending_ = false;
};

}  // namespace

std::unique_ptr<LocalScreen> MakeTerminalScreen(std::unique_ptr<term::Terminal> device) {
  return std::make_unique<TerminalScreen>(std::move(device), nullptr);
}

std::unique_ptr<LocalScreen> OpenTerminalScreen() {
  if (::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO)) {
    const TerminalOpener open = []() -> std::unique_ptr<term::Terminal> {
      return term::RealTerminal::Open(STDIN_FILENO, STDOUT_FILENO);
    };
    if (auto device = open()) return std::make_unique<TerminalScreen>(std::move(device), open);
  }
  return std::make_unique<NullLocalScreen>();
}

}  // namespace door
