// The status window of a transfer on the local screen: caller, protocol,
// file, sizes, times, throughput, a progress bar and four lines of engine
// messages. Drawn into the terminal's shadow; the engine's callbacks keep
// it current.
#pragma once

#include <cstdint>
#include <string>

#include "platform/os2/clock.h"
#include "platform/serial/transfer_status.h"
#include "platform/term/terminal.h"
#include "proto/protocol_job.h"

namespace proto {

// The title of the window and of the banner.
inline constexpr char kModuleTitle[] = "Quorvane Protocol Module/2 v1.02";
// The one-line notice in the bottom border (44 characters).
inline constexpr char kWindowNotice[] = " Quorvane Mail Door  -  built-in transfers  ";

// Rows from the top border to the bottom border.
inline constexpr int kWindowDepth = 15;
// Cells of the progress bar.
inline constexpr int kProgressCells = 64;
// No throughput is shown before this many bytes.
inline constexpr std::int64_t kThroughputThreshold = 1024;

// A time as the window shows it: minutes and seconds (below 60).
struct TimeEstimate {
  std::uint64_t minutes = 0;
  std::uint64_t seconds = 0;  // of the whole time; shown modulo 60
};

// The time `bytes` take at `bytes_per_second`, with 7% for the protocol's
// overhead; zero when the rate is not above 0.
TimeEstimate EstimateTime(std::int64_t bytes, std::int64_t bytes_per_second);
// "%u:%.02u" of an estimate.
std::string FormatTime(const TimeEstimate& time);

class StatusWindow {
 public:
  // The window for `job`, whose rates are the ones the port reported.
  StatusWindow(term::Terminal& terminal, os2::Clock& clock, const ProtocolJob& job);

  // The cursor as it was at start, and back at every exit.
  void SaveCursorState();
  void RestoreCursorState();
  // The whole screen under the window, and back.
  void SaveScreen();
  void RestoreScreen();
  // Blanks the rows of the window and its key bar in attribute 0.
  void ClearWindowRows();

  // The frame, title, notice, labels, empty bar, shadow and key bar.
  void DrawTransferWindow();
  // The engine's message callback: scrolls the message area and adds "- text".
  void ShowTransferMessage(const std::string& text);
  // The panel of a new file; leaves the new-file flag set while the record
  // names no file.
  void ShowFilePanel(serial::TransferStatus& status);
  // The status callbacks of the X and Y protocols and of Zmodem/ZedZap.
  void ShowXYmodemStatus(serial::TransferStatus& status);
  bool FiguresDue(bool file_complete);
  void ShowZmodemStatus(serial::TransferStatus& status);
  // The engine's end-of-file callback: nothing to show.
  static void IgnoreEndOfFile(serial::TransferStatus&) {}
  // The bar for the bytes done of the file size, clamped to its cells.
  void DrawProgressBar(const serial::TransferStatus& status);

  // Brings the terminal up to date.
  void Flush() { terminal_.Flush(); }

  int top_row() const { return top_; }
  int bottom_row() const { return bottom_; }

 private:
  // Screen primitives in window coordinates (columns and rows from 1).
  void Put(int column, int row, std::string_view text, std::uint8_t attr);
  void PutRepeated(int column, int row, std::uint8_t ch, int count, std::uint8_t attr);
  void Clear(int left, int top, int right, int bottom, std::uint8_t attr);

  void ShowModeText(const serial::TransferStatus& status);
  // The throughput and the efficiency it gives on this line.
  void ShowThroughput(std::int64_t throughput);
  std::int64_t ElapsedSeconds();

  term::Terminal& terminal_;
  os2::Clock& clock_;
  int protocol_;
  bool send_;
  std::string user_name_;
  long connect_rate_;
  long locked_rate_;
  int top_;
  int bottom_;

  std::uint64_t file_start_ms_ = 0;
  std::int64_t last_shown_ = -1;
  std::uint64_t figures_due_ms_ = 0;  // the running figures wait until then
  term::CursorState saved_cursor_;
  term::ScreenShadow saved_screen_;
};

}  // namespace proto
