// Shortcuts for the library tests: the API kept open for one test, areas
// closed at the end of a scope, one message read or written whole, and a
// second process.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/msgapi/msgapi.h"

namespace msgapitest {

// Opens the API for the lifetime of the object.
class ApiSession {
 public:
  explicit ApiSession(std::uint16_t default_zone = 0);
  ~ApiSession();
};

struct AreaCloser {
  void operator()(msgapi::AreaHandle* area) const;
};
using Area = std::unique_ptr<msgapi::AreaHandle, AreaCloser>;

Area OpenArea(const std::string& base, int mode = msgapi::kAreaCreateWhenMissing);

struct Message {
  msgapi::SquishMessageHeader header{};
  std::string text;
  std::string control;
};

// Reads message `number` whole through the area operations; false when
// the open or the read fails.
bool ReadWhole(msgapi::AreaHandle* area, std::uint32_t number, Message& out);
// Writes a new message the way the door does (text and control as given);
// false when any step fails.
bool WriteNew(msgapi::AreaHandle* area, const msgapi::SquishMessageHeader& header, const std::string& text,
              const std::string& control);
// Runs `body` in a child process and returns its exit status (its own
// _exit code, or 99 when it returns normally), -1 when it did not exit.
int InChild(const std::function<void()>& body);
// A header with these names, the rest zero.
msgapi::SquishMessageHeader Header(const std::string& from, const std::string& to, const std::string& subject);

}  // namespace msgapitest
