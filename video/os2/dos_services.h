// The control-program services the OS/2 back end uses, over Linux.
#pragma once

#include <cstdint>

namespace video::os2 {

inline constexpr int kQsvMsCount = 14;

struct ProcessInfo {
  std::uint32_t process_type = 0;  // 0 a full-screen session
};

// A tone (the terminal's bell: it has no pitch).
int DosBeep(std::uint32_t frequency, std::uint32_t duration_ms);
// Brings the terminal up to date, then sleeps on the active clock.
int DosSleep(std::uint32_t ms);
// Only the millisecond counter is known.
int DosQuerySysInfo(int index, std::uint32_t* value);
int DosGetInfoBlocks(ProcessInfo* process);
int DosWrite(int handle, const void* bytes, std::uint32_t count, std::uint32_t* written);

}  // namespace video::os2
