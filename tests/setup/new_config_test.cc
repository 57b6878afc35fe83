// A new configuration: every byte of the record an installation writes for
// each edition, the import from the sample BBS's MAX.PRM with its cuts and
// refusals, the packet id rule and the mapping of the current directory.
#include "setup/install/new_config.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/fs/dos_fs.h"
#include "tests/support/common/scoped_path_style.h"
#include "tests/support/common/temp_dir.h"
#include "tests/support/maximus/sample_bbs.h"
#include "tests/support/records/records_fixtures.h"

namespace {

using setup::DosDirectory;
using setup::SetupState;

// Offsets where two configuration images differ, for a readable failure.
std::string DifferingOffsets(const std::string& actual, const std::string& expected) {
  std::string out;
  int shown = 0;
  for (std::size_t i = 0; i < expected.size() && shown < 24; ++i) {
    if (i >= actual.size() || actual[i] != expected[i]) {
      out += std::to_string(i) + " ";
      ++shown;
    }
  }
  return out;
}

// The sample BBS on drive C: and the setup program running in C:\QV.
class NewConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bbs.Write();
    std::filesystem::create_directories(dir / "QV");
    // An installation of the programs and shared files beside the BBS.
    const std::string module = dir.WriteFile("INST/bin/qvproto", "#!/bin/sh\nexit 0\n");
    std::filesystem::permissions(module, std::filesystem::perms::owner_all);
    dir.WriteFile("INST/share/qvmail/QVSETUP.HLP", "setup help");
    dir.WriteFile("INST/share/qvmail/door/QVMAIN.HLP", "main help");
    dir.WriteFile("INST/share/qvmail/door/QVINTRO.TXT", "intro");
    sources = {dir / "INST/bin", dir / "INST/share/qvmail"};
  }

  // Runs the steps of an installation up to the write and returns the file.
  std::string Install(const setup::SetupEdition& edition) {
    qvtest::ScopedChdir in_qv(dir / "QV");
    DosDirectory here;
    EXPECT_TRUE(setup::CurrentDosDirectory(here));
    EXPECT_EQ(here.Full(), "C:\\QV");
    std::string note;
    EXPECT_TRUE(setup::ImportMaxSettings(state, bbs.PrmPath(), note)) << note;
    EXPECT_FALSE(state.max_prm.has_value());
    last = setup::SetInstallDefaults(state.config, edition, here, &sources);
    const setup::InstallDefaultsResult& result = last;
    EXPECT_EQ(result.command_file, setup::CommandFileStatus::kWritten);
    EXPECT_TRUE(result.paths_fit);
    EXPECT_TRUE(setup::WriteConfig(state));
    return dir.ReadFile("QV/QVMAIL.PRM");
  }

  // The Linux installation stores the door directory's own path in fields
  // of 60 characters: the directory lies in /tmp, whose paths are short
  // wherever the build tree is.
  qvtest::ScopedEnv short_temp{"QV_TEST_TMP", "/tmp"};
  qvtest::TempDir dir;
  qvtest::ScopedEnv drive_c{"QV_DRIVE_C", dir.path().c_str()};
  qvtest::SampleBbs bbs{dir.path(), "C:"};
  SetupState state;
  setup::InstallSources sources;
  setup::InstallDefaultsResult last;
};

TEST_F(NewConfigTest, Os2InstallationWritesEveryPreset) {
  qvtest::ConfigFields expected;  // the builder's defaults are this installation's
  expected.packet_id = "";        // asked for after the presets
  // The Linux edition stores the door directory as the Linux path it is.
  const std::string here = std::filesystem::canonical(dir / "QV").string() + "/";
  expected.log_file = here + "QVMAX%N.LOG";
  expected.work_directory = here + "WORK%N/";
  expected.download_directory = here + "DOWN%N/";
  expected.upload_directory = here + "UP%N/";
  expected.swap_directory = here;
  expected.bulletin_files[0] = "";  // no bulletin the installation does not write
  expected.bulletin_acs[0] = "";
  expected.archivers[0] = {"ZIP", "Zip (zip/unzip)", 'Z', "zip -j -q @F @I", "unzip -o -j -qq @F -d @I", 1};
  expected.archivers[1] = {"ARJ", "ARJ (arj)", 'J', "arj a -e -y @F @I", "arj e -y @F @I", 0};
  expected.protocols[0] = {"Zmodem (lrzsz)", 'L', "rz -b -y", "sz -b %F", 0};
  const std::string image = qvtest::BuildDoorConfig(expected);
  const std::string written = Install(setup::Os2Edition());
  ASSERT_EQ(written.size(), records::kDoorConfigSize);
  EXPECT_TRUE(written == image) << "differs at " << DifferingOffsets(written, image);
  EXPECT_EQ(dir.ReadFile("QV/QVDOOR.CMD").substr(0, 10), "#!/bin/sh\n");
}

