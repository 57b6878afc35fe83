// The relay runs on a thread of its own while this one waits for the
// child, and stops once the child's end of the socketpair has closed: the
// child has ended and this process has let go of its copy.
#include "platform/os2/relayed_exec.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "platform/os2/com_handle.h"
#include "platform/os2/thread.h"
#include "platform/telnet/telnet_relay.h"

namespace os2 {

int ExecProgramOnTelnetRelay(const ExecRequest& request, std::string* failure) {
  int ends[2];
  // Both ends stay out of other children; the child gets its end through
  // comm_stand_in.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    if (failure != nullptr) *failure = "cannot set up the telnet relay";
    return -1;
  }
  const int relay_end = ends[0];
  const int program_end = ends[1];
  std::vector<std::uint8_t> pending;
  ComTakeDecodedInput(request.comm_handle, &pending);
  const int line = request.comm_handle;
  Tid relay = 0;
  const ApiRet started = DosCreateThread(
      &relay, [line, relay_end, pending = std::move(pending)]() mutable {
        telnet::RunTelnetRelay(line, relay_end, std::move(pending));
      },
      0);
  if (started != kNoError) {
    ::close(relay_end);
    ::close(program_end);
    if (failure != nullptr) *failure = "cannot start the telnet relay";
    return -1;
  }
  ExecRequest relayed = request;
  relayed.comm_stand_in = program_end;
  const int code = ExecProgram(relayed, failure);
  ::close(program_end);
  DosWaitThread(relay);
  ::close(relay_end);
  return code;
}

}  // namespace os2
