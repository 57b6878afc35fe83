/*
 * Builds the values a failed start-up step returns; UnableToOpen passes its whole message through
 * FatalError, so the 255-character cut applies to path and wording together.
 */
#include "door/state/startup_failure.h"

#include "common/support/shown_path.h"

namespace door {

StartupFailure FatalError(std::string text) {
  constexpr std::size_t kMaxText = 255;
  if (text.size() > kMaxText) text.resize(kMaxText);
  StartupFailure failure;
  failure.texts.push_back({12, "\r\n" + text + "\r\n"});
  failure.log_text = text;
  return failure;
}

StartupFailure UnableToOpen(const std::string& path) {
  return FatalError("Unable to open " + support::QuotedPathWithHint(path) + "; aborting.");
}

}  // namespace door