TEST_F(NewConfigTest, TheLinuxInstallationReadiesTheDoorDirectory) {
  Install(setup::Os2Edition());
  for (const char* sub : {"WORK1", "DOWN1", "UP1"}) {
    EXPECT_TRUE(std::filesystem::is_directory(dir / (std::string("QV/") + sub))) << sub;
  }
  EXPECT_TRUE(last.door_directory.directories_made);
  EXPECT_TRUE(last.door_directory.protocol_module);
  EXPECT_EQ(std::filesystem::read_symlink(dir / "QV/QVMAIL2.OVR").string(), dir / "INST/bin/qvproto");
  EXPECT_EQ(::access((dir / "QV/QVMAIL2.OVR").c_str(), X_OK), 0);
  EXPECT_EQ(dir.ReadFile("QV/QVSETUP.HLP"), "setup help");
  EXPECT_EQ(dir.ReadFile("QV/QVMAIN.HLP"), "main help");
  EXPECT_EQ(dir.ReadFile("QV/QVINTRO.TXT"), "intro");
  EXPECT_NE(dir.ReadFile("QV/QVDOOR.CMD").find("exec '" + dir / "INST/bin/qvmail2" + "' \"$@\""), std::string::npos)
      << dir.ReadFile("QV/QVDOOR.CMD");
}

TEST_F(NewConfigTest, WhatTheDoorDirectoryHoldsAlreadyIsKept) {
  dir.WriteFile("QV/qvintro.txt", "the sysop's own intro");
  dir.WriteFile("QV/QVSETUP.HLP", "older help");
  dir.WriteFile("QV/QVMAIL2.OVR", "");  // a placeholder gives way to the module
  Install(setup::Os2Edition());
  EXPECT_EQ(dir.ReadFile("QV/qvintro.txt"), "the sysop's own intro");
  EXPECT_FALSE(std::filesystem::exists(dir / "QV/QVINTRO.TXT"));
  EXPECT_EQ(dir.ReadFile("QV/QVSETUP.HLP"), "older help");
  EXPECT_EQ(last.door_directory.copied, std::vector<std::string>{"QVMAIN.HLP"});
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "QV/QVMAIL2.OVR"));

  // A module file of the sysop's stays as it is.
  qvtest::TempDir other;
  other.WriteFile("QVMAIL2.OVR", "a module");
  qvtest::ScopedChdir in(other.path());
  EXPECT_TRUE(setup::PrepareDoorDirectory(setup::Os2Edition(), sources).protocol_module);
  EXPECT_EQ(other.ReadFile("QVMAIL2.OVR"), "a module");
}

TEST_F(NewConfigTest, MissingSharedFilesAndModuleAreNoError) {
  sources = {dir / "NOWHERE/bin", dir / "NOWHERE/share"};
  Install(setup::Os2Edition());
  EXPECT_TRUE(last.door_directory.directories_made);
  EXPECT_FALSE(last.door_directory.protocol_module);
  EXPECT_TRUE(last.door_directory.copied.empty());
  EXPECT_FALSE(std::filesystem::exists(dir / "QV/QVMAIL2.OVR"));
}

TEST_F(NewConfigTest, TheDosInstallationLeavesTheDoorDirectoryAlone) {
  Install(setup::DosEdition());
  for (const char* name : {"WORK1", "QVMAIL2.OVR", "QVSETUP.HLP", "QVMAIN.HLP"}) {
    EXPECT_FALSE(std::filesystem::exists(dir / (std::string("QV/") + name))) << name;
  }
}

