// The door password asked at logon from a caller whose password kind says so.
#pragma once

#include <string>

namespace door {

inline constexpr int kPasswordAttempts = 5;

// Returns when the caller typed the password (compared case-blind); ends
// the program (exit code 0, the line kept) after five wrong answers.
void VerifyDoorPassword(const std::string& password);

}  // namespace door
