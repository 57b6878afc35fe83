// Shortcuts for the library tests: the API kept open for one test, areas
// closed at the end of a scope, and one message read or written whole.
#pragma once

#include <cstdint>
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
// A header with these names, the rest zero.
msgapi::SquishMessageHeader Header(const std::string& from, const std::string& to, const std::string& subject);

}  // namespace msgapitest
