// The door (qvmail2, local logon, automatic download) started with a soft
// descriptor limit far below the usual one downloads a thousand Squish
// areas: each base's files are open only while the base is read.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/overrides/override_file.h"
#include "indexlib/index_library.h"
#include "tests/support/common/temp_dir.h"
#include "tests/support/door/door_process.h"
#include "tests/support/packet/packet_reader.h"
#include "tools/sample-bbs/sample_install.h"

namespace {

constexpr int kAreas = 1000;
// A quarter of the usual soft limit, set by the shell that starts the door.
constexpr int kDescriptorLimit = 256;

// Pads to at least three digits, so 7 with "SQ" gives "SQ007". The buffer has room for a prefix of
// 12 characters with three digits and the NUL; snprintf cuts off anything longer.
std::string Numbered(const char* prefix, int i) {
  char text[16];
  std::snprintf(text, sizeof text, "%s%03d", prefix, i);
  return text;
}

// A file that cannot be opened gives an empty string, so this can be used in a failure message
// even when no log was written.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Forces every area on the caller through its override: a caller's own
// selections hold fewer areas than this.
void ForceAreas(const std::string& dir, const std::vector<qvtest::MessageAreaFields>& areas) {
  ASSERT_EQ(indexlib::InitIndexLibrary(0, 0), 1);
  {
    // The inner block destroys the override file before ExitIndexLibrary runs below.
    overrides::OverrideFile file;
    ASSERT_TRUE(file.OpenForEditing(dir));
    for (const qvtest::MessageAreaFields& area : areas) {
      records::AreaOverride record =
          overrides::BlankOverride({area.name, area.tag, area.description, "", ""}, "The many areas");
      // The flag is added to those the blank record already carries.
      record.flags |= records::kOverrideForced;
      ASSERT_GE(file.Append(record), 0) << area.tag;
    }
  }
  EXPECT_EQ(indexlib::ExitIndexLibrary(), 1);
}

TEST(ManySquishAreas, ADoorWithAQuarterOfTheUsualDescriptorsDownloadsAThousandAreas) {
  qvtest::TempDir dir;
  const std::string root = dir.path();
  // Set before the sample is built and kept until the test ends, so it also covers the run of the
  // door.
  qvtest::ScopedEnv drive(qvtool::kSampleDriveVariable, root.c_str());
  qvtool::SampleInstall sample(root);
  std::vector<qvtest::MessageAreaFields> added;
  for (int i = 0; i < kAreas; ++i) {
    added.push_back({.name = Numbered("MANY", i),
                     .path = sample.bbs.Dos("MSG\\MANY\\" + Numbered("SQ", i)),
                     .tag = Numbered("MANY", i),
                     .description = "Area " + std::to_string(i),
                     .attributes = 0x0002 | 0x0010,
                     .base_type = qvtest::kFixtureBaseSquish});
    // The mail names its area by index. The size is read before the area is appended below, so it
    // is the index the area is about to get; swapping the two steps would put each note one area
    // too far.
    sample.mail.push_back({sample.bbs.message_areas.size(),
                           {{"Wes Tinker", "All", "Note " + Numbered("", i), "Text of area " + std::to_string(i) + "\r"}},
                           0});
    sample.bbs.message_areas.push_back(added.back());
  }
  sample.Write();
  ForceAreas(root, added);

  // The shell takes the argument after the script as $0 and the rest as $@, so it runs the door
  // with -K -D. Because of exec the door replaces the shell, keeping the lowered limit and handing
  // its own exit status to Wait.
  qvtest::DoorProcess door = qvtest::DoorProcess::Spawn(
      "/bin/sh", root,
      {"-c", "ulimit -n " + std::to_string(kDescriptorLimit) + " && exec \"$0\" \"$@\"", QVMAIL2_PATH, "-K", "-D"});
  ASSERT_TRUE(door.started());
  ASSERT_EQ(door.Wait(120000), 0) << door.Output() << ReadFile(std::filesystem::path(root) / "QVMAX1.LOG");

  std::vector<std::filesystem::path> archives;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(root) / "DOWN1"))
    archives.push_back(entry.path());
  // The archive is found by being the only entry in the directory, not by its name, and this check
  // has to pass before archives[0] is used.
  ASSERT_EQ(archives.size(), 1u) << ReadFile(std::filesystem::path(root) / "QVMAX1.LOG");
  const std::string unpacked = root + "/UNPACKED";
  std::filesystem::create_directories(unpacked);
  // With -o, unzip overwrites without asking, so it cannot stop at a prompt.
  const std::string unzip = "unzip -qq -o '" + archives[0].string() + "' -d '" + unpacked + "'";
  ASSERT_EQ(std::system(unzip.c_str()), 0);
  const qvtest::ReadPacket packet = qvtest::ReadPacketFiles(unpacked, sample.config.packet_id);
  ASSERT_TRUE(packet.ok) << packet.error;
  // A set counts each subject once, so a note packed twice cannot make up for a missing one. The
  // prefix test keeps out messages whose subject does not start with "Note ".
  std::set<std::string> notes;
  for (const qvtest::ReadFti& header : packet.fti)
    if (header.subject.rfind("Note ", 0) == 0) notes.insert(header.subject);
  EXPECT_EQ(notes.size(), static_cast<std::size_t>(kAreas)) << "a message of every area";
  // Each count in a set is 0 or 1, so a sum of 2 means that both the first and the last area
  // arrived.
  EXPECT_EQ(notes.count("Note 000") + notes.count("Note 999"), 2u);
}

}  // namespace
