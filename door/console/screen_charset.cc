/*
 * Works out which character set a remote caller's screen uses and stores it in the session.
 * ChooseScreenCharset tries its sources in turn, and the first that gives an answer goes to
 * Settle, which also logs the reason. The two questions put to the terminal each wait up to
 * kCharsetAnswerLimitMs, so a silent telnet caller with ANSI graphics can hold the logon for about
 * 3 seconds. The probe uses up the caller's keys while it waits.
 */
#include "door/console/screen_charset.h"

#include <mutex>

#include "common/support/text_helpers.h"
#include "door/comm/comm_ops.h"
#include "door/comm/edition.h"
#include "door/console/caller_console.h"
#include "door/log/door_log.h"
#include "common/records/door_user.h"
#include "door/state/session_state.h"
#include "platform/os2/clock.h"
#include "platform/os2/com_handle.h"

namespace door {

namespace {

using charset::CallerCharset;

constexpr char kEscape = 27;
constexpr std::uint32_t kPollMs = 10;
constexpr int kUtf8Columns = 1;  // the probe's one character

// The column of a report that starts at `at` (ESC), or -1; `*end` gets the
// position after it.
int ReportColumn(std::string_view text, std::size_t at, std::size_t* end) {
  // Text that stops short gives -1 just as a malformed report does; ProbeColumns parses the whole
  // buffer again once more bytes are in. ESC [ 12 ; 5 R fills the fields with 12 and 5 and returns
  // 5.
  std::size_t i = at + 1;
  if (i >= text.size() || text[i] != '[') return -1;
  int fields[2] = {0, 0};
  int field = 0;
  bool digits = false;
  for (++i; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      // A field takes no more digits once it reaches 10000, so it cannot pass 99999 or overflow,
      // however many digits come.
      if (fields[field] < 10000) fields[field] = fields[field] * 10 + (c - '0');
      digits = true;
    } else if (c == ';' && field == 0 && digits) {
      field = 1;
      digits = false;
    } else if (c == 'R' && field == 1 && digits) {
      *end = i + 1;
      return fields[1];
    } else {
      return -1;
    }
  }
  return -1;
}

const char* NameOf(CallerCharset set) { return set == CallerCharset::kUtf8 ? "UTF-8" : "CP437"; }

void Settle(CallerCharset set, const std::string& why) {
  Session().caller_charset.store(set);
  LogLine(std::string("Screen characters: ") + NameOf(set) + " (" + why + ")", '=');
}

std::optional<CallerCharset> StoredChoice(std::uint8_t stored) {
  switch (stored) {
    case records::kCharsetCp437:
      return CallerCharset::kCp437;
    case records::kCharsetUtf8:
      return CallerCharset::kUtf8;
    default:
      return std::nullopt;
  }
}

// The terminal type a telnet client gives within the limit, if any.
std::optional<std::string> AskTerminalType() {
  if (!Startup().telnet_framed) return std::nullopt;
  const int handle = Session().comm_handle;
  if (os2::ComAskTerminalType(handle) != os2::kNoError) return std::nullopt;
  const std::uint64_t deadline = os2::TickMs() + kCharsetAnswerLimitMs;
  for (;;) {
    telnet::TerminalTypeAnswer state = telnet::TerminalTypeAnswer::kNotAsked;
    std::string name;
    if (os2::ComTerminalType(handle, &state, &name) != os2::kNoError) return std::nullopt;
    // Checked before the deadline, so a name that came during the last sleep still counts.
    if (state == telnet::TerminalTypeAnswer::kGiven) return name;
    if (state != telnet::TerminalTypeAnswer::kAwaited || os2::TickMs() >= deadline) return std::nullopt;
    os2::DosSleep(kPollMs);
  }
}

// Writes the probe and gathers the answers until both reports have come or
// the limit has passed; other keys that come meanwhile are dropped.
std::optional<int> ProbeColumns() {
  {
    // Held only for the write: the wait below can last 1.5 seconds, and other threads can use the
    // console meanwhile.
    std::lock_guard<std::recursive_mutex> lock(ConsoleLock());
    Comm().writeString(std::string(kCharsetProbe).c_str());
  }
  const std::uint64_t deadline = os2::TickMs() + kCharsetAnswerLimitMs;
  std::string answers;
  std::optional<int> columns;
  while (!(columns = ColumnsBetweenReports(answers)) && os2::TickMs() < deadline) {
    ExitTest();
    const int key = PollConsoleKey();
    if (key < 0) {
      os2::DosSleep(kPollMs);
    } else if ((key & 0xFF) != 0 && answers.size() < 64) {
      // Extended keys have a zero low byte and cannot be part of a report. Past 64 bytes the input
      // is still read but dropped, so the buffer stays small.
      answers.push_back(static_cast<char>(key & 0xFF));
    }
  }
  std::lock_guard<std::recursive_mutex> lock(ConsoleLock());
  // Sent even without an answer, since the probe's character has gone to the screen either way.
  Comm().writeString(std::string(kCharsetProbeErase).c_str());
  return columns;
}

}  // namespace

