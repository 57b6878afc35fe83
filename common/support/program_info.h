// The two requests every program of the system answers before it touches
// anything: "--help" (the usage text) and "--version". Either is looked for
// among all the arguments; the program prints the answer on standard output
// and ends with exit code 0.
#pragma once

#include <ostream>
#include <string_view>

namespace support {

enum class InfoRequest { kNone, kHelp, kVersion };

// The first "--help" or "--version" among the arguments (argv[0] is not
// read).
InfoRequest FindInfoRequest(int argc, const char* const* argv);

// Prints `usage` or "<program> <version>" when one was asked for and
// returns true; the program then ends with exit code 0.
bool AnswerInfoRequest(int argc, const char* const* argv, std::string_view program, std::string_view version,
                       std::string_view usage, std::ostream& out);

}  // namespace support
