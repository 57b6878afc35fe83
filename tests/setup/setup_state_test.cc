// Loading and saving the configuration being edited: a missing file asks
// for the installation, a file of the wrong size is read as far as it goes
// and saved back whole with the BBS type the door requires.
#include "setup/startup/setup_state.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/common/temp_dir.h"
#include "tests/support/records/records_fixtures.h"

namespace {

TEST(SetupStateTest, MissingConfigurationAsksForTheInstallation) {
  qvtest::TempDir dir;
  qvtest::ScopedChdir in(dir.path());
  setup::SetupState state;
  state.config.bbs_name = "left over";
  EXPECT_FALSE(setup::LoadConfig(state));
  EXPECT_EQ(state.config.bbs_name, "");
}

TEST(SetupStateTest, ShortFileWithAnotherBbsTypeSavesBackWholeAndMarked) {
  qvtest::TempDir dir;
  qvtest::ScopedChdir in(dir.path());
  qvtest::ConfigFields fields;
  fields.bbs_type = "Other BBS";
  fields.pokes = {{102, 0x5A}, {8000, 0xA5}};  // reserved and unused bytes travel through
  const std::string image = qvtest::BuildDoorConfig(fields);
  dir.WriteFile("MYBBS.PRM", image.substr(0, 8191));
  setup::SetupState state;
  state.config_name = "MYBBS.PRM";
  ASSERT_TRUE(setup::LoadConfig(state));
  EXPECT_EQ(state.config.bbs_name, "Quiet Harbour BBS");
  ASSERT_TRUE(setup::SaveConfigOnQuit(state));
  fields.bbs_type = "Maximus 3.0";
  std::string expected = qvtest::BuildDoorConfig(fields);
  expected[8191] = 0;  // the byte the short file lacked
  EXPECT_TRUE(dir.ReadFile("MYBBS.PRM") == expected);
}

}  // namespace
