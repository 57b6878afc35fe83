// The rendered bytes are kept as well as the cells, so tests can check both
// what a terminal gets and what it would show.
#include "platform/term/recording_terminal.h"

#include <algorithm>
#include <vector>

namespace term {

// Sets only what QuerySize answers; displayed_ keeps its default 80 x 25 until the first Flush.
RecordingTerminal::RecordingTerminal(TerminalSize reported) : reported_(reported) {}

void RecordingTerminal::ScriptKey(KeyCode key) {
  // The later of the two times is taken, so a step is never stamped in the past: with script_ms_
  // 100 and now_ms_ 250 it is due at 250. This also keeps the queue in time order, which
  // DeliverDue relies on.
  script_.push_back({Step::Kind::kKey, std::max(script_ms_, now_ms_), key, {}, {}});
}

void RecordingTerminal::ScriptBytes(std::string_view bytes) {
  script_.push_back({Step::Kind::kBytes, std::max(script_ms_, now_ms_), kNoKey, std::string(bytes), {}});
}

void RecordingTerminal::ScriptMouse(const MouseEvent& event) {
  script_.push_back({Step::Kind::kMouse, std::max(script_ms_, now_ms_), kNoKey, {}, event});
}

void RecordingTerminal::ScriptTicks(std::uint32_t ticks) {
  // Successive calls add up. The ticks are widened before the multiplication so that it is done in
  // 64 bits.
  script_ms_ = std::max(script_ms_, now_ms_) + static_cast<std::uint64_t>(ticks) * kTickMs;
}

std::string RecordingTerminal::DisplayedRow(int row) const {
  std::string text;
  for (int c = 0; c < displayed_.columns(); ++c) text.push_back(static_cast<char>(displayed_.At(row, c).ch));
  return text;
}

void RecordingTerminal::Flush() {
  ++flushes_;
  std::string bytes;
  Render(bytes);
  // Copied even when no bytes result, so displayed() follows every flush while writes_ counts only
  // those with output.
  displayed_ = screen();
  if (bytes.empty()) return;
  ++writes_;
  output_ += bytes;
  last_write_ = std::move(bytes);
}

void RecordingTerminal::DeliverStep(const Step& step) {
  switch (step.kind) {
    case Step::Kind::kKey:
      Deliver(InputEvent::Key(step.key));
      break;
    case Step::Kind::kBytes: {
      // A fresh decoder for each step, flushed by Idle, keeps an unfinished sequence from running
      // into the next step's bytes.
      KeyDecoder decoder;
      std::vector<InputEvent> events;
      decoder.Feed(step.bytes, events);
      decoder.Idle(events);
      for (const InputEvent& e : events) Deliver(e);
      break;
    }
    case Step::Kind::kMouse:
      DeliverMouse(step.mouse);
      break;
  }
}

bool RecordingTerminal::DeliverDue() {
  bool any = false;
  while (!script_.empty() && script_.front().at_ms <= now_ms_) {
    DeliverStep(script_.front());
    // Popped only after delivery, since DeliverStep works on a reference to the front element.
    script_.pop_front();
    any = true;
  }
  return any;
}

bool RecordingTerminal::Pump(int timeout_ms) {
  if (DeliverDue()) return true;
  if (script_.empty()) {
    // Nothing will ever come; a bounded wait still takes its time.
    if (timeout_ms > 0) now_ms_ += static_cast<std::uint64_t>(timeout_ms);
    return false;
  }
  // From here the clock moves towards the next step but never past it. With now 100 and next 300,
  // a timeout of -1 goes to 300, 50 goes to 150, and 0 with a poll advance of 10 goes to 110.
  const std::uint64_t next = script_.front().at_ms;
  if (timeout_ms < 0) {
    now_ms_ = next;
  } else if (timeout_ms == 0) {
    now_ms_ = std::min(next, now_ms_ + static_cast<std::uint64_t>(poll_advance_ms_));
  } else {
    now_ms_ = std::min(next, now_ms_ + static_cast<std::uint64_t>(timeout_ms));
  }
  DeliverDue();
  // True even if nothing was due yet; it says that the script had steps left when the wait began.
  return true;
}

}  // namespace term
