// Moving the caller's lastread pointers back: in every selected area or
// area by area, by a number of days or so that a number of messages count
// as new again. The message-base layer writes each change at once.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "door/msgbase/area_descriptor.h"

namespace door {

inline constexpr long kMaxLastreadDays = 999;
inline constexpr long kMaxKeepCount = 65535;

// A digits-only answer as a number capped at `cap`; none for an empty
// answer or one with anything but digits.
std::optional<long> ParseCappedCount(std::string_view answer, long cap);

// The menu: G)lobally or I)ndividually, by D)ays or M)essages.
void ResetLastreadMenu();
// Every selected area by days (or by messages when `by_messages`).
void ResetLastreadsGlobal(bool by_messages);
// Each selected area in turn, asking whether to reset it.
void ResetLastreadsPerArea(bool by_messages);
// The questions for one open area; an empty answer changes nothing.
void AskLastreadDays(const AreaDescriptor& area);
void AskKeepCount(const AreaDescriptor& area);

// The session's descriptor of the area list's current area (loaded first);
// false when the area cannot be read.
bool FillCurrentAreaDescriptor(AreaDescriptor& out);

}  // namespace door
