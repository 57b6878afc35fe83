// Limits for Mail Sessions (main-menu item L): the packet and message
// limits of each speed class, the new-files switch and window, the
// file-request limit and the most a reply packet may unpack to.
#pragma once

#include <cstdint>

#include "common/records/door_config.h"
#include "setup/startup/setup_state.h"

namespace setup {

// The speed classes the screen shows (the two above stay untouched).
inline constexpr std::size_t kShownSpeedClasses = 13;
inline constexpr std::int32_t kNoLimit = -1;
inline constexpr std::int32_t kSmallestLimit = 50;
inline constexpr std::int32_t kLargestMessageLimit = 65535;
inline constexpr int kMostFilesPerRequest = 10;
// Kilobytes a reply packet may unpack to, when not left at the default.
inline constexpr long kSmallestUnpackLimitKb = 1024;
inline constexpr long kLargestUnpackLimitKb = 9999999;

// Runs the screen until the sysop leaves it with Esc or F10.
void EditSessionLimits(SetupState& state);

// Brings the limits of classes 0 to 12 into range: 0 to 49 become 50,
// below -1 becomes -1, messages above 65535 become 65535.
void ValidateSessionLimits(records::DoorConfig& config);

// What the day and request fields store for a number typed.
std::uint8_t NewFilesDaysFor(long typed);
std::uint8_t RequestFilesFor(long typed);
// 0 or less keeps the default; others come into 1024 to 9999999.
std::uint32_t UnpackLimitFor(long typed);

}  // namespace setup
