/*
 * Checks which message areas a caller gets to see, decided from the area files, access strings,
 * access files, stored selections and overrides. Tests set the fixture's level, name, selections
 * and overrides first and then build: Build writes the sample files anew, BuildList takes them as
 * they are on disk. The list keeps a short node for each area and reads the full record later
 * through the index and data files, which therefore stay open as members. Further tests cover
 * packet ids, damaged or missing files, and the default areas shown to a new caller over a live
 * line.
 */
#include "door/bbs/area_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/maximus/access_dat.h"
#include "common/maximus/area_files.h"
#include "common/support/crc32.h"
#include "common/overrides/override_file.h"
#include "door/bbs/area_ids.h"
#include "door/state/session_state.h"
#include "tests/support/common/temp_dir.h"
#include "tests/support/door/live_comm.h"
#include "tests/support/maximus/sample_bbs.h"

namespace door {
namespace {

// Texts left out are empty, which does not mean "keep the area's own value": an empty read_acs
// replaces the area's access string and opens the area, as the test of the override fields shows
// for FIDOTECH.
records::AreaOverride Override(std::uint16_t flags, std::string number, std::string description,
                               std::string origin = "", std::string read_acs = "", std::string write_acs = "") {
  records::AreaOverride o;
  o.flags = flags;
  o.area_number = std::move(number);
  o.description = std::move(description);
  o.origin = std::move(origin);
  o.read_acs = std::move(read_acs);
  o.write_acs = std::move(write_acs);
  return o;
}

// The sample BBS lists NETMAIL, FIDOTECH (">=10"), LOCAL and INNER (">=30",
// behind an access file that gives John Smith the Sysop class and nobody
// else anything); the caller is its John Smith at level 30.
class AreaListTest : public ::testing::Test {
 protected:
  AreaListTest() : bbs_(dir_.path()) {}

  // Overwrites the files on disk, so a test that damages or removes one must call BuildList
  // instead.
  void Build() {
    bbs_.Write();
    BuildList();
  }

  // Builds the list over the files as they are on disk.
  void BuildList() {
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_EQ(maximus::LoadClassTable(bbs_.AccessDatPath(), classes_), maximus::AccessStatus::kOk);
    index_ = dosfs::File::Open(bbs_.MessageAreaBase() + ".IDX", dosfs::kRead);
    data_ = dosfs::File::Open(bbs_.MessageAreaBase() + ".DAT", dosfs::kRead);
    // The list keeps using these two files after Build, since loading or showing an area later
    // takes no file argument. They must live as long as list_.
    AreaListSources sources{.area_base = bbs_.MessageAreaBase(), .index = &index_, .data = &data_};
    if (use_overrides_) {
      sources.overrides = [this](std::string_view tag) -> std::optional<records::AreaOverride> {
        // Every lookup is noted, hit or miss, so a test can tell which areas were asked about at
        // all.
        looked_up_.emplace_back(tag);
        const auto it = overrides_.find(std::string(tag));
        if (it == overrides_.end()) return std::nullopt;
        return it->second;
      };
    }
    const qvtest::UserFields& user = bbs_.users[1];
    // The level and the BBS name come from the fixture, but keys, door name and alias always from
    // John Smith's user record. Changing bbs_name_ thus changes who the access file sees, not whom
    // a NAME= term compares.
    const AreaListCaller caller{
        .level = level_,
        .bbs_name = bbs_name_,
        .new_caller = new_caller_,
        .selections = selections_,
        .acs = {.keys = user.keys, .door_name = user.name, .door_alias = user.alias, .classes = &classes_}};
    // An empty result means that the start-up goes on; a value carries the texts to show and log
    // and the exit code.
    result_ = list_.Build(sources, caller);
  }

  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const AreaNode& node : list_.nodes()) names.push_back(node.name);
    return names;
  }

  // The pointer leads into the list's own nodes and is good only until the next build; null means
  // the area is not listed.
  const AreaNode* Node(const std::string& name) const {
    for (const AreaNode& node : list_.nodes()) {
      if (node.name == name) return &node;
    }
    return nullptr;
  }

