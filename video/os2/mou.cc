// The MOU stand-in: the terminal's mouse reports as an event queue. The
// terminal draws its own pointer, so drawing and removing it only keep state.
#include "video/os2/mou.h"

#include <deque>

#include "platform/term/mouse_decoder.h"
#include "video/os2/terminal_link.h"

namespace video::os2 {
namespace {

constexpr int kMouseUnavailable = 385;

bool open = false;
std::uint16_t event_mask = 0;
std::deque<MouEventInfo> queue;

// Pressed buttons win over motion: left and middle together give 0x04 | 0x40 = 0x44. A report with
// none of the three becomes kMouMotion, so the state is never 0.
std::uint16_t StateOf(std::uint8_t buttons) {
  std::uint16_t state = 0;
  if (buttons & term::kMouseLeft) state |= kMouButton1;
  if (buttons & term::kMouseRight) state |= kMouButton2;
  if (buttons & term::kMouseMiddle) state |= kMouButton3;
  return state ? state : kMouMotion;
}

// Moves the terminal's reports into the queue.
void Collect() {
  term::MouseEvent event;
  term::Terminal& t = LinkedTerminal();
  while (t.NextMouseEvent(&event)) {
    MouEventInfo info;
    info.state = StateOf(event.buttons);
    info.time = t.Ticks() * 55;
    info.row = static_cast<std::uint16_t>(event.row);
    info.column = static_cast<std::uint16_t>(event.column);
    // At 256 waiting events the oldest gives way, so a reader that falls behind loses the earliest
    // reports and not the latest.
    if (queue.size() >= 256) queue.pop_front();
    queue.push_back(info);
  }
}

}  // namespace

int MouOpen(std::uint16_t* handle) {
  if (!TerminalHasMouse()) return kMouseUnavailable;
  LinkedTerminal().SetMouseReporting(true);
  open = true;
  queue.clear();
  *handle = 1;
  return 0;
}

int MouClose(std::uint16_t) {
  if (open) LinkedTerminal().SetMouseReporting(false);
  open = false;
  queue.clear();
  return 0;
}

int MouGetEventMask(std::uint16_t* mask, std::uint16_t) {
  *mask = event_mask;
  return 0;
}

int MouSetEventMask(const std::uint16_t* mask, std::uint16_t) {
  event_mask = *mask;
  return 0;
}

int MouGetNumButtons(std::uint16_t* buttons, std::uint16_t) {
  *buttons = 3;
  return 0;
}

int MouFlushQue(std::uint16_t) {
  // Reports still waiting in the terminal are pulled in before the clear; otherwise they would
  // turn up as fresh events at the next count.
  Collect();
  queue.clear();
  return 0;
}

int MouGetNumQueEl(MouQueueInfo* info, std::uint16_t) {
  // Reading depends on this call: MouReadEventQue takes what is already queued and does not ask
  // the terminal, so a caller polls the count first. While the mouse is closed nothing is
  // collected.
  if (open) Collect();
  info->events = static_cast<std::uint16_t>(queue.size());
  info->size = 256;
  return 0;
}

int MouReadEventQue(MouEventInfo* event, const std::uint16_t*, std::uint16_t) {
  // An empty queue gives 1 at once and leaves event untouched; the wait argument is not looked at.
  if (queue.empty()) return 1;
  *event = queue.front();
  queue.pop_front();
  return 0;
}

int MouSetPtrPos(std::uint16_t, std::uint16_t, std::uint16_t) { return 0; }

int MouDrawPtr(std::uint16_t) { return 0; }

int MouRemovePtr(const MouPtrRect*, std::uint16_t) { return 0; }

}  // namespace video::os2
