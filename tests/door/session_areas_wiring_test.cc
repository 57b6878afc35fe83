// The caller's area list and access strings as the door's start-up sets
// them up against a sample BBS: in the test process for the list itself,
// and as a child door for what the caller sees and what is stored.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/overrides/override_file.h"
#include "common/records/area_override.h"
#include "common/records/door_config.h"
#include "common/support/crc32.h"
#include "door/bbs/access_control.h"
#include "door/bbs/area_list.h"
#include "door/bbs/maximus_data.h"
#include "door/log/door_log.h"
#include "door/session/area_startup.h"
#include "door/session/command_line.h"
#include "door/session/door_records.h"
#include "door/session/session_files.h"
#include "door/state/session_state.h"
#include "indexlib/index_library.h"
#include "tests/support/common/temp_dir.h"
#include "tests/support/door/door_install.h"
#include "tests/support/door/door_line.h"
#include "tests/support/door/door_process.h"
#include "tests/support/door/live_comm.h"

namespace door {
namespace {

using qvtest::DoorInstall;

// Writes the overrides as the setup program's editor does, into `dir`.
void WriteOverrides(const std::string& dir, const std::vector<records::AreaOverride>& list) {
  // The index library must be running while the override file is open, so it is started first and
  // shut down last, and both calls are checked. An ASSERT in this helper only leaves the helper:
  // the calling test goes on, and a failed write shows up there as missing overrides.
  std::filesystem::create_directories(dir);
  ASSERT_EQ(indexlib::InitIndexLibrary(5, 512), 1);
  {
    // The inner block ends the editor's life before ExitIndexLibrary runs, so no override file
    // object outlives the library it works through.
    overrides::OverrideFile editor;
    ASSERT_TRUE(editor.OpenForEditing(dir));
    for (const records::AreaOverride& o : list) ASSERT_GE(editor.Append(o), 0);
  }
  ASSERT_EQ(indexlib::ExitIndexLibrary(), 1);
}

// The `number` given here becomes the area's displayed name in the list, while `tag` is what ties
// the override to an area. Override("FIDOTECH", "TECH", ...) therefore turns up as "TECH" in
// Names(), although the area still loads with tag FIDOTECH.
records::AreaOverride Override(const std::string& tag, const std::string& number, const std::string& description,
                               std::uint16_t flags) {
  records::AreaOverride o = overrides::BlankOverride(
      {.name = number, .tag = tag, .description = description, .origin = "", .read_acs = ""}, "");
  o.flags = flags;
  return o;
}

// The user record that makes the sample's caller known. A test that puts it in install_.users gets
// Startup().new_caller false; a test that leaves the users alone gets a new caller. The login name
// is also what the access string NAME=JOHN_SMITH is matched with, its space written as an
// underscore.
qvtest::DoorUserFields ReturningCaller() {
  qvtest::DoorUserFields user;
  user.login_name = "John Smith";
  user.alias = "JS";
  return user;
}

// Runs the start-up steps inside the test process, so they work on the same global records, area
// list and caller as every other test here. The constructor and destructor both clear that state.
// A test fills in install_ first, then calls StartSession() and after it BuildList().
class AreaStartupTest : public ::testing::Test {
 protected:
  AreaStartupTest() : install_(dir_.path()) {
    qvtest::ResetDoorProcessState();
    ResetMaximusData();
    ResetLogForTests();
    Records() = DoorRecords{};
    Areas() = AreaList{};
    SessionAcsCaller() = AcsCaller{};
  }
  // The override files are closed before the list and the caller are emptied, and the access
  // evaluator is taken out so that a later test starts without one. The members go after this body
  // in reverse order: chdir_ first, dir_ last, so the directory change has ended before the
  // temporary directory goes.
  ~AreaStartupTest() override {
    CloseOverrideFiles();
    Areas() = AreaList{};
    SessionAcsCaller() = AcsCaller{};
    SetAccessEvaluator(nullptr);
    ResetMaximusData();
    ResetLogForTests();
  }

