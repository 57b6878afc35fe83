// The settings screens' world in the test process: a sample BBS on drive
// C:, the session's area list built from it for its caller, the caller's
// door record, and the door's line open over a socketpair with plain-text
// output, so a test types the caller's keys and reads what the door sent.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "common/records/door_user.h"
#include "tests/support/common/temp_dir.h"
#include "tests/support/door/live_comm.h"
#include "tests/support/maximus/sample_bbs.h"

namespace qvtest {

// A stored-message or Squish arrival stamp of a time.
std::uint32_t ArrivalStamp(std::int64_t time);

class SettingsTest : public ::testing::Test {
 protected:
  SettingsTest();
  ~SettingsTest() override;

  // Writes the BBS, loads its data and builds the area list for the caller
  // with `user` as the door record (login name and alias John Smith are
  // filled in when empty). Change bbs_ first to vary the areas.
  void Start(records::DoorUser user = records::BlankDoorUser());

  // Types keys as the caller and waits until they are in the key ring (the
  // console drops what reaches the line before a prompt, not the ring).
  void Type(const std::string& keys);
  // Everything the door sent to the caller so far.
  std::string Sent();
  // The index of an area in the session's list by name.
  std::size_t AreaIndex(const std::string& name) const;

  TempDir dir_;
  ScopedEnv drive_{"QV_DRIVE_C", dir_.path().c_str()};
  SampleBbs bbs_{dir_.path() + "/bbs", "C:\\BBS"};
  LiveComm live_{true, 0};

 private:
  std::size_t marker_end_ = 0;
};

}  // namespace qvtest
