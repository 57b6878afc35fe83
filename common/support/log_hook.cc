/*
 * Keeps one process-wide receiver in a function-local static and passes each entry straight to it.
 */
#include "common/support/log_hook.h"

#include <utility>

namespace support {

namespace {

LogHook& Hook() {
  static LogHook hook;
  return hook;
}

}  // namespace

void SetLogHook(LogHook hook) { Hook() = std::move(hook); }

void LogNote(char mark, std::string_view text) {
  if (Hook()) Hook()(mark, text);
}

}  // namespace support
