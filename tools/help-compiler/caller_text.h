// The caller's text files as the door shows them: UTF-8 source becomes CP437
// with CR LF line ends, and every page (the lines between "{PAUSE}" lines)
// must fit a caller's screen. In an ANSI screen "\e" stands for the escape
// character and "\\" for a backslash; escape sequences take no columns.
#pragma once

#include <optional>
#include <string>

namespace helpc {

// Lines a page may hold: the door clears the screen before each page and
// puts its "More" or Enter prompt on the row after the text.
inline constexpr int kCallerPageLines = 22;
// Columns a line may take without the caller's terminal wrapping it.
inline constexpr int kCallerLineColumns = 79;

// The file's bytes, or nothing with `error` set to "file:line: what".
std::optional<std::string> BuildCallerText(const std::string& name, const std::string& source, bool ansi,
                                           std::string& error);

}  // namespace helpc
