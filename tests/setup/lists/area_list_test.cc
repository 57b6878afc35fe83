// The setup program's area list over a sample BBS: one node per area with a
// tag in area-file order, a caller's selections marked, the MAX.PRM task
// tokens, and damaged area files that end the list instead of the program.
#include "setup/lists/setup_area_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/support/crc32.h"
#include "common/support/text_helpers.h"
#include "tests/support/common/temp_dir.h"
#include "tests/support/maximus/maximus_fixtures.h"
#include "tests/support/maximus/sample_bbs.h"

namespace {

using setup::SetupAreaList;

// Tests share a sample BBS written to a temporary directory. A test that needs other data either
// changes bbs.message_areas and writes the BBS again, or replaces the area data file with its own
// bytes; this must happen before OpenAreas. The open file then goes to BuildAreaList, with a
// caller whose selections are to be marked or with null for a plain list. Node offsets lead back
// to the full records through ReadMaxArea.
class AreaListTest : public ::testing::Test {
 protected:
  AreaListTest() { bbs.Write(); }
  // The area data file as the setup program opens it.
  dosfs::File OpenAreas() {
    // The state lives only for this call, so the returned file must not depend on it.
    setup::SetupState state;
    state.config.max_prm_path = bbs.PrmPath();
    std::string note;
    dosfs::File file = setup::OpenMaxAreaData(state, note);
    EXPECT_TRUE(file.IsOpen()) << note;
    EXPECT_FALSE(state.max_prm.has_value()) << "MAX.PRM is freed again";
    return file;
  }
  void WriteAreaData(const std::string& bytes) { qvtest::WriteFixtureFile(bbs.Linux("MAX/MAREA.DAT"), bytes); }

  // The order of these two members matters: bbs is built from dir's path, and members are
  // constructed in the order they are declared.
  qvtest::TempDir dir;
  qvtest::SampleBbs bbs{dir.path()};
};

// The CRC is taken over the tag exactly as given, so callers pass it in upper case to match the
// CRC in the list.
records::AreaSelection Entry(std::uint8_t flags, const char* tag) {
  return {flags, support::Crc32String(tag)};
}

TEST_F(AreaListTest, OneNodePerAreaInFileOrderWithTheUpperCasedTagsCrc) {
  dosfs::File file = OpenAreas();
  const SetupAreaList list = setup::BuildAreaList(file, nullptr);
  ASSERT_EQ(list.size(), 4u);
  const char* names[] = {"NETMAIL", "FIDOTECH", "LOCAL", "INNER"};
  // Building the same areas again gives the true start of each record, against which the list's
  // offsets are checked.
  const auto offsets = qvtest::BuildMessageAreaFiles(bbs.message_areas).record_offsets;
  for (std::size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(list[i].name, names[i]);
    EXPECT_EQ(list[i].offset, static_cast<std::int64_t>(offsets[i]));
    EXPECT_EQ(list[i].tag_crc, support::Crc32String(names[i])) << "tag upper-cased before the CRC";
    // Without a caller no node carries a mark.
    EXPECT_FALSE(list[i].selected || list[i].forced || list[i].blocked || list[i].has_override);
    EXPECT_EQ(list[i].personal, 0);
  }
  maximus::MaxAreaRecord area;
  EXPECT_EQ(setup::ReadMaxArea(file, list[1].offset, area), 1);
  EXPECT_EQ(area.tag, "FIDOTECH");
  EXPECT_EQ(area.description, "Technical echo");
}

TEST_F(AreaListTest, NamesAreCutToNineAndAreasWithoutTagAreLeftOut) {
  bbs.message_areas[0].name = "NETMAIL_LONG_NAME";
  // The empty tag of the third area leaves three nodes, so INNER moves from index 3 to index 2.
  bbs.message_areas[2].tag = "";
  bbs.Write();
  dosfs::File file = OpenAreas();
  const SetupAreaList list = setup::BuildAreaList(file, nullptr);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].name, "NETMAIL_L");
  EXPECT_EQ(list[2].name, "INNER");
}

TEST_F(AreaListTest, CallersSelectionsAreMarked) {
  records::DoorUser caller = records::BlankDoorUser();
  // An area may have several entries, and their effects add up: FIDOTECH ends as both forced and
  // personal. INNER has just a personal-and-all entry and still counts as selected.
  caller.selections = {
      Entry(0, "NETMAIL"),
      Entry(records::kSelectionForced, "FIDOTECH"),
      Entry(records::kSelectionPersonal, "FIDOTECH"),
      Entry(0, "LOCAL"),
      Entry(records::kSelectionBlocked, "LOCAL"),  // blocking wins over the plain entry before it
      Entry(records::kSelectionPersonalAndAll, "INNER"),
  };
  dosfs::File file = OpenAreas();
  const SetupAreaList list = setup::BuildAreaList(file, &caller);
  ASSERT_EQ(list.size(), 4u);
  EXPECT_TRUE(list[0].selected);
  EXPECT_FALSE(list[0].forced || list[0].blocked);
  EXPECT_TRUE(list[1].selected && list[1].forced);
  EXPECT_EQ(list[1].personal, records::kSelectionPersonal);
  EXPECT_TRUE(list[2].blocked);
  // LOCAL was selected by its first entry, so the later blocking entry must clear that mark as
  // well as set its own.
  EXPECT_FALSE(list[2].selected || list[2].forced);
  EXPECT_TRUE(list[3].selected);
  EXPECT_EQ(list[3].personal, records::kSelectionPersonalAndAll);
}

