// The caller's door and packet password and where it is asked: none, the
// door, the offline reader, or both.
#pragma once

#include <cstdint>
#include <string>

namespace door {

inline constexpr std::uint8_t kPasswordNone = 0;
inline constexpr std::uint8_t kPasswordDoor = 1;
inline constexpr std::uint8_t kPasswordReader = 2;
inline constexpr std::uint8_t kPasswordBoth = 3;

// The longest password the dialog takes.
inline constexpr std::size_t kPasswordMax = 19;

// Sets, changes or removes the password and its kind. An existing password
// must be typed first; a wrong one ends the dialog without a change. An
// empty new password removes it (kind none).
void ChangePassword(std::string& password, std::uint8_t& kind);

}  // namespace door
