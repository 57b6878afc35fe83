// The BBS's data as the door session holds it: MAX.PRM, the caller's
// record, the message-area files kept open for the area list, the privilege
// classes and the caller's time limit; loaded at start-up, and the two
// write-backs of the exit (restart counts, the caller's counters).
#pragma once

#include <string>

#include "common/maximus/access_dat.h"
#include "common/maximus/bbs_user.h"
#include "common/maximus/max_prm.h"
#include "door/state/startup_failure.h"
#include "platform/fs/dos_fs.h"

namespace door {

struct MaximusData {
  maximus::MaxPrm prm;
  std::string prm_path;
  std::string system_dir;  // with its trailing backslash
  std::string ipc_dir;     // likewise
  maximus::BbsUserRecord caller;
  int lastread_kind = 1;  // 0: the caller is the sysop
  dosfs::File area_data;
  dosfs::File area_index;
  maximus::ClassTable classes;
  int time_limit_minutes = 60;
};

// The session's one copy.
MaximusData& Maximus();

// The texts of a MAX.PRM that cannot be used; the edition's BBS name
// (kBbsName) follows each first part.
inline constexpr char kPrmCorruptFormat[] =
    "\aEither %s is corrupted, or this version of the door is\r\n"
    "not compatible with this release of ";
inline constexpr char kPrmReleaseNoteStart[] =
    "At the time of this release, this version of The Quorvane Mail Door\r\n"
    "worked with ";
inline constexpr char kPrmReleaseNoteEnd[] =
    " v3.00.  Earlier versions are not supported, and\r\n"
    "later versions are not guaranteed to be compatible.\r\n";

// Loads MAX.PRM from the command line's path or else `configured_path`
// (node tokens expanded when a task number was given), writes the IPC
// status, opens the message-area files and loads ACCESS.DAT.
StartupResult LoadMaximusConfig(const std::string& configured_path);

// Reads the caller's record (last-caller file, or the user file for a local
// logon by number or name) and fills the session: names, remote flag,
// rates, time limit, task number and COM handle where the command line gave
// none.
StartupResult LoadBbsUser();

// Adds the tossed counts to the restart file of the task; a missing or
// short file is skipped.
void UpdateRestartCounts(unsigned echomail, unsigned netmail);

// Charges the netmail cost and the downloaded kilobytes to the caller's
// record and writes it back; a failure is logged with "!".
void UpdateCallerRecord(long netmail_cost, long bytes_downloaded);

// Releases the files and tables (for tests, and before a second load).
void ResetMaximusData();

}  // namespace door