  // The door's start-up steps up to the session settings, in its order.
  bool StartSession() {
    // Puts the installation on disk from the current fields of install_. Changes to its users,
    // config or areas must be made before this call, and files removed earlier come back with it.
    install_.Write();
    // Releases the earlier guard before a new one exists. With the assignment alone, the new guard
    // would be built first and the old one destroyed after it, which would undo the new working
    // directory on a second call within one test.
    chdir_.reset();
    chdir_ = std::make_unique<qvtest::ScopedChdir>(install_.door_dir());
    ParseCommandLine({"-P7"});  // a handle, never opened here
    // An empty StartupResult means success, so each later step runs only while nothing has failed.
    // The order matters: LoadMaximusConfig takes its path from the record that LoadDoorConfig
    // fills.
    StartupResult failure = LoadDoorConfig();
    if (!failure) failure = LoadMaximusConfig(Records().config.max_prm_path);
    if (!failure) failure = LoadBbsUser();
    if (!failure) {
      ExpandNodeTokens();
      FindDoorUser();
      InstallSessionAccess();
      failure = SetupSession();
    }
    if (failure) {
      std::string texts;
      for (const LocalText& t : failure->texts) texts += t.text;
      // A failed step is reported with the texts the door would give its user, and false is
      // returned. ADD_FAILURE does not stop the test, which is why callers wrap this method in
      // ASSERT_TRUE.
      ADD_FAILURE() << "start-up failed: " << texts;
    }
    return !failure;
  }

  // The rest of the start-up: overrides, the list and its ids.
  StartupResult BuildList() {
    // Overrides are opened before the list is built so that they can shape it. The outcome is not
    // checked here, because a door directory without override files still has to give a list. Ids
    // are assigned last, and only to a list that was built.
    OpenOverrideFiles();
    StartupResult result = BuildAreaList();
    if (!result) AssignAreaIds();
    return result;
  }

  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const AreaNode& n : Areas().nodes()) names.push_back(n.name);
    return names;
  }
  std::vector<bool> Selected() const {
    std::vector<bool> selected;
    for (const AreaNode& n : Areas().nodes()) selected.push_back(n.selected);
    return selected;
  }

  // dir_ must stay declared before install_, since the constructor passes dir_.path() to it and
  // members are built in order of declaration.
  qvtest::TempDir dir_;
  DoorInstall install_;
  std::unique_ptr<qvtest::ScopedChdir> chdir_;
};

TEST_F(AreaStartupTest, StoredSelectionsAndOverridesShapeTheCallersList) {
  qvtest::DoorUserFields user = ReturningCaller();
  // Selections are stored by the CRC of the area tag, not by name or position. LOCAL is chosen
  // with all messages (flags 0), INNER with personal messages only.
  user.selections = {{0, support::Crc32String("LOCAL")}, {records::kSelectionPersonal, support::Crc32String("INNER")}};
  install_.users = {user};
  // The sample's FIDOTECH tag is lower case; overrides are keyed by the
  // upper-cased tag.
  WriteOverrides(install_.door_dir(),
                 {Override("FIDOTECH", "TECH", "Renamed technical echo", 0),
                  Override("NETMAIL", "NETMAIL", "Private netmail", records::kOverrideLeftOut)});
  ASSERT_TRUE(StartSession());
  ASSERT_FALSE(Startup().new_caller);
  ASSERT_FALSE(BuildList().has_value());
  EXPECT_TRUE(OverridesOpen());

  EXPECT_EQ(Names(), (std::vector<std::string>{"TECH", "LOCAL", "INNER"})) << "NETMAIL is left out";
  // TECH has no stored selection and stays off; LOCAL and INNER come from the two stored entries.
  // With NETMAIL gone the positions move up, so INNER is node 2 here and not 3.
  EXPECT_EQ(Selected(), (std::vector<bool>{false, true, true}));
  EXPECT_EQ(Areas().nodes()[2].flags, kNodePersonal);
  EXPECT_EQ(Areas().nodes()[2].level, 100) << "INNER's access file";
  // Neither override carries kOverrideDefaultArea, so the start-up must not report a default area.
  EXPECT_FALSE(Startup().default_area_exists);

  // LoadCurrentArea works on the list's current position, so that is set first. Position 0 is
  // TECH, whose record must come back with its own tag and the override's description.
  Areas().SetCurrent(0);
  ASSERT_TRUE(LoadCurrentArea());
  EXPECT_EQ(CurrentArea().tag, "FIDOTECH");
  EXPECT_EQ(CurrentArea().description, "Renamed technical echo") << "the loaded area keeps its override";
}

