/*
 * Holds the one context and wraps its callbacks, so that callers need not test whether each is
 * set.
 */
#include "door/msgbase/msgbase_context.h"

#include <ctime>

namespace door {

namespace {

constexpr int kErrorColor = 12;

}  // namespace

MsgBaseContext& MsgBase() {
  static MsgBaseContext context;
  return context;
}

void MsgBasePrint(std::string_view text) {
  if (MsgBase().print_text) MsgBase().print_text(text);
}

void MsgBaseError(std::string_view line) {
  if (MsgBase().set_color) MsgBase().set_color(kErrorColor);
  if (MsgBase().print_line) MsgBase().print_line(line);
}

std::int64_t MsgBaseNow() {
  if (MsgBase().now) return MsgBase().now();
  return static_cast<std::int64_t>(std::time(nullptr));
}

std::uint32_t NextMessageIdSerial() {
  if (MsgBase().next_message_id) return MsgBase().next_message_id();
  // Seeded by the first call that finds no callback, then counted up: two calls within one second
  // still differ. After 4294967295 it wraps to 0.
  static std::uint32_t serial = static_cast<std::uint32_t>(std::time(nullptr));
  return serial++;
}

}  // namespace door
