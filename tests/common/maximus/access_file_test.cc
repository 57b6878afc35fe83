// Area access files: the first "!" line naming the caller or "All" decides
// the level the area grants.
#include "common/maximus/access_file.h"

#include <gtest/gtest.h>

#include "tests/support/common/temp_dir.h"
#include "tests/support/maximus/sample_bbs.h"

namespace {

// Checks the level ReadAccessFile returns for different file texts and callers, on a sample board
// written to a temporary directory. SetUp loads the class table that turns a class word into a
// level, and Grant then writes one access file and reads it back through its DOS path, so a case
// depends only on its own text. A refusal, an unnamed caller and a missing file come back as -1.
class AccessFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bbs.Write();
    ASSERT_EQ(maximus::LoadClassTable(bbs.AccessDatPath(), classes), maximus::AccessStatus::kOk);
  }
  int Grant(const std::string& text, const std::string& caller, int own_level) {
    qvtest::WriteFixtureFile(bbs.Linux("MAX/AREA.ACC"), text);
    return maximus::ReadAccessFile(bbs.Dos("MAX\\AREA.ACC"), caller, own_level, classes);
  }

  qvtest::TempDir dir;
  qvtest::SampleBbs bbs{dir.path()};
  maximus::ClassTable classes;
};

TEST_F(AccessFileTest, FirstDecidingLineGrantsTheLevel) {
  struct Case {
    const char* what;
    std::string text;
    const char* caller;
    int expected;
  };
  // The caller's own level is 30 throughout, so 30 means the deciding line gave no class, an
  // unknown one, or one worth 30. In the last case "!All" and 295 spaces make 299 characters, so
  // "Sysop" is cut off whole and the line counts as having no class.
  const Case cases[] = {
      {"All alone", "!All\r\n", "John Smith", 30},
      {"named with a class", "!John_Smith Sysop\r\n!All NOACCESS\r\n", "John Smith", 100},
      {"others refused", "!John_Smith Sysop\r\n!All NOACCESS\r\n", "Mary Major", -1},
      {"name case-blind, no class", "!JOHN_smith\n", "John Smith", 30},
      {"class by alias", "!All norm\n", "Mary Major", 30},
      {"unknown class text", "!All Wizards\n", "Mary Major", 30},
      {"first line wins", "!All Sysop\n!John_Smith NOACCESS\n", "John Smith", 100},
      {"only ! lines count", "John_Smith Sysop\n; !All\n  !  Mary_Major   Sysop  \n",
       "Mary Major", 100},
      {"nobody named", "!Mary_Major Sysop\n", "John Smith", -1},
      {"empty file", "", "John Smith", -1},
      {"overlong line cut at 299", "!All" + std::string(295, ' ') + "Sysop\n", "John Smith", 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Grant(c.text, c.caller, 30), c.expected);
  }
}

TEST_F(AccessFileTest, SampleAreaFileAndMissingFile) {
  EXPECT_EQ(maximus::ReadAccessFile(bbs.Dos("MAX\\INNER.ACC"), "John Smith", 30, classes), 100);
  // A caller whose own level is 100 is still refused: the file decides, not the level passed in.
  EXPECT_EQ(maximus::ReadAccessFile(bbs.Dos("MAX\\INNER.ACC"), "Ada Sysop", 100, classes), -1);
  EXPECT_EQ(maximus::ReadAccessFile(bbs.Dos("MAX\\NONE.ACC"), "John Smith", 30, classes), -1);
}

}  // namespace