// One name that is too long switches the whole list to numbers, including the areas whose names
// would have fitted. The longest name is then one character, down from ten.
TEST_F(AreaStartupTest, WithoutOverrideFilesTheBbsAreasStandAndLongNamesAreNumbered) {
  install_.users = {ReturningCaller()};
  install_.bbs.message_areas[2].name = "LOCALCHATS";  // ten characters
  ASSERT_TRUE(StartSession());
  ASSERT_FALSE(BuildList().has_value());
  EXPECT_FALSE(OverridesOpen());
  EXPECT_EQ(Names(), (std::vector<std::string>{"1", "2", "3", "4"})) << "the ids were assigned";
  EXPECT_EQ(Areas().longest_name_length(), 1u);
}

TEST_F(AreaStartupTest, ANewCallerHasTheDefaultAreasSelected) {
  WriteOverrides(install_.door_dir(), {Override("LOCAL", "LOCAL", "Local chatter", records::kOverrideDefaultArea)});
  // No user was put in install_.users, so the caller is new and the selections come from the
  // default flag alone. LOCAL is the third of the sample's four areas, hence the single true at
  // position 2.
  ASSERT_TRUE(StartSession());
  ASSERT_TRUE(Startup().new_caller);
  ASSERT_FALSE(BuildList().has_value());
  EXPECT_TRUE(Startup().default_area_exists);
  EXPECT_EQ(Selected(), (std::vector<bool>{false, false, true, false}));
  EXPECT_EQ(Areas().nodes()[2].flags, kNodeDefault);
}

TEST_F(AreaStartupTest, AnAreaIndexGoneBeforeTheListIsBuiltEndsTheStartup) {
  install_.users = {ReturningCaller()};
  // Has to come before the index is removed: StartSession writes the installation again and would
  // bring the file back.
  ASSERT_TRUE(StartSession());
  // The loader still holds its own handle; the list opens the index anew.
  std::filesystem::remove(install_.bbs.Linux("MAX/MAREA.IDX"));
  const StartupResult result = BuildList();
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->exit_code, 1);
  EXPECT_EQ(result->log_text, "Unable to open '" + install_.bbs.MessageAreaBase() + ".IDX'; aborting.");
  // A failed build must leave no half-filled list behind.
  EXPECT_TRUE(Areas().nodes().empty());
}

struct ControlLineCase {
  const char* acs;
  bool allowed;
};

TEST_F(AreaStartupTest, TheControlLineAccessStringIsTestedWithTheCallersClassAndKeys) {
  // The caller is at level 30, class "Normal" (alias "NORM"), with keys 1
  // and A.
  const ControlLineCase cases[] = {
      {">=Normal/1A", true}, {"NORM", true},       {"Normal/!A", false},
      {"Sysop", false},      {"NAME=JOHN_SMITH", true}, {"NoSuchClass", false},
  };
  for (const ControlLineCase& c : cases) {
    SCOPED_TRACE(c.acs);
    // The fixture's constructor runs once for the whole table, so each round clears the loaded
    // configuration itself. StartSession then writes and reads the installation again with the new
    // access string.
    ResetMaximusData();
    Records() = DoorRecords{};
    install_.users = {ReturningCaller()};
    install_.config.acs[records::kAcsControlLines] = c.acs;
    ASSERT_TRUE(StartSession());
    // The string's result is seen through the session flag it controls. "Normal/!A" fails because
    // the caller does hold key A, while "NORM" passes through the class alias. A class that does
    // not exist refuses the caller.
    EXPECT_EQ(Session().extended_info_allowed, c.allowed);
  }
}

// Runs the real door as a child process and talks to it over a line whose descriptor is handed
// over with -P. The door's state lives in the child, so no globals are reset here; results are
// read from the line, the exit code and the stored files.
class AreaSessionTest : public ::testing::Test {
 protected:
  AreaSessionTest() : install_(dir_.path()) {}

  qvtest::TempDir dir_;
  DoorInstall install_;
  qvtest::DoorLine line_;
};

