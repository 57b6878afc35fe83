// What the message-base layer takes from the door session: where its few
// texts go, the clock, the caller's settings that shape a read, the MSGID
// serial and the edition id. The session sets it up once; tests set their
// own. Single-threaded, like the layer.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace door {

struct MsgBaseContext {
  std::function<void(std::string_view)> print_text;  // to the caller, no line end
  std::function<void(std::string_view)> print_line;  // the text and CR LF
  std::function<void(int)> set_color;
  std::function<std::int64_t()> now;  // seconds since 1970; unset: the system clock
  bool mark_personal_received = true;  // off with the "NOR" switch
  bool extended_info = false;          // the caller's extended-information setting
  std::string edition_id;              // the PID kludge's text
  // Returns the MSGID serial and moves it on by one (unset: a counter of
  // the layer's own, started from the clock).
  std::function<std::uint32_t()> next_message_id;
  // Called once after the Squish API opened, so that the session can close
  // it at exit.
  std::function<void()> api_opened;
};

// The layer's one context.
MsgBaseContext& MsgBase();

// Helpers over the context; each does nothing for an unset callback.
void MsgBasePrint(std::string_view text);
void MsgBaseError(std::string_view line);  // colour 12, then the line
std::int64_t MsgBaseNow();
std::uint32_t NextMessageIdSerial();

}  // namespace door