  // The override the setup program would have made for the sample's LOCAL.
  static records::AreaOverride LocalOverride(std::uint16_t flags, std::string read_acs) {
    return Override(flags, "LOCAL", "Local chatter", "", std::move(read_acs));
  }

  qvtest::TempDir dir_;
  qvtest::SampleBbs bbs_;
  maximus::ClassTable classes_;
  dosfs::File index_;
  dosfs::File data_;
  int level_ = 30;
  std::string bbs_name_ = "John Smith";
  bool new_caller_ = false;
  std::vector<records::AreaSelection> selections_;
  bool use_overrides_ = true;
  std::map<std::string, records::AreaOverride> overrides_;
  std::vector<std::string> looked_up_;
  AreaList list_;
  StartupResult result_;
};

// A stored selection knows its area only by the CRC of the tag, so a changed area name does not
// disturb it.
records::AreaSelection Stored(std::uint8_t flags, const char* tag) { return {flags, support::Crc32String(tag)}; }
// An entry of zeros ends the stored selections; what follows it is ignored.
constexpr records::AreaSelection kEnd{};

TEST_F(AreaListTest, SampleCallerSeesTheAreasTheirLevelAndAccessFileAllow) {
  // Kept before the loop, because the cases overwrite the access file in the fixture.
  const std::string sample_file = bbs_.access_files["MAX/INNER.ACC"];
  struct Case {
    const char* who;
    int level;
    std::string access_file;
    std::vector<records::AreaSelection> stored;
    std::vector<std::string> names;
    // The level INNER's node must carry, or -1 if its access file grants the caller nothing. The
    // second value still shows up when a stored force lists the area.
    int inner_level;
  };
  // The access file replaces the level before INNER's ">=30" is judged: John Smith at 5 gets 100
  // from it and sees INNER, but not FIDOTECH with its ">=10". Jane Doe matches no line and loses
  // INNER despite her 30. "!All" admits everyone at their own level, here 40.
  const Case cases[] = {
      {"John Smith", 30, sample_file, {}, {"NETMAIL", "FIDOTECH", "LOCAL", "INNER"}, 100},
      {"john smith", 5, sample_file, {}, {"NETMAIL", "LOCAL", "INNER"}, 100},
      {"Jane Doe", 30, sample_file, {}, {"NETMAIL", "FIDOTECH", "LOCAL"}, -1},
      {"John Smith", 30, "!Ada_Sysop\r\n", {}, {"NETMAIL", "FIDOTECH", "LOCAL"}, -1},
      {"John Smith", 30, "!Ada_Sysop\r\n", {Stored(records::kSelectionForced, "INNER")},
       {"NETMAIL", "FIDOTECH", "LOCAL", "INNER"}, -1},
      {"John Smith", 40, "!All\r\n", {}, {"NETMAIL", "FIDOTECH", "LOCAL", "INNER"}, 40},
  };
  for (const Case& c : cases) {
    bbs_name_ = c.who;
    level_ = c.level;
    bbs_.access_files["MAX/INNER.ACC"] = c.access_file;
    selections_ = c.stored;
    Build();
    ASSERT_FALSE(result_.has_value());
    EXPECT_EQ(Names(), c.names) << c.who << " at " << c.level;
    for (const AreaNode& node : list_.nodes()) {
      EXPECT_EQ(node.level, node.name == "INNER" ? c.inner_level : c.level) << node.name;
      EXPECT_EQ(node.selected, !c.stored.empty() && node.name == "INNER") << node.name;
    }
  }
  // The list of the last case is still loaded, and its longest name is FIDOTECH.
  EXPECT_EQ(list_.longest_name_length(), 8u);
  EXPECT_EQ(list_.nodes()[0].index_offset, 0);
  // An index entry takes 24 bytes, so the third area starts at 2 * 24 = 48.
  EXPECT_EQ(list_.nodes()[2].index_offset, 48);
}

