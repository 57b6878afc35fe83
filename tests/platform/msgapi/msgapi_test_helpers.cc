/*
 * Carries out the steps the library tests share, going through the operations table of the area
 * handle. Reading and writing both open a message handle, use it and close it before they judge
 * the result, so a failed check leaves no handle open. The child runner turns a process's end into
 * one number a test can compare.
 */
#include "tests/platform/msgapi/msgapi_test_helpers.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace msgapitest {

using namespace msgapi;

ApiSession::ApiSession(std::uint16_t default_zone) {
  ApiOpenBlock block;
  block.defaultZone = default_zone;
  if (MsgOpenApi(&block) != 0) std::abort();  // a version the library does not know: no test can run
}

ApiSession::~ApiSession() { MsgCloseApi(); }

void AreaCloser::operator()(AreaHandle* area) const {
  if (area) area->ops->CloseArea(area);
}

Area OpenArea(const std::string& base, int mode) { return Area(MsgOpenArea(base.c_str(), mode, kAreaTypeSquish)); }

bool ReadWhole(AreaHandle* area, std::uint32_t number, Message& out) {
  MessageHandle* msg = area->ops->OpenMessage(area, kMessageRead, number);
  if (!msg) return false;
  const std::int32_t text_length = area->ops->TextLength(msg);
  const std::int32_t control_length = area->ops->ControlLength(msg);
  // One byte more than the library is told of, filled with '#' as a guard. For the text "one" the
  // buffer has 4 bytes, and the fourth must still be '#' after the read.
  std::vector<char> text(static_cast<std::size_t>(text_length) + 1, '#');
  std::vector<char> control(static_cast<std::size_t>(control_length) + 1, '#');
  const std::int32_t got = area->ops->ReadMessage(msg, &out.header, 0, static_cast<std::uint32_t>(text_length),
                                                  text.data(), static_cast<std::uint32_t>(control_length),
                                                  control.data());
  area->ops->CloseMessage(msg);
  // The returned count covers the text only; for the control data the guard byte is the one check
  // made here.
  if (got != text_length || text.back() != '#' || control.back() != '#') return false;
  out.text.assign(text.data(), static_cast<std::size_t>(text_length));
  out.control.assign(control.data(), static_cast<std::size_t>(control_length));
  return true;
}

bool WriteNew(AreaHandle* area, const SquishMessageHeader& header, const std::string& text,
              const std::string& control) {
  MessageHandle* msg = area->ops->OpenMessage(area, kMessageCreate, 0);
  if (!msg) return false;
  const auto text_length = static_cast<std::uint32_t>(text.size());
  const int rc = area->ops->WriteMessage(msg, 0, &header, text.data(), text_length, text_length,
                                         static_cast<std::uint32_t>(control.size()), control.data());
  area->ops->CloseMessage(msg);
  return rc == 0;
}

int InChild(const std::function<void()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    body();
    // Keeps a child whose body returns from going on to run the parent's remaining tests, and
    // skips the exit handlers it inherited.
    _exit(99);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

SquishMessageHeader Header(const std::string& from, const std::string& to, const std::string& subject) {
  SquishMessageHeader h;
  // Names too long for their field are cut to its size less one, so the copy never touches the
  // last byte.
  std::strncpy(h.from, from.c_str(), sizeof h.from - 1);
  std::strncpy(h.to, to.c_str(), sizeof h.to - 1);
  std::strncpy(h.subject, subject.c_str(), sizeof h.subject - 1);
  return h;
}

}  // namespace msgapitest
