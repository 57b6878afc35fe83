// The sample system read back through the readers the door itself uses,
// and the door started on it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/maximus/area_files.h"
#include "common/maximus/area_index.h"
#include "common/maximus/max_prm.h"
#include "common/records/door_config.h"
#include "door/msgbase/area_descriptor.h"
#include "door/msgbase/message_base.h"
#include "platform/fs/dos_fs.h"
#include "tests/support/common/temp_dir.h"
#include "tests/support/maximus/maximus_fixtures.h"
#include "tests/support/term/tmux_session.h"
#include "tools/packet-list/packet_listing.h"
#include "tools/sample-bbs/sample_install.h"

namespace {

// Members are built in the order of their declaration, and both drive_ and sample_ need the path
// of dir_, so dir_ must stay first. The drive variable is set before Write runs, and the members
// are torn down in reverse, with the directory last.
class SampleBbsTest : public ::testing::Test {
 protected:
  SampleBbsTest() : drive_(qvtool::kSampleDriveVariable, dir_.path().c_str()), sample_(dir_.path()) {
    sample_.Write();
  }

  qvtest::TempDir dir_;
  qvtest::ScopedEnv drive_;
  qvtool::SampleInstall sample_;
};

TEST_F(SampleBbsTest, ConfigurationsLoadAndNameTheArchiver) {
  maximus::MaxPrm prm;
  ASSERT_EQ(maximus::LoadMaxPrm(sample_.bbs.PrmPath(), prm), maximus::PrmStatus::kOk);
  EXPECT_EQ(prm.system_name, "Quiet Harbour BBS");
  EXPECT_EQ(prm.message_area_base, "C:\\MAX\\MAREA");

  records::DoorConfig config;
  // The DOS paths with drive C: are found below dir_, because drive_ has set the sample's drive
  // variable to that directory.
  ASSERT_EQ(records::LoadDoorConfigFile("C:\\QVMAIL.PRM", config), records::ConfigLoad::kOk);
  EXPECT_EQ(config.max_prm_path, sample_.bbs.PrmPath());
  const records::ArchiverEntry& zip = config.archivers[records::DefaultArchiverIndex(config)];
  EXPECT_EQ(zip.compress_command, "zip -j -q @F @I");
  EXPECT_EQ(zip.decompress_command, "unzip -o -j -qq @F -d @I");
  EXPECT_TRUE(dosfs::Exists("C:\\QVMAIL2.OVR"));
  EXPECT_TRUE(dosfs::Exists("C:\\QVMAIL.USR"));
  // The caller's files are the ones the build made, so every help key of
  // the door has its file.
  for (const char* name : qvtool::kSampleDoorFiles) {
    const std::string copied = qvtest::ReadFixtureFile(dir_ / name);
    // Checked apart from the comparison, since two empty reads would compare equal and hide a file
    // that is empty on both sides.
    EXPECT_FALSE(copied.empty()) << name;
    EXPECT_EQ(copied, qvtest::ReadFixtureFile(qvtool::BuiltDoorFilesDirectory() + "/" + name)) << name;
  }
}

// Every message area through the area list's files, then its messages and
// the caller's lastread through the message-base layer of its kind.
TEST_F(SampleBbsTest, AreasOfBothKindsHoldNewAndPersonalMail) {
  dosfs::File index = dosfs::File::Open(sample_.bbs.MessageAreaBase() + ".IDX", dosfs::kRead);
  dosfs::File data = dosfs::File::Open(sample_.bbs.MessageAreaBase() + ".DAT", dosfs::kRead);
  ASSERT_TRUE(index.IsOpen() && data.IsOpen());
  std::vector<maximus::MaxAreaRecord> areas;
  maximus::AreaIndexEntry entry;
  // Each index entry gives the offset of its area's record in the data file. The records are
  // gathered in index order, and that order is what mail.area counts in below.
  while (maximus::ReadNextAreaIndexEntry(index, entry)) {
    maximus::MaxAreaRecord record;
    ASSERT_TRUE(maximus::ReadMaxAreaRecord(data, entry.data_offset, record));
    areas.push_back(record);
  }
  // This has to stop the test on a mismatch, because the loop below uses mail.area as an index
  // into areas without a check of its own.
  ASSERT_EQ(areas.size(), sample_.bbs.message_areas.size());

  // Base type 1 sets the first flag and another type the second. Both must be set at the end, so a
  // sample with mail in areas of one kind alone would fail.
  bool msg_kind = false, squish_kind = false;
  for (const qvtool::SampleAreaMail& mail : sample_.mail) {
    SCOPED_TRACE(areas[mail.area].name);
    const maximus::MaxAreaRecord& a = areas[mail.area];
    (a.base_type == 1 ? msg_kind : squish_kind) = true;
    door::AreaDescriptor area;
    door::FillAreaDescriptor({a.path, a.tag, a.base_type, a.attributes, a.address}, door::kLastreadCaller, "",
                             area);
    ASSERT_TRUE(door::BaseOpenArea(area, door::kOpenForRead));
    std::int32_t highest = 0;
    EXPECT_EQ(door::BaseCountMessages(area, highest), static_cast<std::int32_t>(mail.messages.size()));
    std::int64_t offset = 0;
    const std::int32_t lastread = door::BaseReadLastread(area, sample_.CallerSlot(), offset);
    EXPECT_EQ(lastread, static_cast<std::int32_t>(mail.caller_lastread));
    // With a lastread equal to the highest number, the caller would have nothing new to download
    // in this area.
    EXPECT_LT(lastread, highest) << "new mail past the lastread";
    int personal = 0;
    // Message numbers start at 1 and the sample's list at 0, so message n is compared with entry n
    // - 1. This relies on the sample numbering its messages without gaps.
    for (std::int32_t n = 1; n <= highest; ++n) {
      door::FtiRecord fti;
      bool is_personal = false;
      std::string text;
      ASSERT_TRUE(door::BaseReadMessage(n, area, fti, is_personal, text)) << n;
      EXPECT_EQ(fti.subject, mail.messages[static_cast<std::size_t>(n - 1)].subject);
      if (fti.to == "John Smith") ++personal;
    }
    EXPECT_GT(personal, 0) << "mail to the caller";
    door::BaseCloseArea(area);
  }
  EXPECT_TRUE(msg_kind && squish_kind);
}

// The door with a local logon in the sample's directory, on a real
// terminal; the caller's record makes it a returning caller.
class SampleDoorTest : public SampleBbsTest {
 protected:
  // The shell prints the door's exit code once the door is gone, which is what the tests wait for,
  // and the sleep keeps the terminal open long enough to read it. The drive variable is written
  // into the command because a tmux server that is already running may not pass on this process's
  // environment.
  std::string DoorCommand(const std::string& args) const {
    return "cd '" + dir_.path() + "' && " + qvtool::kSampleDriveVariable + "='" + dir_.path() + "' " +
           QVMAIL2_PATH + " " + args + "; echo \"door ended: $?\"; sleep 30";
  }
  std::string Log() const { return qvtest::ReadFixtureFile(dir_ / "QVMAX1.LOG"); }
};

TEST_F(SampleDoorTest, LocalLogonReachesTheMainMenu) {
  // GTEST_SKIP returns from the test body, so nothing below runs without tmux.
  if (!qvtest::TmuxAvailable()) GTEST_SKIP() << "no tmux";
  qvtest::TmuxSession tmux(DoorCommand("-K"), 80, 25);
  ASSERT_TRUE(tmux.ok());
  // The intro file waits for Enter once shown to its end.
  ASSERT_TRUE(tmux.WaitFor("Offline mail for the callers of this BBS")) << tmux.Capture();
  ASSERT_TRUE(tmux.WaitFor("Press ENTER to continue...")) << tmux.Capture();
  ASSERT_TRUE(tmux.SendKeys({"Enter"}));
  ASSERT_TRUE(tmux.WaitFor("Select:")) << tmux.Capture();
  // Taken once the prompt is there, so that the checks below look at one and the same finished
  // screen.
  const std::string screen = tmux.Capture();
  EXPECT_NE(screen.find("Main Menu"), std::string::npos) << screen;
  EXPECT_NE(screen.find("John Smith"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("These are the SysOp selected default settings"), std::string::npos)
      << "no new-caller greeting";
  // Alt-H in tmux's key names. It ends the door from the menu with exit code 0, and the log then
  // shows the caller logging out.
  ASSERT_TRUE(tmux.SendKeys({"M-h"}));
  EXPECT_TRUE(tmux.WaitFor("door ended: 0")) << tmux.Capture();
  EXPECT_NE(Log().find("John Smith logging out."), std::string::npos) << Log();
}

// The bundling prompt's "?" and "D" show the caller's command lists, page
// by page, and the prompt comes back after each.
TEST_F(SampleDoorTest, BundlingPromptShowsTheCommandHelp) {
  if (!qvtest::TmuxAvailable()) GTEST_SKIP() << "no tmux";
  qvtest::TmuxSession tmux(DoorCommand("-K"), 80, 25);
  ASSERT_TRUE(tmux.ok());
  ASSERT_TRUE(tmux.WaitFor("Press ENTER to continue...")) << tmux.Capture();
  ASSERT_TRUE(tmux.SendKeys({"Enter"}));
  ASSERT_TRUE(tmux.WaitFor("Select:")) << tmux.Capture();
  ASSERT_TRUE(tmux.SendKeys({"d"}));
  ASSERT_TRUE(tmux.WaitFor("to gather ALL NEW mail.", 30000)) << tmux.Capture();

  // The main menu took its "d" without Enter, but this prompt reads a whole line, so its commands
  // are followed by Enter.
  ASSERT_TRUE(tmux.SendText("?"));
  ASSERT_TRUE(tmux.SendKeys({"Enter"}));
  ASSERT_TRUE(tmux.WaitFor("Bundling Commands: Quick List")) << tmux.Capture();
  ASSERT_TRUE(tmux.WaitFor("Press ENTER to continue...")) << tmux.Capture();
  ASSERT_TRUE(tmux.SendKeys({"Enter"}));
  // The line with the total belongs to the prompt, so seeing it means that the help has ended and
  // the next command can be typed.
  ASSERT_TRUE(tmux.WaitFor("New total of 7 messages.")) << tmux.Capture();

  ASSERT_TRUE(tmux.SendText("D"));
  ASSERT_TRUE(tmux.SendKeys({"Enter"}));
  ASSERT_TRUE(tmux.WaitFor("The Bundling Commands")) << tmux.Capture();
  ASSERT_TRUE(tmux.WaitFor("More [Y,n]?")) << tmux.Capture();
  // The heading of a later page must not be on the screen while the first page still waits for its
  // answer.
  EXPECT_EQ(tmux.Capture().find("Choosing the messages of an area"), std::string::npos) << "one page at a time";
  // Enter takes the default, the capital Y, and brings the next page. The "n" further down ends
  // the list early and leads back to the prompt.
  ASSERT_TRUE(tmux.SendKeys({"Enter"}));
  ASSERT_TRUE(tmux.WaitFor("Choosing the messages of an area")) << tmux.Capture();
  ASSERT_TRUE(tmux.WaitFor("More [Y,n]?")) << tmux.Capture();
  ASSERT_TRUE(tmux.SendKeys({"n"}));
  ASSERT_TRUE(tmux.WaitFor("New total of 7 messages.")) << tmux.Capture();

  ASSERT_TRUE(tmux.SendKeys({"M-h"}));
  EXPECT_TRUE(tmux.WaitFor("door ended: 0")) << tmux.Capture();
  // A help file that the door could not open would leave this text in the log, even if the screens
  // had looked right.
  EXPECT_EQ(Log().find("File Not Found"), std::string::npos) << Log();
}

// The automatic download runs to its end on its own and, for a local
// caller, leaves the packet archive in the download directory.
TEST_F(SampleDoorTest, AutomaticDownloadEndsByItself) {
  if (!qvtest::TmuxAvailable()) GTEST_SKIP() << "no tmux";
  // With -D the door starts the download by itself. No key is sent in this test, so a prompt that
  // waited for the caller would keep the exit line from showing up.
  qvtest::TmuxSession tmux(DoorCommand("-K -D"), 80, 25);
  ASSERT_TRUE(tmux.ok());
  ASSERT_TRUE(tmux.WaitFor("door ended: 0")) << tmux.Capture();
  EXPECT_NE(Log().find("AutoDownload Mode!"), std::string::npos) << Log();
  std::vector<std::string> archives;
  for (const auto& entry : std::filesystem::directory_iterator(dir_ / "DOWN1")) {
    archives.push_back(entry.path().filename().string());
  }
  // Asserted rather than expected, because the next line reads the first entry.
  ASSERT_EQ(archives.size(), 1u) << Log();
  // Searching backwards from position 0 can match at the very start alone, so this tests the
  // prefix. The extension is left open.
  EXPECT_EQ(archives[0].rfind("HARBOUR.", 0), 0u) << archives[0];
}

}  // namespace