TEST_F(AreaListTest, StoredSelectionsOverridesAndBlocksDecideEachArea) {
  // Only marks a case without an override; it is tested before use and never becomes an override's
  // flags.
  constexpr std::uint8_t kNone = 0xFF;
  struct Case {
    const char* what;
    const char* acs;  // LOCAL's read access string
    std::vector<records::AreaSelection> stored;
    std::uint16_t override_flags;  // kNone: no override
    bool new_caller;
    bool listed;
    bool selected;
    std::uint8_t flags;
  };
  // The cases fix an order of precedence. A stored block beats everything, in whichever order it
  // stands among the entries. An override that leaves the area out beats a stored force. A stored
  // force beats missing access, while an override's force does not. Being a default area selects
  // it only for a new caller. Several entries for one tag add up their marks.
  const Case cases[] = {
      {"plain", "", {}, kNone, false, true, false, 0},
      {"no access", ">=100", {}, kNone, false, false, false, 0},
      {"forced without access", ">=100", {Stored(records::kSelectionForced, "LOCAL")}, kNone, false, true, true,
       kNodeStoredForced},
      {"forced without access, left out", ">=100", {Stored(records::kSelectionForced, "LOCAL")}, records::kOverrideLeftOut,
       false, false, false, 0},
      {"left out", "", {Stored(0, "LOCAL")}, records::kOverrideLeftOut, false, false, false, 0},
      {"blocked", "", {Stored(records::kSelectionBlocked, "LOCAL")}, kNone, false, false, false, 0},
      {"blocked beats forced", "", {Stored(records::kSelectionForced, "LOCAL"), Stored(records::kSelectionBlocked, "LOCAL")},
       records::kOverrideForced | records::kOverrideDefaultArea, true, false, false, 0},
      {"blocked beats a stored force without access", ">=100",
       {Stored(records::kSelectionBlocked, "LOCAL"), Stored(records::kSelectionForced, "LOCAL")}, kNone, false, false, false, 0},
      {"override forced", "", {}, records::kOverrideForced | records::kOverrideDefaultArea, false, true, true,
       kNodeForced | kNodeDefault},
      {"override forced needs access", ">=100", {}, records::kOverrideForced, false, false, false, 0},
      {"default, known caller", "", {}, records::kOverrideDefaultArea, false, true, false, kNodeDefault},
      {"default, new caller", "", {}, records::kOverrideDefaultArea, true, true, true, kNodeDefault},
      {"stored plain", "", {Stored(0, "NETMAIL"), Stored(0, "LOCAL")}, kNone, false, true, true, 0},
      {"stored personal marks", "",
       {Stored(records::kSelectionPersonal, "LOCAL"), Stored(records::kSelectionPersonalAndAll, "LOCAL")}, kNone, false, true,
       true, kNodePersonal | kNodePersonalAndAll},
      {"entries after the end are not read", "", {kEnd, Stored(records::kSelectionBlocked, "LOCAL")}, kNone, false,
       true, false, 0},
      {"other tags do not count", ">=100", {Stored(records::kSelectionForced, "NETMAIL")}, kNone, false, false, false, 0},
  };
  for (const Case& c : cases) {
    bbs_.message_areas[2].acs = c.acs;
    overrides_.clear();
    // The override's access string replaces the area's, so it must repeat the one under test; an
    // empty one would let the caller in and spoil the cases without access.
    if (c.override_flags != kNone) overrides_["LOCAL"] = LocalOverride(c.override_flags, c.acs);
    selections_ = c.stored;
    new_caller_ = c.new_caller;
    Build();
    const AreaNode* local = Node("LOCAL");
    ASSERT_EQ(local != nullptr, c.listed) << c.what;
    EXPECT_EQ(Names().size(), c.listed ? 4u : 3u) << c.what << ": the other areas stay";
    if (local == nullptr) continue;
    EXPECT_EQ(local->selected, c.selected) << c.what;
    EXPECT_EQ(local->flags, c.flags) << c.what;
    EXPECT_EQ(list_.default_area_exists(), (c.flags & kNodeDefault) != 0) << c.what;
  }
}