TEST_F(NewConfigTest, DosInstallationWritesItsArchiversAndFirstProtocol) {
  qvtest::ConfigFields expected;
  expected.packet_id = "";
  expected.bulletin_files[0] = "";
  expected.bulletin_acs[0] = "";
  expected.archivers[0] = {"ZIP", "PKZip v2.04g", 'Z', "PKZIP.EXE @F @I", "PKUNZIP.EXE @F @I", 1};
  expected.archivers[1] = {"LZH", "LHArc v2.13", 'L', "LHA.EXE a /m @F @I", "LHA.EXE e @F @I", 0};
  expected.archivers[2] = {"ARJ", "ARJ v2.30", 'J', "ARJ.EXE a -e @F @I", "ARJ.EXE e @F @I", 0};
  expected.protocols[0] = {"DSZ/MobyTurbo", 'D', "dsz port %P rz -m %F", "dsz port %P sz -m %F", 0x01};
  const std::string image = qvtest::BuildDoorConfig(expected);
  const std::string written = Install(setup::DosEdition());
  EXPECT_TRUE(written == image) << "differs at " << DifferingOffsets(written, image);
  EXPECT_EQ(dir.ReadFile("QV/QVDOOR.BAT").substr(0, 11), "@ECHO OFF\r\n");
}

TEST_F(NewConfigTest, TheDoorAcceptsTheNewConfiguration) {
  Install(setup::Os2Edition());
  records::DoorConfig loaded;
  EXPECT_EQ(records::LoadDoorConfigFile(dir / "QV/QVMAIL.PRM", loaded), records::ConfigLoad::kOk);
  EXPECT_EQ(loaded.bbs_name, "Quiet Harbour BBS");
  EXPECT_EQ(loaded.work_directory, std::filesystem::canonical(dir / "QV").string() + "/WORK%N/");
}

TEST_F(NewConfigTest, LongMaximusTextsArriveCutToTheirFields) {
  bbs.prm.sysop_name = std::string(40, 's');
  bbs.prm.system_name = std::string(80, 'n');
  bbs.prm.echotoss_log = "C:\\" + std::string(70, 'E');
  bbs.Write();
  std::string note;
  ASSERT_TRUE(setup::ImportMaxSettings(state, bbs.PrmPath(), note)) << note;
  EXPECT_EQ(state.config.sysop_name, std::string(30, 's'));
  EXPECT_EQ(state.config.bbs_name, std::string(70, 'n'));
  EXPECT_EQ(state.config.default_origin, std::string(64, 'n'));
  EXPECT_EQ(state.config.echotoss_path, ("C:\\" + std::string(70, 'E')).substr(0, 60));
}

