// The user files the door reads at start-up: the BBS's user file and
// last-caller record, the door's own QVMAIL.USR and its QVMAIL.PRM.
#include <cstddef>
#include <cstdint>

#include "common/maximus/bbs_user.h"
#include "common/records/door_config.h"
#include "common/records/door_user.h"
#include "tests/fuzz/fuzz_input.h"

// Cuts one fuzz input into four files and runs the loaders over them. Their results are discarded,
// so malformed files may be refused freely, and only a crash, hang or sanitizer report counts as a
// finding.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qvfuzz::ScratchDir();
  const auto parts = qvfuzz::SplitParts(data, size, 4);
  // All four files are written before any loader runs, since the loaders open them by these same
  // bare names.
  qvfuzz::WriteScratchFile("USER.BBS", parts[0]);
  qvfuzz::WriteScratchFile("LASTUS01.BBS", parts[1]);
  qvfuzz::WriteScratchFile("QVMAIL.USR", parts[2]);
  qvfuzz::WriteScratchFile("QVMAIL.PRM", parts[3]);

  // Shared by the three loads below, so each later one starts with whatever the earlier ones left
  // in it.
  maximus::BbsUserRecord bbs_user;
  (void)maximus::LoadLastCaller("LASTUS01.BBS", bbs_user);
  (void)maximus::LoadBbsUserByNumber("USER.BBS", 1, bbs_user);
  (void)maximus::LoadBbsUserByName("USER.BBS", "John Smith", bbs_user);

  dosfs::File users = records::OpenDoorUserFile("QVMAIL.USR");
  // Record 0 is read whatever the count or the name search returned, so short files reach that
  // read too.
  if (users.IsOpen()) {
    records::DoorUser user;
    (void)records::CountDoorUsers(users);
    (void)records::FindDoorUserByName(users, "John Smith", user);
    (void)records::ReadDoorUserRecord(users, 0, user);
  }

  records::DoorConfig config;
  (void)records::LoadDoorConfigFile("QVMAIL.PRM", config);
  // A fresh record, so the second reader of the same bytes does not start from the first one's
  // result.
  records::DoorConfig edited;
  (void)records::ReadConfigForEditing("QVMAIL.PRM", edited);
  return 0;
}