TEST_F(AreaListTest, StoredSelectionsStopAfter512Entries) {
  selections_.assign(records::kAreaSelectionCount, Stored(0, "NETMAIL"));
  // This block lies just behind the kAreaSelectionCount entries that are read, so LOCAL must stay
  // listed.
  selections_.push_back(Stored(records::kSelectionBlocked, "LOCAL"));
  Build();
  ASSERT_NE(Node("LOCAL"), nullptr);
  EXPECT_FALSE(Node("LOCAL")->selected);
  EXPECT_TRUE(Node("NETMAIL")->selected);
}

TEST_F(AreaListTest, DivisionRecordsAreListedOnlyWhenAStoredSelectionForcesThem) {
  // LOCAL and INNER turn into the begin and end of a division, which is a heading rather than an
  // area to read. LOCAL's forced override must not bring it back.
  bbs_.message_areas[2].attributes = maximus::kAreaDivisionBegin;
  bbs_.message_areas[3].attributes = maximus::kAreaDivisionEnd;
  overrides_["LOCAL"] = LocalOverride(records::kOverrideForced | records::kOverrideDefaultArea, "");
  selections_ = {Stored(records::kSelectionForced, "INNER")};
  Build();
  EXPECT_EQ(Names(), (std::vector<std::string>{"NETMAIL", "FIDOTECH", "INNER"}));
  EXPECT_EQ(Node("INNER")->flags, kNodeStoredForced);
  // INNER is absent from the lookups too: the stored force lists it without asking for an
  // override.
  EXPECT_EQ(looked_up_, (std::vector<std::string>{"NETMAIL", "FIDOTECH"})) << "no override for a division";
}

TEST_F(AreaListTest, OverrideFieldsReplaceTheAreasCutToTheirFields) {
  // Longer than the 49 characters a description keeps, so the cut shows below; the 61-character
  // origin fits whole.
  const std::string long_description(60, 'D');
  const std::string long_origin(61, 'O');
  // Of the three flags set here only kOverrideCarriedFlag may reach the loaded record; the default
  // mark and 0x0100 must be gone.
  overrides_["FIDOTECH"] = Override(records::kOverrideCarriedFlag | records::kOverrideDefaultArea | 0x0100,
                                    "tech", long_description, long_origin, "", std::string(45, 'W'));
  overrides_["LOCAL"] = Override(0, "LOCAL", "", "", ">=200");
  overrides_["NETMAIL"] = Override(0, "", "Private netmail");
  level_ = 5;  // below FIDOTECH's own ">=10", which the override empties
  Build();
  // The node's name is in capitals, while the record loaded below keeps "tech" as written. INNER
  // survives the low level because its access file raises John Smith to 100.
  EXPECT_EQ(Names(), (std::vector<std::string>{"TECH", "INNER"}))
      << "LOCAL's override ACS denies, NETMAIL's empty number leaves it nameless";

  // The position counts listed nodes, not entries of the index file: 0 is FIDOTECH here, although
  // NETMAIL comes first on disk.
  list_.SetCurrent(0);
  AreaRecord area;
  ASSERT_TRUE(list_.LoadCurrentArea(area));
  EXPECT_EQ(area.name, "tech");
  EXPECT_EQ(area.tag, "FIDOTECH");
  EXPECT_EQ(area.description, long_description.substr(0, 49));
  EXPECT_EQ(area.origin, long_origin);
  EXPECT_EQ(area.read_acs, "");
  EXPECT_EQ(area.write_acs, std::string(40, 'W'));
  EXPECT_EQ(area.override_flags, records::kOverrideCarriedFlag);
  EXPECT_EQ(area.path, bbs_.Dos("MSG\\FIDOTECH"));
  EXPECT_EQ(area.base_type, qvtest::kFixtureBaseSquish);
  EXPECT_EQ(area.attributes, maximus::kAreaPublic | maximus::kAreaEchomail);

  // INNER has no override. Loading it into the same record must replace FIDOTECH's write access
  // string and flags with its own empty values.
  list_.SetCurrent(1);
  ASSERT_TRUE(list_.LoadCurrentArea(area));
  EXPECT_EQ(area.tag, "INNER");
  EXPECT_EQ(area.access_file, bbs_.Dos("MAX\\INNER.ACC"));
  EXPECT_EQ(area.write_acs, "");
  EXPECT_EQ(area.override_flags, 0);

  // One past the last node is accepted as a position, but loading from there must fail.
  list_.SetCurrent(list_.nodes().size());
  EXPECT_FALSE(list_.LoadCurrentArea(area));
}