TEST_F(AreaSessionTest, ANewCallerSeesTheDefaultAreasAndKeepsThemSelected) {
  install_.Write();
  WriteOverrides(install_.door_dir(),
                 {Override("LOCAL", "LOCAL", "The harbour's own chatter", records::kOverrideDefaultArea),
                  Override("INNER", "INNER", "Members only", records::kOverrideDefaultArea)});
  qvtest::DoorProcess door = qvtest::DoorProcess::Spawn(QVMAIL2_PATH, install_.door_dir(),
                                                        {"-P" + std::to_string(line_.door_fd())});
  // `at` carries the position of each match into the next wait, so the heading, the first area and
  // the second must arrive in this order. A match further up in the output does not count.
  std::size_t at = line_.WaitFor("Default Message Areas:\r\n");
  ASSERT_NE(at, std::string::npos) << line_.Received() << door.Output();
  at = line_.WaitFor("The harbour's own chatter\r\n", 10000, at);
  ASSERT_NE(at, std::string::npos) << line_.Received();
  at = line_.WaitFor("Members only\r\n", 10000, at);
  ASSERT_NE(at, std::string::npos) << line_.Received();
  EXPECT_EQ(line_.Received().find("Please choose your message areas"), std::string::npos);
  ASSERT_NE(line_.WaitFor("Press ENTER to continue...", 10000, at), std::string::npos);
  // Enter answers the "Press ENTER" pause, and the wait for "Select: " makes sure the main prompt
  // is there before q is sent.
  ASSERT_NE(line_.SendUntil("\r", "Select: "), std::string::npos) << line_.Received();
  ASSERT_NE(line_.SendUntil("q", "Now Returning to "), std::string::npos);
  EXPECT_EQ(door.Wait(), 0) << door.Output();
  EXPECT_NE(line_.Received().find("    LOCAL   "), std::string::npos) << line_.Received();

  // The user file is read only after Wait() has returned, when the child has ended and finished
  // its writing.
  const auto users = install_.Users();
  ASSERT_EQ(users.size(), 1u);
  ASSERT_EQ(users[0].selections.size(), 2u) << "up to the end mark";
  EXPECT_EQ(users[0].selections[0].tag_crc, support::Crc32String("LOCAL"));
  // A default area is stored as an ordinary selection: flags 0, with nothing to show that the
  // system chose it.
  EXPECT_EQ(users[0].selections[0].flags, 0);
  EXPECT_EQ(users[0].selections[1].tag_crc, support::Crc32String("INNER"));
}

// The counterpart of the test above: with no override marked as default, the caller is asked to
// choose and the default heading must not appear at all.
TEST_F(AreaSessionTest, ANewCallerWithoutDefaultAreasIsAskedToChoose) {
  install_.Write();
  qvtest::DoorProcess door = qvtest::DoorProcess::Spawn(QVMAIL2_PATH, install_.door_dir(),
                                                        {"-P" + std::to_string(line_.door_fd())});
  ASSERT_NE(line_.WaitFor("Please choose your message areas to download now."), std::string::npos)
      << line_.Received() << door.Output();
  ASSERT_NE(line_.SendUntil("\r", "Select: "), std::string::npos) << line_.Received();
  ASSERT_NE(line_.SendUntil("q", "Now Returning to "), std::string::npos);
  EXPECT_EQ(door.Wait(), 0) << door.Output();
  EXPECT_EQ(line_.Received().find("Default Message Areas:"), std::string::npos);
}

TEST_F(AreaSessionTest, AMissingAreaIndexEndsTheDoorWithCodeOne) {
  install_.Write();
  // Removed after Write() and before the child starts, so the door meets an installation that is
  // complete but for this index.
  std::filesystem::remove(install_.bbs.Linux("MAX/MAREA.IDX"));
  qvtest::DoorProcess door =
      qvtest::DoorProcess::SpawnWithManualClock(install_.door_dir(), {"-P" + std::to_string(line_.door_fd())});
  // The message goes to the local screen only: no log is open this early.
  EXPECT_EQ(door.Wait(), 1) << door.Output();
  EXPECT_EQ(install_.LogText(1), "");
  EXPECT_EQ(line_.Received(), "") << "the line is not open yet";
}

}  // namespace
}  // namespace door