// A MAX.PRM path is never cut, since a cut path names another file: one
// too long for its field is kept relative to the door directory when that
// fits, and refused with a note when nothing fits.
TEST_F(NewConfigTest, AMaxPrmPathTooLongForItsFieldIsStoredRelativeOrRefused) {
  qvtest::ScopedPathStyle style(support::PathStyle::kLinux);
  const std::string deep = "QV/" + std::string(40, 'd');
  std::filesystem::create_directories(dir / deep);
  std::filesystem::copy_file(dir / "MAX/MAX.PRM", dir / (deep + "/MAX.PRM"));
  qvtest::ScopedChdir in_qv(dir / "QV");
  struct Case {
    std::string given;
    std::optional<std::string> stored;
  };
  const Case cases[] = {
      {"/short/MAX.PRM", "/short/MAX.PRM"},
      {dir / (deep + "/MAX.PRM"), std::string(40, 'd') + "/MAX.PRM"},
      {dir / (deep + "/../" + std::string(40, 'd') + "/MAX.PRM"), std::string(40, 'd') + "/MAX.PRM"},
      {"/" + std::string(70, 'x') + "/MAX.PRM", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    EXPECT_EQ(setup::StoredMaxPrmPath(c.given), c.stored);
  }
  // The import stores the relative form and reads MAX.PRM through it.
  std::string note;
  ASSERT_TRUE(setup::ImportMaxSettings(state, dir / (deep + "/MAX.PRM"), note)) << note;
  EXPECT_EQ(state.config.max_prm_path, std::string(40, 'd') + "/MAX.PRM");
  SetupState refused;
  EXPECT_FALSE(setup::ImportMaxSettings(refused, "/" + std::string(70, 'x') + "/MAX.PRM", note));
  EXPECT_EQ(note, "That path has 79 characters; the configuration keeps 60 at most.");
  EXPECT_FALSE(refused.max_prm.has_value());
}

TEST_F(NewConfigTest, UnusableMaxPrmGivesTheNoteAndLeavesTheConfiguration) {
  const std::string prm = bbs.Linux("MAX/MAX.PRM");
  const std::string good = dir.ReadFile("MAX/MAX.PRM");
  std::string wrong_version = good;
  wrong_version[1] = 8;
  std::string bad_heap = good;
  bad_heap[2] = '\xFF';
  bad_heap[3] = '\x7F';
  struct Case {
    const char* what;
    std::string bytes;  // empty: no file at all
    std::string note;
  };
  const std::vector<Case> cases = {
      {"missing", "", "Unable to open C:\\MAX\\MAX.PRM."},
      {"version 8", wrong_version, "C:\\MAX\\MAX.PRM is not a Max 3.0x PRM File!"},
      {"short header", good.substr(0, 500), "C:\\MAX\\MAX.PRM is not a Max 3.0x PRM File!"},
      {"heap past the end", bad_heap, "C:\\MAX\\MAX.PRM is not a Max 3.0x PRM File!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(prm);
    if (!c.bytes.empty()) dir.WriteFile("MAX/MAX.PRM", c.bytes);
    state.config.bbs_name = "kept";
    std::string note;
    EXPECT_FALSE(setup::ImportMaxSettings(state, "C:\\MAX\\MAX.PRM", note));
    EXPECT_EQ(note, c.note);
    EXPECT_EQ(state.config.bbs_name, "kept");
    EXPECT_FALSE(state.max_prm.has_value());
  }
}

TEST_F(NewConfigTest, TheLinuxEditionNamesTheLinuxPathTriedAndTheDriveVariable) {
  qvtest::ScopedPathStyle linux_paths(support::PathStyle::kLinux);
  const std::string root = std::filesystem::canonical(dir.path()).string();
  struct Case {
    const char* drive_c;  // QV_DRIVE_C; null: unset
    std::string typed;
    std::string note;
  };
  const std::vector<Case> cases = {
      {root.c_str(), "C:\\MAX\\NOPE.PRM",
       "Unable to open " + root + "/MAX/NOPE.PRM (C:\\MAX\\NOPE.PRM; drive C: is QV_DRIVE_C=" + root + ")."},
      {nullptr, "c:\\max\\max.prm",
       "Unable to open /max/max.prm (c:\\max\\max.prm; drive C: is QV_DRIVE_C, which is not set)."},
      // A Linux path is shown as the file layer used it: the directory
      // that exists in another case is found.
      {root.c_str(), root + "/max/nope.prm", "Unable to open " + root + "/MAX/nope.prm."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    qvtest::ScopedEnv drive("QV_DRIVE_C", c.drive_c);
    std::string note;
    EXPECT_FALSE(setup::ImportMaxSettings(state, c.typed, note));
    EXPECT_EQ(note, c.note);
  }
}

TEST_F(NewConfigTest, ADirectoryTooLongForThePathFieldsIsLeftOutOfThem) {
  // The log path adds 12 characters to the directory: 48 are the most
  // that leave it within the field's 60.
  struct Case {
    const setup::SetupEdition& edition;
    DosDirectory shallow, deep;
    const char* separator;
  };
  const Case cases[] = {
      {setup::DosEdition(), {'C', "\\" + std::string(45, 'D'), ""}, {'C', "\\" + std::string(46, 'D'), ""}, "\\"},
      {setup::Os2Edition(), {'C', "", "/" + std::string(47, 'd')}, {'C', "", "/" + std::string(48, 'd')}, "/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.separator);
    const bool dos = *c.separator == '\\';
    const std::string shallow = dos ? c.shallow.Full() : c.shallow.linux_path;
    const std::string deep = dos ? c.deep.Full() : c.deep.linux_path;
    const std::string sep = c.separator;
    records::DoorConfig config;
    qvtest::ScopedChdir in_qv(dir / "QV");
    EXPECT_TRUE(setup::StoreInstallPresets(config, c.edition, c.shallow));
    EXPECT_EQ(config.log_file, shallow + sep + "QVMAX%N.LOG");
    // Too long, the paths are kept relative to the door directory, where
    // the door runs: a cut path would name another place.
    EXPECT_FALSE(setup::StoreInstallPresets(config, c.edition, c.deep));
    EXPECT_EQ(config.log_file, "QVMAX%N.LOG");
    EXPECT_EQ(config.work_directory, deep + sep + "WORK%N" + sep);  // still fits
    EXPECT_EQ(config.swap_directory, deep + sep);
    const DosDirectory deeper{'C', c.deep.path + (dos ? "\\DDDDDDDDDDDD" : ""),
                              c.deep.linux_path.empty() ? "" : c.deep.linux_path + "/dddddddddddd"};
    EXPECT_FALSE(setup::StoreInstallPresets(config, c.edition, deeper));
    EXPECT_EQ(config.work_directory, "WORK%N" + sep);
    EXPECT_EQ(config.swap_directory, "." + sep);
  }
}

TEST(PacketIdTest, AcceptsOnlyAFileBaseNameThatIsNotTheReservedOne) {
  struct Case {
    const char* typed;
    const char* normalized;
    bool accepted;
  };
  const Case cases[] = {
      {"harbour", "HARBOUR", true},   {"  qv1  ", "QV1", true},      {"", "", false},
      {"quorvane", "QUORVANE", false}, {"QuorVane", "QUORVANE", false}, {"TOOLONGNAME", "TOOLONGN", true},
      {"..\\X", "..\\X", false},      {"A/B", "A/B", false},          {"A B", "A B", false},
      {"C:X", "C:X", false},          {"*", "*", false},              {"A\x1b" "B", "A\x1b" "B", false},
      {"MY_BBS-1", "MY_BBS-1", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const std::string id = setup::NormalizePacketId(c.typed);
    EXPECT_EQ(id, c.normalized);
    EXPECT_EQ(setup::PacketIdAcceptable(id), c.accepted);
  }
}

// The DOS edition upper-cases $MAXIMUS and has a preset; the Linux edition
// offers $MAXIMUS as it stands, or an empty field.
TEST(DefaultMaxPrmPathTest, ComesFromTheEnvironmentAndOnlyTheDosEditionHasAPreset) {
  struct Case {
    support::PathStyle style;
    const char* maximus;  // null: unset
    const char* offered;
  };
  const Case cases[] = {
      {support::PathStyle::kDos, nullptr, "C:\\MAX\\MAX.PRM"},
      {support::PathStyle::kDos, "d:\\bbs\\max.prm", "D:\\BBS\\MAX.PRM"},
      {support::PathStyle::kLinux, nullptr, ""},
      {support::PathStyle::kLinux, "d:\\bbs\\max.prm", "d:\\bbs\\max.prm"},
      {support::PathStyle::kLinux, "/srv/bbs/max/max.prm", "/srv/bbs/max/max.prm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.maximus ? c.maximus : "MAXIMUS unset");
    qvtest::ScopedPathStyle style(c.style);
    qvtest::ScopedEnv maximus("MAXIMUS", c.maximus);
    EXPECT_EQ(setup::DefaultMaxPrmPath(), c.offered);
  }
  // A longer value is cut to the entry field.
  qvtest::ScopedEnv long_value("MAXIMUS", ("/" + std::string(100, 'm')).c_str());
  EXPECT_EQ(setup::DefaultMaxPrmPath().size(), setup::kMaxPrmPathEntryLength);
}

TEST(CurrentDirectoryTest, MapsBackThroughTheClosestDriveRoot) {
  qvtest::TempDir dir;
  std::filesystem::create_directories(dir / "c/Bbs/Qv");
  std::filesystem::create_directories(dir / "d/data");
  qvtest::ScopedEnv c("QV_DRIVE_C", (dir / "c").c_str());
  qvtest::ScopedEnv d("QV_DRIVE_D", (dir / "c/Bbs").c_str());
  qvtest::ScopedEnv e("QV_DRIVE_E", (dir / "d").c_str());
  struct Case {
    std::string linux_dir;
    std::string dos;
  };
  const std::vector<Case> cases = {
      {dir / "c", "C:"},
      {dir / "c/Bbs/Qv", "D:\\QV"},  // D's root lies deeper than C's
      {dir / "d/data", "E:\\DATA"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.linux_dir);
    qvtest::ScopedChdir in(k.linux_dir);
    DosDirectory here;
    ASSERT_TRUE(setup::CurrentDosDirectory(here));
    EXPECT_EQ(here.Full(), k.dos);
    // The mapped path names the same directory again.
    EXPECT_TRUE(dosfs::IsDirectory(here.Full() + "\\"));
  }
}

}  // namespace