TEST_F(AreaListTest, OneNameOfTenCharactersNumbersEveryArea) {
  for (int i = 0; i < 7; ++i) {
    bbs_.message_areas.push_back({.name = "EXTRA" + std::to_string(i), .tag = "EXTRA" + std::to_string(i)});
  }
  // Ten characters, one more than a node keeps, so the length has to be taken from the full name
  // for the numbering to start.
  bbs_.message_areas[2].name = "LOCALCHATS";
  Build();
  ASSERT_EQ(list_.nodes().size(), 11u);
  EXPECT_EQ(list_.nodes()[2].name, "LOCALCHAT") << "the node keeps nine characters";
  EXPECT_EQ(list_.longest_name_length(), 10u);
  list_.AssignAreaIds();
  // After the numbering this is the width of the ids: the last of 11 areas is "11", two
  // characters.
  EXPECT_EQ(list_.longest_name_length(), 2u);
  for (std::size_t i = 0; i < list_.nodes().size(); ++i) {
    EXPECT_EQ(PacketAreaId(list_.nodes()[i]), std::to_string(i + 1));
  }
}

TEST_F(AreaListTest, ListedNamesGetUniquePacketIds) {
  bbs_.message_areas = {
      {.name = "FIDOTECH", .tag = "T1"}, {.name = "FIDOTEST", .tag = "T2"}, {.name = "FIDOTXYZ", .tag = "T3"},
      {.name = "FIDOT", .tag = "T4"},    {.name = "FIDOSOFT", .tag = "T5"}, {.name = "fido1", .tag = "T6"},
  };
  Build();
  list_.AssignAreaIds();
  std::vector<std::string> ids;
  for (const AreaNode& node : list_.nodes()) ids.push_back(PacketAreaId(node));
  // "fido1" is listed in capitals and would repeat FIDOTECH's id, so it gets the next free number,
  // 5. FIDOSOFT shares its first five letters with no other name and is only cut.
  EXPECT_EQ(ids, (std::vector<std::string>{"FIDO1", "FIDO2", "FIDO3", "FIDO4", "FIDOS", "FIDO5"}));
}

TEST_F(AreaListTest, DamagedFilesLoseOnlyTheirAreas) {
  struct Case {
    const char* file;
    qvtest::Damage damage;
    std::vector<std::string> names;
  };
  // With kKeep the file keeps its length and the bytes given are written at the offset; any other
  // value is the length the file is cut to.
  constexpr std::size_t kKeep = qvtest::Damage::kKeep;
  // Each area's record start in the data file, so that the damage hits a single area: record[2] +
  // 14 is the tag offset of LOCAL, the third.
  const std::vector<std::size_t> record = qvtest::BuildMessageAreaFiles(bbs_.message_areas).record_offsets;
  // Index entries are 24 bytes with the data offset at byte 20, so 24 + 20 hits FIDOTECH's. A cut
  // at 3 * 24 + 10 leaves three whole entries and ten bytes of INNER's. Each time the other areas
  // must still be listed.
  const Case cases[] = {
      {"MAX/MAREA.DAT", {"tag offset past the heap", kKeep, record[2] + 14, qvtest::U16Bytes(0xFFFF)},
       {"NETMAIL", "FIDOTECH", "INNER"}},
      {"MAX/MAREA.DAT", {"name offset past the heap", kKeep, record[1] + 8, qvtest::U16Bytes(0x8000)},
       {"NETMAIL", "LOCAL", "INNER"}},
      {"MAX/MAREA.DAT", {"no heap", kKeep, record[0] + 4, qvtest::U16Bytes(0)}, {"FIDOTECH", "LOCAL", "INNER"}},
      {"MAX/MAREA.DAT", {"heap past the end", kKeep, record[3] + 4, qvtest::U16Bytes(0xFFFF)},
       {"NETMAIL", "FIDOTECH", "LOCAL"}},
      {"MAX/MAREA.DAT", {"data file cut in a fixed part", record[3] + 30, 0, ""}, {"NETMAIL", "FIDOTECH", "LOCAL"}},
      {"MAX/MAREA.IDX", {"data offset past the end", kKeep, 24 + 20, "\xFF\xFF\xFF\x7F"},
       {"NETMAIL", "LOCAL", "INNER"}},
      {"MAX/MAREA.IDX", {"negative data offset", kKeep, 20, "\xFF\xFF\xFF\xFF"}, {"FIDOTECH", "LOCAL", "INNER"}},
      {"MAX/MAREA.IDX", {"last entry cut short", 3 * 24 + 10, 0, ""}, {"NETMAIL", "FIDOTECH", "LOCAL"}},
  };
  for (const Case& c : cases) {
    // Writes whole files again, so that damage does not pile up from case to case. Build would do
    // this after the damage and undo it, hence BuildList.
    bbs_.Write();
    const std::string path = bbs_.Linux(c.file);
    qvtest::WriteFixtureFile(path, qvtest::Damaged(qvtest::ReadFixtureFile(path), c.damage));
    BuildList();
    EXPECT_FALSE(result_.has_value()) << c.damage.what;
    EXPECT_EQ(Names(), c.names) << c.damage.what;
  }
}