TEST_F(AreaListTest, SelectionsBehindTheEndMarkAreNotRead) {
  records::DoorUser caller = records::BlankDoorUser();
  // The end mark sits in the CRC field of an entry. The LOCAL entry behind it would mark the third
  // node if reading went on.
  caller.selections = {Entry(0, "NETMAIL"), {0, records::kSelectionEndMark}, Entry(0, "LOCAL")};
  dosfs::File file = OpenAreas();
  const SetupAreaList list = setup::BuildAreaList(file, &caller);
  EXPECT_TRUE(list[0].selected);
  EXPECT_FALSE(list[2].selected);
}

TEST_F(AreaListTest, RecordWithEmptyHeapIsAnEmptyAreaAndNoNode) {
  std::string dat = qvtest::BuildMessageAreaFiles(bbs.message_areas).dat;
  // The blank record goes in at offset 4, right behind the file header, and pushes the real ones
  // back by 66 bytes.
  dat.insert(4, std::string(66, '\0'));  // entry count 0, heap length 0
  WriteAreaData(dat);
  dosfs::File file = OpenAreas();
  maximus::MaxAreaRecord area;
  ASSERT_EQ(setup::ReadMaxArea(file, 4, area), 1);
  EXPECT_TRUE(area.name.empty() && area.tag.empty());
  // With an empty heap the next record follows the fixed 66 bytes directly, here at offset 70. A
  // walk that took the blank record for the end would find no areas.
  EXPECT_EQ(area.next_offset, 4 + 66);
  // The blank record has no tag and so adds no node, but the four areas behind it are still found.
  EXPECT_EQ(setup::BuildAreaList(file, nullptr).size(), 4u);
}

TEST_F(AreaListTest, DamagedAreaFilesEndTheListWhereTheyBreak) {
  const qvtest::AreaFiles files = qvtest::BuildMessageAreaFiles(bbs.message_areas);
  struct Case {
    const char* what;
    std::string dat;
    std::size_t nodes;
  };
  // Both length bytes become FF, which makes 65535 in either byte order, far more than the small
  // file holds.
  std::string huge_heap = files.dat;
  huge_heap[files.record_offsets[2] + 4] = '\xFF';  // heap length far past the end
  huge_heap[files.record_offsets[2] + 5] = '\xFF';
  // Wherever the third record is damaged, the two before it stay in the list and the intact one
  // behind it is not looked for.
  const Case cases[] = {
      {"cut inside the third record", files.dat.substr(0, files.record_offsets[2] + 30), 2},
      {"cut inside the third heap", files.dat.substr(0, files.record_offsets[3] - 3), 2},
      {"heap length past the end", huge_heap, 2},
      {"only the file header", files.dat.substr(0, 4), 0},
      {"empty file", "", 0},
  };
  for (const Case& c : cases) {
    WriteAreaData(c.dat);
    dosfs::File file = OpenAreas();
    EXPECT_EQ(setup::BuildAreaList(file, nullptr).size(), c.nodes) << c.what;
  }
}

TEST_F(AreaListTest, TaskTokensTryTheFilesOfTasksZeroOneAndTwo) {
  // In these paths %T becomes the task number in two digits and %N the plain number, so task 2
  // gives MAX02/MAX2.PRM.
  const std::string pattern = dir.path() + "/MAX%T/MAX%N.PRM";
  EXPECT_EQ(setup::ResolveMaxPrmPath(pattern), dir.path() + "/MAX02/MAX2.PRM") << "none: the last try";
  std::filesystem::create_directories(dir.path() + "/MAX01");
  dir.WriteFile("MAX01/MAX1.PRM", "x");
  EXPECT_EQ(setup::ResolveMaxPrmPath(pattern), dir.path() + "/MAX01/MAX1.PRM");
  // Task 1's file stays in place while task 0's is added, so the next check proves that the lowest
  // task number wins.
  std::filesystem::create_directories(dir.path() + "/MAX00");
  dir.WriteFile("MAX00/MAX0.PRM", "x");
  EXPECT_EQ(setup::ResolveMaxPrmPath(pattern), dir.path() + "/MAX00/MAX0.PRM");
  EXPECT_EQ(setup::ResolveMaxPrmPath(bbs.PrmPath()), bbs.PrmPath()) << "no tokens: the path itself";
}

TEST_F(AreaListTest, OpenerFailuresGiveTheNotesText) {
  setup::SetupState state;
  std::string note;
  state.config.max_prm_path = dir.path() + "/NOWHERE.PRM";
  EXPECT_FALSE(setup::OpenMaxAreaData(state, note).IsOpen());
  EXPECT_EQ(note, "Unable to open " + dir.path() + "/NOWHERE.PRM.");

  // Here MAX.PRM opens and the area file it names does not, so the note must name the second file.
  std::filesystem::remove(bbs.Linux("MAX/MAREA.DAT"));
  state.config.max_prm_path = bbs.PrmPath();
  EXPECT_FALSE(setup::OpenMaxAreaData(state, note).IsOpen());
  EXPECT_EQ(note, "Unable to open " + support::UpperCased(bbs.MessageAreaBase()) + ".DAT.");
  // The loaded MAX.PRM has to be released on the failing path too, not just after success.
  EXPECT_FALSE(state.max_prm.has_value());
}

TEST_F(AreaListTest, PickRowHoldsNameTagAndDescriptionInTheirColours) {
  maximus::MaxAreaRecord area;
  area.name = "FIDOTECH_AND_MORE";
  area.tag = "FIDOTECH";
  area.description = "Technical echo";
  // Each column starts with ESC, A and a colour byte; the third colour byte happens to equal ESC
  // itself. The name is cut to nine characters, and the 14-character description is padded with 27
  // blanks to 41.
  EXPECT_EQ(setup::FormatAreaPickRow(area), "\033A\036FIDOTECH_  \033A\037FIDOTECH            \033A\033" +
                                                std::string("Technical echo") + std::string(27, ' '));
}

}  // namespace
