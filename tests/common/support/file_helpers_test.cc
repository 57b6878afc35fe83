/*
 * Runs the file helpers against a real temporary directory that is reached through DOS paths on
 * drive T:. Files are created with mixed-case Linux names and then addressed in other spellings,
 * so the tests cover the path mapping as well as the helpers. Results are checked on the Linux
 * side with std::filesystem, and log lines are collected through the hook. The fixture installs
 * that hook for each test and removes it afterwards.
 */
#include "common/support/file_helpers.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/support/log_hook.h"
#include "platform/fs/dos_fs.h"
#include "tests/support/common/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace support;

// A temporary directory mapped as drive T:, with the log hook recording.
class FileHelpers : public testing::Test {
 protected:
  FileHelpers() : drive_("QV_DRIVE_T", tmp_.path().c_str()) {
    SetLogHook([this](char mark, std::string_view text) { log_.push_back(std::string(1, mark) + std::string(text)); });
  }
  // The hook captures this, so it must be gone before the log vector is destroyed.
  ~FileHelpers() override { SetLogHook(nullptr); }

  std::vector<std::string> Listing(const std::string& dir) const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(tmp_ / dir)) names.push_back(e.path().filename().string());
    // Directory iteration has no fixed order; sorting makes the lists comparable.
    std::sort(names.begin(), names.end());
    return names;
  }

  // The order matters: the drive mapping is initialized from the path of the directory, which must
  // therefore be constructed first.
  qvtest::TempDir tmp_;
  qvtest::ScopedEnv drive_;
  std::vector<std::string> log_;
};

using Names = std::vector<std::string>;

