// The door's answers to "--help" and "--version".
#pragma once

#include <string>

namespace door {

// The usage text: how a BBS starts the door and every switch.
std::string DoorUsageText(const std::string& program);

// Answers "--help" or "--version" on standard output when one is among the
// arguments; true then, and the door ends with exit code 0 without having
// touched any file.
bool AnswerDoorInfoRequest(int argc, char** argv);

}  // namespace door
