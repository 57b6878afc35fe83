// The two requests every program of the system answers before it touches
// anything: "--help" (the usage text) and "--version". Either is looked for
// among all the arguments; the program prints the answer on standard output
// and ends with exit code 0.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

namespace support {

enum class InfoRequest { kNone, kHelp, kVersion };

// The first "--help" or "--version" among the arguments (argv[0] is not
// read).
InfoRequest FindInfoRequest(int argc, const char* const* argv);

// The name the program was started by (argv[0] without its directory), or
// `fallback` when there is none.
std::string ProgramName(int argc, const char* const* argv, std::string_view fallback);

// The usage text for the program started by `program`.
using UsageText = std::string (*)(const std::string& program);

// The line a program prints on standard error for a switch it does not
// know: "qvsetup2: unknown switch '-x'; qvsetup2 --help lists the switches".
std::string UnknownSwitchText(std::string_view program, std::string_view argument);

// Prints the usage text or "<program> <version>" when one was asked for
// and returns true; the program then ends with exit code 0.
bool AnswerInfoRequest(int argc, const char* const* argv, std::string_view fallback_name, std::string_view version,
                       UsageText usage, std::ostream& out);

}  // namespace support