TEST_F(FileHelpers, GetFileSizeTakesTheFirstMatchingRegularFile) {
  tmp_.WriteFile("Work/b.dat", "22");
  tmp_.WriteFile("Work/A.DAT", "1");
  tmp_.WriteFile("Work/NODOT", "333");
  fs::create_directories(tmp_ / "Work/SUB");
  tmp_.WriteFile("Only/README", "4444");
  // Each file has a different length, so the size tells which one was picked. "*.*" also takes
  // names without a dot, while "*" takes only those, which gives NODOT with 3. Directories and
  // patterns without a match give -1.
  const struct {
    const char* path;
    std::int64_t size;
  } cases[] = {
      {"T:\\WORK\\*.*", 1}, {"T:\\work\\b.DAT", 2}, {"T:\\WORK\\NODOT.*", 3}, {"T:\\WORK\\*", 3},
      {"T:\\ONLY\\*.*", 4},  {"T:\\WORK\\SUB", -1}, {"T:\\WORK\\none.*", -1}, {"T:\\WORK\\", -1},    {"", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(GetFileSize(c.path), c.size) << c.path;
}

TEST_F(FileHelpers, DeleteFilesMatchesDosWildcardsAndLogsFirst) {
  tmp_.WriteFile("Work/PKT", "");
  tmp_.WriteFile("Work/PKT.QWK", "");
  tmp_.WriteFile("Work/pkt.rep", "");
  tmp_.WriteFile("Work/PKT2.X", "");
  tmp_.WriteFile("Work/README", "");
  fs::create_directories(tmp_ / "Work/PKT.DIR");
  std::string dir = "T:\\WORK";
  // The pattern takes the dotless PKT and the lowercase pkt.rep too, but not PKT2.X, whose base
  // name is longer. The directory string is changed in place and gains its closing backslash.
  DeleteFiles(dir, "PKT.*");
  EXPECT_EQ(dir, "T:\\WORK\\");
  EXPECT_EQ(log_, Names{"~Deleting 'T:\\WORK\\PKT.*'"});
  EXPECT_EQ(Listing("Work"), (Names{"PKT.DIR", "PKT2.X", "README"}));

  DeleteFiles(dir, "*.*");  // also the names without a dot; never a directory
  EXPECT_EQ(Listing("Work"), (Names{"PKT.DIR"}));
  DeleteFiles(dir, "*.*");
  EXPECT_EQ(log_.size(), 3u) << "logged also when nothing matches";
}

TEST_F(FileHelpers, DeleteFilesLogsALinuxDirectoryWithItsOwnSeparator) {
  tmp_.WriteFile("Work/PKT.QWK", "");
  const std::string work = fs::path(tmp_ / "Work").string();
  std::string dir = work;
  DeleteFiles(dir, "*.*");
  EXPECT_EQ(dir, work + "/");
  EXPECT_EQ(log_, Names{"~Deleting '" + work + "/*.*'"});
  EXPECT_FALSE(fs::exists(tmp_ / "Work/PKT.QWK"));
}

TEST_F(FileHelpers, DeleteFilesWithAnEmptyDirectoryDoesNothing) {
  tmp_.WriteFile("cwd/KEEP.TXT", "k");
  // The current directory holds a file that "*.*" would match, so an empty directory string taken
  // as "here" would delete it.
  qvtest::ScopedChdir cd(tmp_ / "cwd");
  std::string dir;
  DeleteFiles(dir, "*.*");
  EXPECT_EQ(dir, "");
  EXPECT_TRUE(log_.empty());
  EXPECT_TRUE(fs::exists(tmp_ / "cwd/KEEP.TXT"));
}

TEST_F(FileHelpers, DeleteFilesStaysOnTheDriveAndNeedsNoHook) {
  tmp_.WriteFile("Work/A.TXT", "");
  SetLogHook(nullptr);
  std::string dir = "T:";
  // The extra ".." steps stop at the root of the drive, so the path comes back to WORK on T: and
  // A.TXT is deleted. With the hook removed, the call has to work without logging.
  DeleteFiles(dir, "WORK\\..\\..\\..\\WORK\\*.TXT");
  EXPECT_EQ(dir, "T:");
  EXPECT_TRUE(Listing("Work").empty());
}

TEST_F(FileHelpers, PathExists) {
  tmp_.WriteFile("Max/File.Txt", "f");
  // A wildcard counts as existing when something matches it, and a closing backslash is accepted
  // even behind a plain file.
  const struct {
    const char* path;
    bool exists;
  } cases[] = {
      {"T:\\MAX\\", true}, {"T:\\MAX", true},      {"T:\\max\\file.txt", true}, {"T:\\MAX\\*.TXT", true},
      {"T:\\", true},      {"T:\\NONE\\", false},  {"T:\\MAX\\FILE.TXT\\", true}, {"", false},
      {"T:\\MAX\\NONE", false},
  };
  for (const auto& c : cases) EXPECT_EQ(PathExists(c.path), c.exists) << c.path;
  // Even the root of a drive exists only when the directory it is mapped to does.
  qvtest::ScopedEnv missing_drive("QV_DRIVE_V", (tmp_ / "no-such-dir").c_str());
  EXPECT_FALSE(PathExists("V:\\"));
}

TEST_F(FileHelpers, AddBackslash) {
  // The last separator already in the path decides which one is added: "C:\DOOR/WORK" gets a slash
  // and "/srv/bbs\WORK" a backslash. A path with none gets a backslash. "C:" stays as it is,
  // because in DOS a backslash would turn the drive's current directory into its root.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"", ""},
               {"C:", "C:"},
               {"C:\\WORK", "C:\\WORK\\"},
               {"C:\\WORK\\", "C:\\WORK\\"},
               {"work", "work\\"},
               // A directory written with "/" keeps it.
               {"/srv/bbs/", "/srv/bbs/"},
               {"/srv/bbs", "/srv/bbs/"},
               {"WORK/", "WORK/"},
               {"C:\\DOOR/WORK", "C:\\DOOR/WORK/"},
               {"/srv/bbs\\WORK", "/srv/bbs\\WORK\\"}};
  for (const auto& c : cases) {
    std::string s = c.in;
    AddBackslash(s);
    EXPECT_EQ(s, c.out) << c.in;
  }
}

TEST_F(FileHelpers, CreateEmptyFileCreatesOrTruncates) {
  tmp_.WriteFile("Flags/TOSSED.FLG", "old contents");
  EXPECT_TRUE(CreateEmptyFile("T:\\FLAGS\\TOSSED.FLG"));
  // A new file keeps the spelling it was given, but a missing parent directory is not created and
  // makes the call fail.
  EXPECT_TRUE(CreateEmptyFile("T:\\FLAGS\\Net.Flg"));
  EXPECT_EQ(fs::file_size(tmp_ / "Flags/TOSSED.FLG"), 0u);
  EXPECT_TRUE(fs::exists(tmp_ / "Flags/Net.Flg"));
  EXPECT_FALSE(CreateEmptyFile(""));
  EXPECT_FALSE(CreateEmptyFile("T:\\NODIR\\X.FLG"));
}

TEST_F(FileHelpers, MakePathAndMakeDirectory) {
  // The missing parents are created along the way.
  EXPECT_EQ(MakePath("T:\\QV\\Work\\Node1"), 0);
  EXPECT_TRUE(fs::is_directory(tmp_ / "QV/Work/Node1"));
  // The lowercase parents resolve to the existing QV/Work instead of creating a second tree, and
  // the doubled closing backslash is dropped.
  EXPECT_EQ(MakeDirectory("T:\\qv\\work\\Node2\\\\"), 0);
  EXPECT_TRUE(fs::is_directory(tmp_ / "QV/Work/Node2"));
  EXPECT_EQ(MakeDirectory("T:\\QV\\WORK\\NODE1\\"), 0) << "exists already";
  tmp_.WriteFile("Plain", "f");
  // A plain file in the middle of the path cannot hold a directory, so the result is -1.
  EXPECT_EQ(MakePath("T:\\PLAIN\\SUB"), -1);
}

TEST_F(FileHelpers, FreeSpaceOfTheDrive) {
  // Other writers share the file system, so the figures only come close.
  auto close = [](std::uint64_t a, std::uint64_t b) { return (a > b ? a - b : b - a) < (1ull << 30); };
  // Only the drive counts; the directories behind it do not exist here.
  EXPECT_GT(GetFreeDiskSpace("T:\\ANY\\PATH"), 0u);
  EXPECT_TRUE(close(GetFreeDiskSpace("t:"), dosfs::FreeSpace("T:\\")));
  // A path without a drive is measured on the current directory, so the test moves into the
  // temporary one first.
  qvtest::ScopedChdir cd(tmp_.path());
  EXPECT_TRUE(close(GetFreeDiskSpace("relative\\path"), dosfs::FreeSpace(".")));
}

}  // namespace
