#include "door/msgbase/msgbase_context.h"

#include <algorithm>
#include <ctime>
#include <limits>

#include "platform/memory/system_memory.h"

namespace door {

namespace {

constexpr int kErrorColor = 12;
constexpr std::uint64_t kKeptBudgetFloor = std::uint64_t{128} << 20;

}  // namespace

std::size_t KeptMessageBudgetFor(std::uint64_t available) {
  if (available == 0) return static_cast<std::size_t>(kKeptBudgetFloor);
  const std::uint64_t budget = std::max(available / 8, std::min(kKeptBudgetFloor, available / 4));
  // A 32-bit build addresses no more than a part of its space.
  return static_cast<std::size_t>(std::min<std::uint64_t>(budget, std::numeric_limits<std::size_t>::max() / 4));
}

std::size_t DefaultKeptMessageBudget() { return KeptMessageBudgetFor(platform::AvailableMemoryBytes()); }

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
  static std::uint32_t serial = static_cast<std::uint32_t>(std::time(nullptr));
  return serial++;
}

}  // namespace door
