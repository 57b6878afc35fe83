// A start-up step that ends the door: what the local screen shows (the line
// to the caller is not open yet), whether the text is logged, the pause
// before the end and the exit code. The loaders return one; main reports it
// and ends the program, so each step can be tested without ending a process.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace door {

struct LocalText {
  int color = 7;  // PC text attribute
  std::string text;
};

struct StartupFailure {
  std::vector<LocalText> texts;  // shown in order on the local screen
  std::string log_text;          // logged with "!" when not empty
  std::uint32_t pause_ms = 2000;
  int exit_code = 1;
};

using StartupResult = std::optional<StartupFailure>;

// The common form: the text in colour 12 between two line ends, logged with
// "!", a two-second pause, exit code 1. `text` is cut to 255 characters.
StartupFailure FatalError(std::string text);

// "Unable to open '%s'; aborting." as a FatalError; the path as the edition
// shows it, with the drive hint of the Linux edition.
StartupFailure UnableToOpen(const std::string& path);

}  // namespace door
