// The local screen over platform/term.
#include "door/console/terminal_screen.h"

#include <unistd.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/term/null_terminal.h"
#include "platform/term/real_terminal.h"
#include "platform/term/terminal.h"

namespace door {

namespace {

constexpr int kColumns = 80;
// The session and its two-row status bar take 25 rows; a terminal of 24
// (the common default) gets a session window one row shorter instead of
// losing the status bar below its edge.
constexpr int kRows = 25;
constexpr int kFewestRows = 24;

int RowsFor(term::Terminal& device) { return device.QuerySize().rows < kRows ? kFewestRows : kRows; }
constexpr std::uint8_t kGreyKey = 0xE0;
constexpr std::uint8_t kEscape = 0x1B;
// A sequence longer than this is no sequence a screen file holds: dropped.
constexpr std::size_t kLongestSequence = 32;
// PC colour numbers by ANSI colour number.
constexpr std::uint8_t kPcColorOfAnsi[] = {0, 4, 2, 6, 1, 5, 3, 7};

// Opens the terminal again after it was lent to a child; null when it
// cannot be had.
using TerminalOpener = std::function<std::unique_ptr<term::Terminal>()>;

class TerminalScreen : public LocalScreen {
 public:
  TerminalScreen(std::unique_ptr<term::Terminal> device, TerminalOpener reopen)
      : device_(std::move(device)), reopen_(std::move(reopen)), rows_(RowsFor(*device_)), bottom_(rows_ - 1) {
    device_->screen().Resize(kColumns, rows_);
    device_->screen().Fill(0, 0, rows_ - 1, kColumns - 1, term::Cell{' ', 0x07});
    device_->Flush();
  }

  int Rows() override { return rows_; }

  // Like a PC console with an ANSI driver: the escape sequences of ANSI
  // screens (colours, clearing, cursor moves) act instead of being drawn.
  void Write(std::string_view text) override {
    std::lock_guard<std::mutex> lock(mutex_);
    for (char c : text) Feed(static_cast<std::uint8_t>(c));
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
    top_ = std::clamp(top, 1, rows_) - 1;
    bottom_ = std::clamp(bottom, top_ + 1, rows_) - 1;
    row_ = std::clamp(row_, top_, bottom_);
    Sync();
  }

  void ClearWindow() override {
    std::lock_guard<std::mutex> lock(mutex_);
    BlankWindow();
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
    row_ = std::clamp(row, 1, rows_) - 1;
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
  enum class Escape { kNone, kStarted, kSequence };

  void Feed(std::uint8_t c) {
    switch (escape_) {
      case Escape::kNone:
        if (c == kEscape) {
          escape_ = Escape::kStarted;
        } else {
          Put(c);
        }
        return;
      case Escape::kStarted:
        escape_ = Escape::kNone;
        if (c == '[') {
          escape_ = Escape::kSequence;
          sequence_.clear();
        } else {
          // No sequence of a screen file: the escape is shown as its glyph.
          Put(kEscape);
          Feed(c);
        }
        return;
      case Escape::kSequence:
        if (c >= 0x40 && c <= 0x7E) {
          escape_ = Escape::kNone;
          RunSequence(static_cast<char>(c));
        } else if (c < 0x20 || c > 0x3F || sequence_.size() >= kLongestSequence) {
          escape_ = Escape::kNone;
        } else {
          sequence_ += static_cast<char>(c);
        }
        return;
    }
  }

  // The numbers of the sequence; an empty one reads as `missing`.
  std::vector<int> Numbers(int missing) const {
    std::vector<int> numbers;
    std::size_t start = 0;
    for (;;) {
      const std::size_t end = std::min(sequence_.find(';', start), sequence_.size());
      const std::string part = sequence_.substr(start, end - start);
      int value = missing;
      if (!part.empty() && part.find_first_not_of("0123456789") == std::string::npos && part.size() < 6) {
        value = std::stoi(part);
      }
      numbers.push_back(value);
      if (end >= sequence_.size()) return numbers;
      start = end + 1;
    }
  }

  // Blanks the window in the current colour and homes the cursor, for a
  // form feed and for an ANSI clear alike.
  void BlankWindow() {
    wrap_pending_ = false;
    device_->screen().Fill(top_, 0, bottom_, kColumns - 1, term::Cell{' ', attribute_});
    row_ = top_;
    column_ = 0;
  }

  void RunSequence(char final) {
    term::ScreenShadow& screen = device_->screen();
    wrap_pending_ = false;
    const std::vector<int> n = Numbers(final == 'm' || final == 'J' || final == 'K' ? 0 : 1);
    switch (final) {
      case 'm':
        for (int code : n) SelectGraphicRendition(code);
        return;
      case 'J':
        BlankWindow();
        return;
      case 'K':
        screen.Fill(row_, column_, row_, kColumns - 1, term::Cell{' ', attribute_});
        return;
      case 'H':
      case 'f':
        row_ = std::clamp(top_ + n[0] - 1, top_, bottom_);
        column_ = std::clamp((n.size() > 1 ? n[1] : 1) - 1, 0, kColumns - 1);
        return;
      case 'A': row_ = std::max(top_, row_ - n[0]); return;
      case 'B': row_ = std::min(bottom_, row_ + n[0]); return;
      case 'C': column_ = std::min(kColumns - 1, column_ + n[0]); return;
      case 'D': column_ = std::max(0, column_ - n[0]); return;
      case 's':
        saved_row_ = row_;
        saved_column_ = column_;
        return;
      case 'u':
        row_ = std::clamp(saved_row_, top_, bottom_);
        column_ = saved_column_;
        return;
      default:
        return;
    }
  }

  void SelectGraphicRendition(int code) {
    if (code == 0) {
      attribute_ = 0x07;
    } else if (code == 1) {
      attribute_ |= 0x08;
    } else if (code == 5) {
      attribute_ |= 0x80;
    } else if (code == 7) {
      attribute_ = static_cast<std::uint8_t>((attribute_ & 0x88) | (attribute_ & 0x07) << 4 | (attribute_ & 0x70) >> 4);
    } else if (code == 22) {
      attribute_ &= 0xF7;
    } else if (code >= 30 && code <= 37) {
      attribute_ = static_cast<std::uint8_t>((attribute_ & 0xF8) | kPcColorOfAnsi[code - 30]);
    } else if (code >= 40 && code <= 47) {
      attribute_ = static_cast<std::uint8_t>((attribute_ & 0x8F) | kPcColorOfAnsi[code - 40] << 4);
    }
  }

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
        BlankWindow();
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
  const int rows_;
  int top_ = 0;
  int bottom_;
  int row_ = 0;
  int column_ = 0;
  Escape escape_ = Escape::kNone;
  std::string sequence_;
  int saved_row_ = 0;
  int saved_column_ = 0;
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
