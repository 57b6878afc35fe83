/*
 * Builds the state the settings commands run on inside the test process and plays the caller
 * against it. Start fills the door's global objects from a sample BBS, Type puts keys in the input
 * ring, and Sent collects the output. Those globals outlive a test, so the constructor and
 * destructor both reset them.
 */
#include "tests/door/settings/settings_fixture.h"

#include "common/support/dos_dates.h"
#include "door/bbs/access_control.h"
#include "door/bbs/area_list.h"
#include "door/bbs/maximus_data.h"
#include "door/bbs/session_areas.h"
#include "door/comm/input_ring.h"
#include "door/console/caller_console.h"
#include "door/msgbase/msgbase_context.h"
#include "door/msgbase/squish_area.h"
#include "door/session/door_records.h"
#include "door/state/session_state.h"
#include "platform/os2/clock.h"
#include "tests/support/door/door_install.h"

namespace qvtest {

// The date goes in the low 16 bits and the time in the high 16: date 0x5ACF and time 0x78D4 give
// 0x78D45ACF.
std::uint32_t ArrivalStamp(std::int64_t time) {
  std::uint16_t date = 0, dos_time = 0;
  support::TimeToDosStamp(time, date, dos_time);
  return date | (static_cast<std::uint32_t>(dos_time) << 16);
}

SettingsTest::SettingsTest() {
  door::ResetMaximusData();
  door::Records() = door::DoorRecords{};
  door::Areas() = door::AreaList{};
  door::MsgBase() = door::MsgBaseContext{};
}

// This body runs before the members are destroyed, so the Squish layer closes while the directory
// and the line still exist.
SettingsTest::~SettingsTest() {
  door::SquishCloseApi();
  door::MsgBase() = door::MsgBaseContext{};
  door::Areas() = door::AreaList{};
  door::SessionAcsCaller() = door::AcsCaller{};
  door::Records() = door::DoorRecords{};
  door::ResetMaximusData();
}

// The caller's data must be set before the area list is built for that caller. A failed ASSERT
// leaves only this function, not the test that called it.
void SettingsTest::Start(records::DoorUser user) {
  ASSERT_TRUE(live_.opened());
  bbs_.Write();
  ASSERT_FALSE(door::LoadMaximusConfig(bbs_.PrmPath()).has_value());
  door::MaximusData& bbs = door::Maximus();
  bbs.caller.user.name = "John Smith";
  bbs.caller.user.privilege = 30;
  bbs.caller.user.lastread_slot = 7;
  bbs.lastread_kind = 1;
  if (user.login_name.empty()) user.login_name = user.alias = "John Smith";
  door::DoorRecords& r = door::Records();
  r.config = records::DoorConfig{};
  const ConfigFields fields = DefaultDoorConfig("C:\\DOOR", bbs_.PrmPath());
  for (std::size_t i = 0; i < 2; ++i) {
    records::ArchiverEntry& a = r.config.archivers[i];
    a.name = fields.archivers[i].name;
    a.description = fields.archivers[i].description;
    a.hotkey = fields.archivers[i].hotkey;
  }
  user.hotkeys = 1;
  r.user = user;
  ASSERT_FALSE(door::BuildSessionAreaList(r.user, false, {}).has_value());
  door::Areas().AssignAreaIds();
  door::SessionState& s = door::Session();
  s.hotkeys = true;
  s.caller_screen_length = 24;
  s.bbs_name = "Quiet Harbour BBS";
}

void SettingsTest::Type(const std::string& keys) {
  // Counted before sending, since the keys may reach the ring at once.
  std::size_t expected = door::Ring().count.load() + keys.size();
  live_.line().Send(keys);
  for (int i = 0; i < 5000 && door::Ring().count.load() < expected; ++i) os2::DosSleep(1);
  ASSERT_EQ(door::Ring().count.load(), expected) << "keys still on the way";
}

std::string SettingsTest::Sent() {
  // The door wrote everything before this marker; once the reader thread
  // has it, it has all that came before.
  static constexpr char kMarker[] = "\x01sent\x01";
  door::PrintText(kMarker);
  // Searching from the last marker's position keeps an earlier marker from ending this wait.
  marker_end_ = live_.line().WaitFor(kMarker, 10000, marker_end_);
  EXPECT_NE(marker_end_, std::string::npos);
  if (marker_end_ == std::string::npos) marker_end_ = 0;
  std::string text = live_.line().Received();
  // sizeof counts the closing null, so 7 - 1 removes the marker's six characters.
  for (std::size_t at; (at = text.find(kMarker)) != std::string::npos;) text.erase(at, sizeof kMarker - 1);
  return text;
}

// An unknown name fails the test but still returns 0, so the test runs on.
std::size_t SettingsTest::AreaIndex(const std::string& name) const {
  const auto& nodes = door::Areas().nodes();
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (nodes[i].name == name) return i;
  }
  ADD_FAILURE() << "no area " << name;
  return 0;
}

}  // namespace qvtest
