/*
 * Builds a caller's area list from a sample Maximus setup in a temporary directory and checks the
 * areas that result, their ids, flags and levels. Area list, access caller and session are
 * process-wide, so the fixture puts them back around each test. The test loads the configuration
 * first, then the user, and only then builds the list, which is judged against those records.
 */
#include "door/bbs/session_areas.h"

#include <gtest/gtest.h>

#include "common/support/crc32.h"
#include "door/bbs/access_control.h"
#include "door/bbs/area_ids.h"
#include "door/bbs/area_list.h"
#include "door/bbs/maximus_data.h"
#include "door/state/session_state.h"
#include "tests/support/common/temp_dir.h"
#include "tests/support/maximus/sample_bbs.h"

namespace door {
namespace {

class SessionAreasTest : public ::testing::Test {
 protected:
  SessionAreasTest() : bbs_(dir_.path()) {
    InitSessionState(25);
    InitGlobals();
    ResetMaximusData();
    Startup().local_logon = true;
    Startup().handle_given = true;
  }
  ~SessionAreasTest() override {
    Areas() = AreaList{};
    SessionAcsCaller() = AcsCaller{};
    ResetMaximusData();
  }

  qvtest::TempDir dir_;
  qvtest::SampleBbs bbs_;
};

TEST_F(SessionAreasTest, ListAndAccessTestsUseTheCallersLoadedRecords) {
  // Changed before Write, because LoadMaximusConfig then reads the setup from the files on disk.
  bbs_.message_areas[1].acs = "NAME=JOHN_SMITH&>=Normal/1A";
  bbs_.Write();
  ASSERT_FALSE(LoadMaximusConfig(bbs_.PrmPath()).has_value());
  ASSERT_FALSE(LoadBbsUser().has_value());
  records::DoorUser user = records::BlankDoorUser();
  user.login_name = "John Smith";
  user.alias = "JS";
  // The selection names its area by the CRC-32 of the tag, not by the tag itself.
  user.selections = {{records::kSelectionPersonal, support::Crc32String("LOCAL")}};

  ASSERT_FALSE(BuildSessionAreaList(user, false, {}).has_value());
  Areas().AssignAreaIds();
  ASSERT_EQ(Areas().nodes().size(), 4u);
  EXPECT_EQ(Areas().nodes()[1].name, "FIDOTECH") << "its ACS passed on the caller's name, class and keys";
  EXPECT_EQ(PacketAreaId(Areas().nodes()[1]), "FIDOT");
  EXPECT_EQ(Areas().nodes()[2].flags, kNodePersonal);
  EXPECT_EQ(Areas().nodes()[3].level, 100) << "INNER's access file";
  EXPECT_TRUE(EvalSessionAcs("ALIAS=JS", 30));
  EXPECT_FALSE(EvalSessionAcs("NAME=ADA_SYSOP", 30));

  // The index must be set first: LoadCurrentArea takes no argument and loads the node chosen here.
  Areas().SetCurrent(3);
  ASSERT_TRUE(LoadCurrentArea());
  EXPECT_EQ(CurrentArea().tag, "INNER");
  EXPECT_EQ(CurrentArea().description, "Members only");
}

}  // namespace
}  // namespace door