TEST_F(AreaListTest, MissingIndexEndsTheStartUp) {
  bbs_.Write();
  std::filesystem::remove(bbs_.Linux("MAX/MAREA.IDX"));
  // The fixture does not check whether the files opened, so the missing index reaches the list's
  // own Build, which must answer with a result instead of nodes.
  BuildList();
  ASSERT_TRUE(result_.has_value());
  const std::string message = "Unable to open '" + bbs_.MessageAreaBase() + ".IDX'; aborting.";
  EXPECT_EQ(result_->log_text, message);
  ASSERT_EQ(result_->texts.size(), 1u);
  EXPECT_EQ(result_->texts[0].color, 12);
  EXPECT_EQ(result_->exit_code, 1);
}

TEST_F(AreaListTest, NewCallerSeesAndKeepsTheDefaultAreas) {
  // The live line must be open before the areas are shown. In plain graphics mode the output can
  // be compared character by character.
  qvtest::LiveComm live(true, kGraphicsPlain);
  ASSERT_TRUE(live.opened());
  overrides_["LOCAL"] = LocalOverride(records::kOverrideDefaultArea, "");
  overrides_["INNER"] = Override(records::kOverrideDefaultArea, "INNER", "Members only");
  new_caller_ = true;
  Build();
  ASSERT_TRUE(list_.default_area_exists());
  EXPECT_TRUE(Node("LOCAL")->selected);
  EXPECT_TRUE(Node("INNER")->selected);
  EXPECT_FALSE(Node("NETMAIL")->selected);

  // Shows the selected default areas and also adds them to the selections passed in, which start
  // out empty here.
  list_.ShowDefaultAreas(selections_);
  const std::string shown = "    LOCAL   Local chatter\r\n    INNER   Members only\r\n\r\n";
  ASSERT_NE(live.line().WaitFor(shown), std::string::npos) << live.line().Received();
  // WaitFor only proves that the text arrived; this comparison also rules out extra output before
  // it.
  EXPECT_EQ(live.line().Received(), shown);
  EXPECT_EQ(selections_[0].tag_crc, support::Crc32String("LOCAL"));
  EXPECT_EQ(selections_[1].tag_crc, support::Crc32String("INNER"));
  EXPECT_EQ(selections_[0].flags, 0);
  EXPECT_EQ(selections_.size(), 2u);
}

