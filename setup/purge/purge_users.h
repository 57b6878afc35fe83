// PURGE: drops from the door's user file every caller who has not used the
// door for a number of days, keeping the previous file as USERFILE.OLD.
#pragma once

#include <cstdint>
#include <ostream>

namespace setup {

inline constexpr std::int64_t kSecondsPerDay = 86400;

// Rebuilds QVMAIL.USR in the current directory with the records whose
// last-use time (signed, seconds since 1970) is later than
// now - days x 86400, in their old order; USERFILE.OLD keeps the previous
// file. Prints the header line, one "Deleting user: <name>" line per dropped
// record (the name drawn as glyphs, so no byte of it reaches the terminal as
// a control) and, when the file cannot be rebuilt, the error line. Returns
// the number of records kept, or -1 on that error; `removed` (when given)
// gets the number dropped.
std::int64_t PurgeUserFile(int days, std::int64_t now, std::ostream& out, std::int64_t* removed = nullptr);

}  // namespace setup
