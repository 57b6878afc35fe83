// The help file's bytes: an 88-byte header (80 free bytes, the version, the
// highest topic number, the magic), the table of topic offsets (-1 where a
// number has no topic), then per topic the magic, its length and its text.
#pragma once

#include <cstdint>
#include <string>

#include "tools/help-compiler/help_source.h"

namespace helpc {

inline constexpr std::uint16_t kSetupHelpVersion = 310;

// The file for the book; version is the number the reading program requires.
std::string BuildHelpFile(const HelpBook& book, std::uint16_t version);

}  // namespace helpc