TEST_F(AreaListTest, DefaultAreaThatCanNoLongerBeReadIsPassedOver) {
  qvtest::LiveComm live(true, kGraphicsPlain);
  ASSERT_TRUE(live.opened());
  overrides_["LOCAL"] = LocalOverride(records::kOverrideDefaultArea, "");
  overrides_["INNER"] = Override(records::kOverrideDefaultArea, "INNER", "Members only");
  new_caller_ = true;
  Build();
  // The data file changes under the session: LOCAL's tag is gone.
  const std::vector<std::size_t> record = qvtest::BuildMessageAreaFiles(bbs_.message_areas).record_offsets;
  qvtest::PatchFixtureFile(bbs_.Linux("MAX/MAREA.DAT"), record[2] + 14, qvtest::U16Bytes(0xFFFF));

  // LOCAL's node is still in the list and marked as default, so the loss is noticed only when its
  // record is read for showing. LOCAL must then be neither shown nor added to the selections.
  list_.ShowDefaultAreas(selections_);
  const std::string shown = "    INNER   Members only\r\n\r\n";
  ASSERT_NE(live.line().WaitFor(shown), std::string::npos) << live.line().Received();
  EXPECT_EQ(live.line().Received(), shown);
  ASSERT_EQ(selections_.size(), 1u);
  EXPECT_EQ(selections_[0].tag_crc, support::Crc32String("INNER"));
}

TEST_F(AreaListTest, OverrideFilesOfTheSetupProgramAreFoundByTag) {
  // The index library must be started before an override file is opened, and is shut down only
  // after the last one is closed.
  ASSERT_EQ(indexlib::InitIndexLibrary(5, 512), 1);
  {
    // The block ends the editor's life, so the override file is no longer held for editing when
    // the door side opens it for reading.
    overrides::OverrideFile editor;
    ASSERT_TRUE(editor.OpenForEditing(dir_.path()));
    // The tag is written in lower case and must still be found for the area INNER.
    records::AreaOverride inner = overrides::BlankOverride(
        {.name = "Inner", .tag = "inner", .description = "The inner circle", .origin = "", .read_acs = ">=30"}, "");
    inner.flags = records::kOverrideForced | records::kOverrideDefaultArea;
    ASSERT_GE(editor.Append(inner), 0);
    records::AreaOverride netmail = overrides::BlankOverride(
        {.name = "Netmail", .tag = "NETMAIL", .description = "Mail", .origin = "", .read_acs = ""}, "");
    netmail.flags = records::kOverrideLeftOut;
    ASSERT_GE(editor.Append(netmail), 0);
  }
  overrides::OverrideFile door_side;
  ASSERT_TRUE(door_side.OpenForReading(dir_.path()));
  // Without a lookup function the overrides on disk have no effect: NETMAIL stays listed although
  // its override leaves it out.
  use_overrides_ = false;
  bbs_.Write();
  BuildList();
  ASSERT_FALSE(result_.has_value());
  EXPECT_EQ(Names(), (std::vector<std::string>{"NETMAIL", "FIDOTECH", "LOCAL", "INNER"})) << "no lookup given";

  // Starts from a fresh list and freshly opened files. Build is called directly because BuildList
  // would use the fixture's map instead of the override file.
  list_ = AreaList{};
  index_ = dosfs::File::Open(bbs_.MessageAreaBase() + ".IDX", dosfs::kRead);
  data_ = dosfs::File::Open(bbs_.MessageAreaBase() + ".DAT", dosfs::kRead);
  result_ = list_.Build({.area_base = bbs_.MessageAreaBase(), .index = &index_, .data = &data_,
                         .overrides = LookupIn(door_side)},
                        AreaListCaller{.level = 30, .bbs_name = "John Smith"});
  ASSERT_FALSE(result_.has_value());
  EXPECT_EQ(Names(), (std::vector<std::string>{"FIDOTECH", "LOCAL", "INNER"}));
  EXPECT_EQ(Node("INNER")->flags, kNodeForced | kNodeDefault);
  EXPECT_TRUE(Node("INNER")->selected);
  // Position 2 is INNER now that NETMAIL is gone; its description must come from the override
  // file.
  list_.SetCurrent(2);
  AreaRecord area;
  ASSERT_TRUE(list_.LoadCurrentArea(area));
  EXPECT_EQ(area.description, "The inner circle");
  door_side.Close();
  EXPECT_EQ(indexlib::ExitIndexLibrary(), 1);
}

}  // namespace
}  // namespace door
