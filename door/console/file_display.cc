// The file display.
#include "door/console/file_display.h"

#include <mutex>
#include <string_view>

#include "common/support/text_helpers.h"
#include "door/comm/comm_ops.h"
#include "door/console/caller_console.h"
#include "door/console/local_screen.h"
#include "door/console/status_bar.h"
#include "door/log/door_log.h"
#include "door/state/session_state.h"
#include "platform/fs/dos_fs.h"
#include "platform/os2/clock.h"

namespace door {

namespace {

// Shows a file to both sides line by line, either raw or as text, until it ends, a key is pressed
// or the reader answers N at a pause line. ShowFile takes lines from DisplayLineReader and prints
// them through the caller console; how the loop ended decides whether it waits for Enter, reports
// an abort or just clears the screen.
constexpr std::string_view kPauseMarker = "{PAUSE}";
constexpr char kMorePrompt[] = "More [Y,n]? ";
constexpr int kMorePromptErase = 13;
constexpr int kCarriageReturn = 13;
constexpr int kPromptRow = 23;
constexpr std::uint32_t kAbortedPauseMs = 1000;
constexpr std::uint8_t kEndOfText = 0x1A;

// Lines as a C stream of the file would give them through a 253-byte
// buffer: up to and including the line feed, or 252 bytes of a longer
// line. The text form reads CR LF as LF and ends at a ^Z.
class DisplayLineReader {
 public:
  DisplayLineReader(dosfs::File file, bool text) : file_(std::move(file)), text_(text) {}

  bool Next(std::string& line) {
    line.clear();
    while (line.size() < kDisplayLineLength) {
      const int c = NextByte();
      if (c < 0) break;
      // Only a CR directly before LF is dropped; a lone CR stays in the line.
      if (text_ && c == '\r' && PeekByte() == '\n') continue;
      line += static_cast<char>(c);
      if (c == '\n') break;
    }
    // A blank line still holds its LF, so an empty result means the end of the file.
    return !line.empty();
  }

 private:
  int NextByte() {
    const int c = PeekByte();
    if (c >= 0) ++position_;
    return c;
  }

  // Looks without advancing, and refills the buffer once it is used up. NextByte has already
  // handed over its byte by then, so a CR and LF split between two reads are still recognised.
  int PeekByte() {
    if (ended_) return -1;
    if (position_ == filled_) {
      const std::int64_t got = file_.Read(buffer_, sizeof buffer_);
      if (got <= 0) {
        ended_ = true;
        return -1;
      }
      filled_ = static_cast<std::size_t>(got);
      position_ = 0;
    }
    const std::uint8_t c = buffer_[position_];
    if (text_ && c == kEndOfText) {
      ended_ = true;
      return -1;
    }
    return c;
  }

  dosfs::File file_;
  bool text_;
  // Stays set once the file has ended, a read has failed or a ^Z was met in text, so nothing
  // behind a ^Z is read.
  bool ended_ = false;
  std::uint8_t buffer_[4096];
  std::size_t filled_ = 0;
  std::size_t position_ = 0;
};

bool CallerOnLine() { return Session().remote; }

void PurgeCallerInput() {
  if (CallerOnLine() && Comm().purgeInput != nullptr) Comm().purgeInput();
}

void PurgeCallerOutput() {
  if (CallerOnLine() && Comm().purgeOutput != nullptr) Comm().purgeOutput();
}

void SetLocalCursor(int row, int column) {
  std::lock_guard<std::recursive_mutex> lock(ConsoleLock());
  Local().SetCursor(row, column);
}

// The pause of a "{PAUSE}" line: false when the reader said "N" (the
// display stops), true when it goes on on a fresh screen.
bool PauseForMore(bool raw) {
  SetColor(15);
  PrintText(kMorePrompt);
  for (;;) {
    const int key = GetInputKey();
    if (key == 'N') {
      PrintText(support::Repeated("\b \b", kMorePromptErase));
      return false;
    }
    // Other keys are ignored and the loop goes on waiting.
    if (key == 'Y' || key == kCarriageReturn) break;
  }
  PrintText(support::Repeated("\b", kMorePromptErase));
  ClearScreen();
  if (!raw) SetColor(7);
  return true;
}

void ShowFile(const std::string& path, bool raw) {
  dosfs::File file;
  // The test keeps directories and other special files from being opened; they are reported as not
  // found.
  if (dosfs::IsRegularFile(path)) file = dosfs::File::Open(path, dosfs::kRead);
  if (!file.IsOpen()) {
    LogLine("Cannot display '" + path + "'.  File Not Found!", '!');
    DrawStatusBar();
    return;
  }
  {
    std::lock_guard<std::recursive_mutex> lock(ConsoleLock());
    Local().SetWindow(1, Local().Rows());
  }
  ClearScreen();
  if (!raw) SetColor(7);

  DisplayLineReader reader(std::move(file), !raw);
  bool aborted = false;
  bool stopped = false;
  std::string line;
  while (!stopped && reader.Next(line)) {
    // The line already read is still handled before the loop ends.
    if (TakeWaitingKey()) aborted = stopped = true;
    // PrintLine adds its own line end. A piece cut at the length limit has no LF to drop and shows
    // as a line of its own.
    if (!raw && line.back() == '\n') line.pop_back();
    // The marker may stand anywhere in the line, and the rest of that line is not shown.
    if (support::FindTextNoCase(kPauseMarker, line)) {
      if (!PauseForMore(raw)) stopped = true;
      continue;
    }
    if (raw) {
      PrintText(line);
    } else {
      PrintLine(line);
    }
  }
  DrawStatusBar();

  // An N at a pause sets stopped but not aborted, so it skips both this wait and the abort
  // message.
  if (!stopped) {
    SetLocalCursor(kPromptRow, 1);
    WaitForEnter();
  }
  if (aborted) {
    if (raw) {
      // Discards output still queued for the caller, so the abort message need not wait behind it.
      PurgeCallerOutput();
      PurgeCallerInput();
    }
    SetColor(12);
    SetLocalCursor(kPromptRow, 1);
    if (raw) {
      PrintLine("\r\nAborted...");
    } else {
      PrintLine("");
      PrintLine("Aborted...");
    }
    os2::DosSleep(kAbortedPauseMs);
    // Locked after the sleep, so the workers can print during the pause. Only the local window is
    // cleared here.
    std::lock_guard<std::recursive_mutex> lock(ConsoleLock());
    Local().ClearWindow();
  } else {
    ClearScreen();
  }
  // Keys pressed during the display must not answer the next prompt.
  PurgeCallerInput();
}

}  // namespace

void ShowRawFile(const std::string& path) { ShowFile(path, true); }

void ShowTextFile(const std::string& path) { ShowFile(path, false); }

}  // namespace door
