// The status bar.
#include "door/console/status_bar.h"

#include <cstdio>
#include <mutex>

#include "door/console/caller_console.h"
#include "door/console/local_screen.h"
#include "door/state/session_state.h"

namespace door {

namespace {

struct StatusCell {
  int column;
  const char* text;
};

const StatusCell kKeyHints[] = {
    {26, "Alt-C=Chat"},
    {41, "HOME=Help"},
    {55, "Alt-N=More"},
};

constexpr int kRateColumn = 68;

}  // namespace

void DrawStatusBar() {
  std::lock_guard<std::recursive_mutex> lock(ConsoleLock());
  LocalScreen& screen = Local();
  const SessionState& s = Session();
  const int rows = screen.Rows();
  const int attribute = screen.Attribute();
  screen.ClearRow(rows - 1, 0x07);
  screen.ClearRow(rows, kStatusAttribute);
  char text[40];
  std::snprintf(text, sizeof text, " %.20s", s.caller_name.c_str());
  screen.WriteAt(rows, 1, text, kStatusAttribute);
  for (const StatusCell& hint : kKeyHints) screen.WriteAt(rows, hint.column, hint.text, kStatusAttribute);
  // A local logon keeps the last caller's rate for its records; the sysop
  // at the keyboard is not on a line.
  if (s.remote && s.connect_rate != 0) {
    std::snprintf(text, sizeof text, " BPS: %u", static_cast<unsigned>(s.connect_rate));
  } else {
    std::snprintf(text, sizeof text, "  Local");
  }
  screen.WriteAt(rows, kRateColumn, text, kStatusAttribute);
  screen.SetWindow(1, rows - 2);
  screen.SetAttribute(attribute);
}

}  // namespace door
