// Control-program services: the bell, sleeps and the millisecond counter go
// to the terminal device, whose clock a test may drive.
#include "video/os2/dos_services.h"

#include <unistd.h>

#include <cerrno>

#include "video/os2/terminal_link.h"

namespace video::os2 {

int DosBeep(std::uint32_t, std::uint32_t) {
  LinkedTerminal().Bell();
  return 0;
}

int DosSleep(std::uint32_t ms) {
  LinkedTerminal().Delay(static_cast<int>(ms));
  return 0;
}

int DosQuerySysInfo(int index, std::uint32_t* value) {
  if (index != kQsvMsCount) return 87;
  *value = LinkedTerminal().Ticks() * static_cast<std::uint32_t>(term::kTickMs);
  return 0;
}

int DosGetInfoBlocks(ProcessInfo* process) {
  // The terminal is the program's own, as a full-screen session's screen is.
  process->process_type = 0;
  return 0;
}

int DosWrite(int handle, const void* bytes, std::uint32_t count, std::uint32_t* written) {
  ssize_t n;
  do {
    n = ::write(handle, bytes, count);
  } while (n < 0 && errno == EINTR);
  *written = n > 0 ? static_cast<std::uint32_t>(n) : 0;
  return n < 0 ? 5 : 0;
}

}  // namespace video::os2