std::optional<int> ColumnsBetweenReports(std::string_view answers) {
  int first = -1;
  for (std::size_t i = 0; i < answers.size(); ++i) {
    if (answers[i] != kEscape) continue;
    std::size_t end = i;
    const int column = ReportColumn(answers, i, &end);
    if (column < 0) continue;
    // Reports at columns 1 and 4 give 3 (CP437); at 1 and 2 they give 1 (UTF-8).
    if (first >= 0) return column - first;
    first = column;
    // The loop's own step then lands on the byte after this report.
    i = end - 1;
  }
  return std::nullopt;
}

std::optional<TerminalTypeVerdict> VerdictOfTerminalType(std::string_view name) {
  std::string upper;
  for (char c : name) upper.push_back(support::ToUpperAscii(c));
  if (upper.find("UTF-8") != std::string::npos || upper.find("UTF8") != std::string::npos) {
    return TerminalTypeVerdict{CallerCharset::kUtf8, true};
  }
  // The whole name must match here: "ansi" does, while "ansi-bbs" gives nothing and leaves the
  // question to the later steps.
  if (upper == "ANSI") return TerminalTypeVerdict{CallerCharset::kCp437, true};
  return std::nullopt;
}

void ChooseScreenCharset(std::uint8_t stored_choice) {
  SessionState& s = Session();
  if (!s.remote || Comm().writeString == nullptr) return;
  if (const auto set = Startup().charset_switch) {
    Settle(*set, *set == CallerCharset::kUtf8 ? "the -UTF8 switch" : "the -CP437 switch");
    return;
  }
  if (const auto set = StoredChoice(stored_choice)) {
    Settle(*set, "the caller's choice");
    return;
  }
  if (const auto name = AskTerminalType()) {
    if (const auto verdict = VerdictOfTerminalType(*name)) {
      // Such a terminal shows ANSI colours, whatever the BBS's record says.
      if (verdict->ansi && s.graphics_kind != kGraphicsPlain) s.graphics_kind = kGraphicsAnsi;
      Settle(verdict->set, "terminal type " + *name);
      return;
    }
  }
  // The test speaks ANSI; a plain or AVATAR terminal would show it as junk.
  if (s.graphics_kind != kGraphicsAnsi) {
    Settle(CallerCharset::kCp437, "not asked: the caller's terminal is not ANSI");
    return;
  }
  const std::optional<int> columns = ProbeColumns();
  if (!columns) {
    Settle(CallerCharset::kCp437, "no answer to the cursor position requests");
    return;
  }
  // Only a move of exactly one column means UTF-8; any other difference, even zero or a negative
  // one, gives CP437.
  const CallerCharset set = *columns == kUtf8Columns ? CallerCharset::kUtf8 : CallerCharset::kCp437;
  Settle(set, "detected: one character moved the cursor " + std::to_string(*columns) + " column" +
                  (*columns == 1 ? "" : "s"));
}

}  // namespace door
