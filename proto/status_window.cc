#include "proto/status_window.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "common/support/text_helpers.h"

namespace proto {
namespace {

constexpr std::uint8_t kAttrFrame = 0x1B;
constexpr std::uint8_t kAttrTitle = 0x1E;
constexpr std::uint8_t kAttrValue = 0x1F;
constexpr std::uint8_t kAttrShadow = 0x07;
constexpr std::uint8_t kAttrEmptyBar = 0x1E;
constexpr std::uint8_t kAttrFullBar = 0x1D;
constexpr std::uint8_t kAttrMessage = 0x1A;
constexpr std::uint8_t kAttrKeyBar = 0x31;

constexpr std::uint8_t kCornerTopLeft = 0xDA, kCornerTopRight = 0xBF;
constexpr std::uint8_t kCornerBottomLeft = 0xC0, kCornerBottomRight = 0xD9;
constexpr std::uint8_t kHorizontal = 0xC4, kVertical = 0xB3;
constexpr std::uint8_t kTeeRight = 0xC3, kTeeLeft = 0xB4;
constexpr std::uint8_t kFullBlock = 0xDB, kUpperHalf = 0xDF;
constexpr std::uint8_t kBarEmpty = 0xFE, kBarFull = 0xB2;

constexpr int kLeftColumn = 2, kRightColumn = 77;
constexpr int kLabelColumn = 4, kValueColumn = 11, kRightLabelColumn = 50, kRightValueColumn = 62;
constexpr int kBarColumn = 7;
constexpr int kValueWidth = 15;      // right-hand values, up to the border
constexpr int kNameWidth = 55;
constexpr int kFileNameShown = 37;   // a last component longer than this is cut
constexpr std::size_t kMessageWidth = 73;
constexpr int kMessageLeft = 3, kMessageRight = 76;
constexpr int kScreenColumns = 80;
// Rows from the top border to the key bar: the box, its shadow, the bar.
constexpr int kWindowRows = kWindowDepth + 3;
// Zmodem's figures change with every subpacket, far faster than anyone
// reads them, and the callback runs on the line's path: they are redrawn
// this often, and at the end of the file.
constexpr std::uint64_t kFiguresEveryMs = 100;

// Mode texts by protocol: send, receive. The CRC-32 or checksum mark is
// written over the end of the text at the column where it sits.
struct ModeText {
  int protocol;
  const char* sending;
  const char* receiving;
};
constexpr ModeText kModeTexts[] = {
    {kZmodem, "Sending Zmodem/16", "Receiving Zmodem/16"},
    {kZedZap, "Sending ZedZap/16", "Receiving ZedZap/16"},
    {kXmodem1k, "Sending Xmodem-1k/CRC", "Receiving Xmodem-1K/CRC"},
    {kYmodem, "Sending Ymodem-Batch", "Receiving Ymodem-Batch"},
    {kYmodem1k, "Sending Ymodem-Batch 1K", "Receiving Ymodem-Batch 1K"},
    {kYmodemG, "Sending Ymodem-G", "Receiving Ymodem-G"},
    {kXmodem, "Sending Xmodem/CRC", "Receiving Xmodem/CRC"},
};
constexpr int kMarkColumnSending = 26, kMarkColumnReceiving = 28;

constexpr const char* kLeftLabels[] = {"Mode :", "File :", "Time :", "Left :", "Line :", "Lock :"};

std::string Bytes(std::int64_t count) {
  char text[40];
  std::snprintf(text, sizeof text, "%" PRId64 " bytes", count);
  return text;
}

// The name as the panel shows it: short names whole, long ones by their
// last component, cut to fit between the label and the right-hand column.
std::string ShownFileName(const std::string& name) {
  std::string shown = support::UpperCased(name);
  if (shown.size() <= static_cast<std::size_t>(kFileNameShown)) return shown;
  std::size_t cut = shown.find_last_of("\\/:");
  if (cut != std::string::npos) shown = shown.substr(cut + 1);
  if (shown.size() > static_cast<std::size_t>(kFileNameShown)) shown.resize(kFileNameShown);
  return shown;
}

bool NamesFile(const serial::TransferStatus& status) {
  return !status.file_name.empty() && status.file_name != "<none>";
}

// The lowest top row at which the window, its shadow and its key bar fit
// the rows the terminal shows (a terminal of 24 rows moves it up by one).
int HighestFittingTopRow(term::Terminal& terminal) {
  const int rows = std::min(terminal.QuerySize().rows, terminal.screen().rows());
  return std::clamp(rows - kWindowRows + 1, kLowestTopRow, kHighestTopRow);
}

}  // namespace

TimeEstimate EstimateTime(std::int64_t bytes, std::int64_t bytes_per_second) {
  if (bytes_per_second <= 0 || bytes <= 0) return {};
  std::uint64_t plain = static_cast<std::uint64_t>(bytes / bytes_per_second);
  // plain * 107 / 100 without the product, which 64 bits may not hold.
  std::uint64_t seconds = plain / 100 * 107 + plain % 100 * 107 / 100;
  return {seconds / 60, seconds};
}

std::string FormatTime(const TimeEstimate& time) {
  char text[48];
  std::snprintf(text, sizeof text, "%" PRIu64 ":%.02" PRIu64, time.minutes, time.seconds % 60);
  return text;
}

StatusWindow::StatusWindow(term::Terminal& terminal, os2::Clock& clock, const ProtocolJob& job)
    : terminal_(terminal),
      clock_(clock),
      protocol_(job.protocol),
      send_(job.send == 1),
      user_name_(job.user_name),
      connect_rate_(job.connect_rate),
      locked_rate_(job.locked_rate),
      top_(std::clamp(job.top_row, kLowestTopRow, HighestFittingTopRow(terminal))),
      bottom_(top_ + kWindowDepth) {}

void StatusWindow::SaveCursorState() { saved_cursor_ = terminal_.screen().cursor(); }

void StatusWindow::RestoreCursorState() {
  term::ScreenShadow& screen = terminal_.screen();
  screen.SetCursorPosition(saved_cursor_.row, saved_cursor_.column);
  screen.SetCursorShape(saved_cursor_.shape);
  screen.SetCursorVisible(saved_cursor_.visible);
}

void StatusWindow::SaveScreen() { saved_screen_ = terminal_.screen(); }

void StatusWindow::RestoreScreen() {
  term::ScreenShadow& screen = terminal_.screen();
  for (int row = 0; row < saved_screen_.rows(); ++row)
    for (int column = 0; column < saved_screen_.columns(); ++column) {
      term::Cell cell = saved_screen_.At(row, column);
      screen.Put(row, column, &cell, 1);
    }
}

void StatusWindow::ClearWindowRows() { Clear(1, top_, kScreenColumns, bottom_ + 2, 0x00); }

void StatusWindow::Put(int column, int row, std::string_view text, std::uint8_t attr) {
  terminal_.screen().PutText(row - 1, column - 1, text, attr);
}

void StatusWindow::PutRepeated(int column, int row, std::uint8_t ch, int count, std::uint8_t attr) {
  Put(column, row, std::string(static_cast<std::size_t>(std::max(count, 0)), static_cast<char>(ch)), attr);
}

void StatusWindow::Clear(int left, int top, int right, int bottom, std::uint8_t attr) {
  terminal_.screen().Fill(top - 1, left - 1, bottom - 1, right - 1, term::Cell{' ', attr});
}

void StatusWindow::DrawTransferWindow() {
  const int t = top_, b = bottom_;
  Clear(kLeftColumn, t, kRightColumn, b, kAttrFrame);
  // Top border around the title.
  Put(2, t, std::string(1, char(kCornerTopLeft)) + std::string(18, char(kHorizontal)) + char(kTeeLeft) + ' ',
      kAttrFrame);
  Put(23, t, kModuleTitle, kAttrTitle);
  Put(56, t, std::string(" ") + char(kTeeRight) + std::string(19, char(kHorizontal)) + char(kCornerTopRight),
      kAttrFrame);
  // Bottom border around the notice.
  Put(2, b, std::string(1, char(kCornerBottomLeft)) + std::string(13, char(kHorizontal)) + char(kTeeLeft) + ' ',
      kAttrFrame);
  Put(18, b, kWindowNotice, kAttrValue);
  Put(62, b, std::string(" ") + char(kTeeRight) + std::string(13, char(kHorizontal)) + char(kCornerBottomRight),
      kAttrFrame);
  // Sides stop above the bottom border, so its corners stay; the shadow
  // runs down beside it.
  for (int row = t + 1; row < b; ++row) {
    PutRepeated(kLeftColumn, row, kVertical, 1, kAttrFrame);
    PutRepeated(kRightColumn, row, kVertical, 1, kAttrFrame);
  }
  for (int row = t + 1; row <= b; ++row) PutRepeated(78, row, kFullBlock, 1, kAttrShadow);
  for (int row : {t + 8, t + 10})
    Put(kLeftColumn, row, std::string(1, char(kTeeRight)) + std::string(74, char(kHorizontal)) + char(kTeeLeft),
        kAttrFrame);
  Put(4, t + 9, "0%", kAttrFrame);
  Put(72, t + 9, "100%", kAttrFrame);
  PutRepeated(kBarColumn, t + 9, kBarEmpty, kProgressCells, kAttrEmptyBar);
  if (!user_name_.empty()) {
    Put(kLabelColumn, t + 1, "User :", kAttrFrame);
    Put(kValueColumn, t + 1, support::Padded(user_name_, kNameWidth), kAttrValue);
  }
  for (int i = 0; i < 6; ++i) Put(kLabelColumn, t + 2 + i, kLeftLabels[i], kAttrFrame);
  const bool zmodem = IsZmodemFamily(protocol_);
  const char* right_labels[] = {"File Size :", send_ ? "Bytes Sent:" : "# Received:",
                                zmodem ? "Block Size:" : send_ ? "Block Sent:" : "Block Recv:", "Throughput:",
                                "Efficiency:"};
  for (int i = 0; i < 5; ++i) Put(kRightLabelColumn, t + 2 + i, right_labels[i], kAttrFrame);
  PutRepeated(4, b + 1, kUpperHalf, 75, kAttrShadow);
  Put(2, b + 2, support::Padded(" Press ESC to abort", 79), kAttrKeyBar);
}

void StatusWindow::ShowTransferMessage(const std::string& text) {
  std::string line = "- " + text;
  if (line.size() > kMessageWidth) line.resize(kMessageWidth);
  terminal_.screen().Scroll(top_ + 10, kMessageLeft - 1, top_ + 13, kMessageRight - 1, 1, true, kAttrMessage);
  Put(kLabelColumn, top_ + 14, line, kAttrMessage);
  Flush();
}

void StatusWindow::ShowModeText(const serial::TransferStatus& status) {
  for (const ModeText& row : kModeTexts) {
    if (row.protocol != protocol_) continue;
    Put(kValueColumn, top_ + 2, send_ ? row.sending : row.receiving, kAttrValue);
    int mark_column = send_ ? kMarkColumnSending : kMarkColumnReceiving;
    if (IsZmodemFamily(protocol_)) {
      bool crc32 = send_ ? (status.crc_flags & serial::kCrcFlag32) != 0 : status.receive_crc == 'C';
      if (crc32) Put(mark_column, top_ + 2, "32", kAttrValue);
    } else if (protocol_ == kXmodem && status.crc_flags == 0) {
      Put(mark_column, top_ + 2, "Checksum", kAttrValue);
    }
    return;
  }
}

void StatusWindow::ShowFilePanel(serial::TransferStatus& status) {
  file_start_ms_ = clock_.TickMs();
  last_shown_ = -1;
  figures_due_ms_ = 0;
  Clear(kValueColumn, top_ + 2, 49, top_ + 5, kAttrFrame);
  Clear(kRightValueColumn, top_ + 1, 76, top_ + 6, kAttrFrame);
  if (!NamesFile(status)) return;
  status.new_file = false;
  ShowModeText(status);
  Put(kValueColumn, top_ + 3, ShownFileName(status.file_name), kAttrValue);
  char rate[40];
  std::snprintf(rate, sizeof rate, "%ld bps", connect_rate_);
  Put(kValueColumn, top_ + 6, rate, kAttrValue);
  std::snprintf(rate, sizeof rate, "%ld bps", locked_rate_);
  Put(kValueColumn, top_ + 7, rate, kAttrValue);
  PutRepeated(kBarColumn, top_ + 9, kBarEmpty, kProgressCells, kAttrEmptyBar);
  Flush();
}

void StatusWindow::DrawProgressBar(const serial::TransferStatus& status) {
  if (status.file_size <= 0) return;
  std::int64_t bytes = std::clamp<std::int64_t>(status.bytes_done, 0, status.file_size);
  // Sizes are 64-bit: scale by the size, not by bytes * 100.
  std::int64_t percent = static_cast<std::int64_t>(static_cast<long double>(bytes) * 100 / status.file_size);
  int cells = static_cast<int>(std::clamp<std::int64_t>(percent * kProgressCells / 100, 0, kProgressCells));
  PutRepeated(kBarColumn, top_ + 9, kBarFull, cells, kAttrFullBar);
}

std::int64_t StatusWindow::ElapsedSeconds() {
  std::uint64_t now = clock_.TickMs();
  return now > file_start_ms_ ? static_cast<std::int64_t>((now - file_start_ms_) / 1000) : 0;
}

void StatusWindow::ShowThroughput(std::int64_t throughput) {
  char text[48];
  std::snprintf(text, sizeof text, "%" PRId64 " cps", throughput);
  Put(kRightValueColumn, top_ + 5, support::Padded(text, kValueWidth), kAttrValue);
  // In long double and clamped: huge counts over a tiny rate overflow 64 bits.
  long double ratio = connect_rate_ > 0 ? static_cast<long double>(throughput) * 1000 / connect_rate_ : 0;
  std::int64_t efficiency = ratio >= static_cast<long double>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(ratio);
  std::snprintf(text, sizeof text, "%" PRId64 "%%", efficiency);
  Put(kRightValueColumn, top_ + 6, support::Padded(text, kValueWidth), kAttrValue);
}

// The figures follow a fast line ten times a second, and the end of a
// file at once: drawing them for every block costs the transfer's CPU.
bool StatusWindow::FiguresDue(bool file_complete) {
  const std::uint64_t now = clock_.TickMs();
  if (!file_complete && now < figures_due_ms_) return false;
  figures_due_ms_ = now + kFiguresEveryMs;
  return true;
}

void StatusWindow::ShowXYmodemStatus(serial::TransferStatus& status) {
  if (status.new_file) {
    ShowFilePanel(status);
    return;
  }
  if (status.block_number <= 1) {
    file_start_ms_ = clock_.TickMs();
    last_shown_ = 0;
    return;
  }
  const std::int64_t bytes = status.bytes_done;
  if (bytes == last_shown_ || !FiguresDue(status.file_size > 0 && bytes >= status.file_size)) return;
  last_shown_ = bytes;
  const std::int64_t line_cps = connect_rate_ / 10;
  const bool size_unknown = !send_ && IsXmodemFamily(protocol_);
  if (size_unknown) {
    Put(kRightValueColumn, top_ + 2, support::Padded("(Unknown)", kValueWidth), kAttrValue);
    Put(kValueColumn, top_ + 4, "0:00", kAttrValue);
  } else {
    Put(kRightValueColumn, top_ + 2, support::Padded(Bytes(status.file_size), kValueWidth), kAttrValue);
    Put(kValueColumn, top_ + 4, FormatTime(EstimateTime(status.file_size, line_cps)), kAttrValue);
  }
  Put(kRightValueColumn, top_ + 3, support::Padded(Bytes(bytes), kValueWidth), kAttrValue);
  Put(kRightValueColumn, top_ + 4, support::Padded(std::to_string(status.block_number), kValueWidth), kAttrValue);
  const std::int64_t elapsed = ElapsedSeconds();
  if (elapsed == 0 || bytes <= kThroughputThreshold) return;
  // A sender counts the block in flight as done until it is acknowledged.
  const bool in_flight = send_ && bytes != status.file_size;
  const std::int64_t throughput = (in_flight ? bytes - 128 : bytes) / elapsed + 3;
  ShowThroughput(throughput);
  if (size_unknown) {
    Put(kValueColumn, top_ + 5, "0:00", kAttrValue);
    return;
  }
  Put(kValueColumn, top_ + 5, support::Padded(FormatTime(EstimateTime(status.file_size - bytes, throughput)), 8), kAttrValue);
  DrawProgressBar(status);
}

void StatusWindow::ShowZmodemStatus(serial::TransferStatus& status) {
  if (status.new_file) {
    ShowFilePanel(status);
    return;
  }
  if (!status.file.IsOpen() || !NamesFile(status) || status.bytes_done <= 256) return;
  const std::int64_t bytes = status.bytes_done;
  const bool complete = bytes == status.file_size;
  const std::int64_t block = status.zmodem_block_length;
  // A sender's count runs one subpacket ahead of what the receiver has.
  const std::int64_t shown = send_ && !complete ? std::max<std::int64_t>(bytes - block, 0) : bytes;
  // No wait for a complete file here: the callback runs on the line's
  // path, and the peer waits for what follows the last block.
  if (shown == last_shown_ || !FiguresDue(complete)) return;
  Put(kRightValueColumn, top_ + 2, support::Padded(Bytes(status.file_size), kValueWidth), kAttrValue);
  Put(kValueColumn, top_ + 4, FormatTime(EstimateTime(status.file_size, connect_rate_ / 10)), kAttrValue);
  Put(kRightValueColumn, top_ + 3, support::Padded(Bytes(shown), kValueWidth), kAttrValue);
  last_shown_ = shown;
  Put(kRightValueColumn, top_ + 4, support::Padded(Bytes(block), kValueWidth), kAttrValue);
  const std::int64_t elapsed = ElapsedSeconds();
  if (elapsed == 0 || bytes <= kThroughputThreshold) return;
  std::int64_t throughput = !send_ ? bytes / elapsed
                            : complete ? bytes / elapsed + 3
                                       : (bytes - kThroughputThreshold - block) / elapsed;
  if (throughput > 0) {
    ShowThroughput(throughput);
    Put(kValueColumn, top_ + 5, support::Padded(FormatTime(EstimateTime(status.file_size - bytes, throughput)), 7),
        kAttrValue);
  }
  DrawProgressBar(status);
}

}  // namespace proto
