// The console's hooks for the workers.
#include "door/console/console_hooks.h"

#include <mutex>
#include <string>

#include "door/comm/door_threads.h"
#include "door/comm/os2_comm.h"
#include "door/console/caller_console.h"
#include "door/console/local_screen.h"
#include "door/console/status_bar.h"
#include "door/console/sysop_keys.h"

namespace door {

namespace {

// Connects the worker threads and the comm binding to the console through function hooks, so that
// they need not know the screen code. Hooks that print in two steps hold the console lock across
// both, and the status bar is drawn with the cursor saved and put back, so a worker does not
// disturb what the main thread is writing.
void KeepCursorAndDrawStatusBar() {
  std::lock_guard<std::recursive_mutex> lock(ConsoleLock());
  int row = 1;
  int column = 1;
  Local().GetCursor(row, column);
  DrawStatusBar();
  Local().SetCursor(row, column);
}

}  // namespace

void InstallConsoleHooks() {
  WorkerHooks& hooks = Hooks();
  hooks.announce_end = [](const char* text) {
    std::lock_guard<std::recursive_mutex> lock(ConsoleLock());
    SetColor(12);
    PrintLine(std::string("\r\n\n") + text + "\r\n");
  };
  hooks.announce_local = [](const char* text) { ShowLocal(12, std::string("\r\n\n") + text + "\r\n"); };
  hooks.warn_three_minutes = [] {
    std::lock_guard<std::recursive_mutex> lock(ConsoleLock());
    SetColor(12);
    PrintLine(kThreeMinuteWarning);
  };
  hooks.draw_status_bar = KeepCursorAndDrawStatusBar;
  hooks.local_key_waiting = [] { return Local().KeyWaiting(); };
  hooks.read_local_key = [] { return Local().ReadKey(); };
  hooks.handle_sysop_key = [](int scan) { HandleSysopKey(scan); };
  hooks.local_terminal_gone = [] { return Local().TerminalGone(); };
  // The text is shown as it comes, without the line breaks announce_local adds.
  SetLocalFailureSink([](const char* text) { ShowLocal(12, text); });
  // Extended keys read on the main thread thus reach the same handler as those the workers pass
  // on.
  SetMainThreadSysopKeyHandler(HandleSysopKey);
}

}  // namespace door
