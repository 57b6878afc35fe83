// Nodelist lookups against nodelist files written byte by byte in a fresh
// directory: listed nodes, points, unlisted nodes and damaged files.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "door/nodelist/node_lookup.h"
#include "door/nodelist/nodex.h"
#include "indexlib/index_library.h"
#include "tests/support/common/temp_dir.h"
#include "tests/support/nodelist/nodelist_files.h"

namespace {

using door::LookupNode;
using door::NodeLookup;
using support::FidoAddress;

constexpr std::uint8_t kVersion6 = 6;
constexpr std::uint8_t kVersion7 = 7;

// The directory field is not compared here, so a failed lookup is judged by flag, name and cost.
void ExpectUnlisted(const NodeLookup& found) {
  EXPECT_EQ(found.listed, 0);
  EXPECT_EQ(found.system_name, "Unlisted Node");
  EXPECT_EQ(found.cost, 0);
}

// Replaces the bytes of a file from `offset` on, or cuts it there when
// `bytes` is empty.
void Damage(const qvtest::TempDir& dir, const std::string& name, std::size_t offset,
            const std::string& bytes = {}) {
  // The file is read whole, changed in memory and written back. A failed ASSERT_LE leaves this
  // function but not the calling test, which then goes on with the undamaged file.
  std::string file = dir.ReadFile(name);
  ASSERT_LE(offset, file.size());
  if (bytes.empty()) {
    file.resize(offset);
  } else {
    file.replace(offset, bytes.size(), bytes);
  }
  dir.WriteFile(name, file);
}

TEST(NodelistKind, FollowsTheVersionByte) {
  struct Case {
    std::uint8_t version;
    door::NodelistKind kind;
  };
  // 5 and 8 stand right beside the two supported values, so a range check that is off by one shows
  // up here.
  const Case cases[] = {{6, door::NodelistKind::kVersion6},
                        {7, door::NodelistKind::kVersion7},
                        {32, door::NodelistKind::kUnsupported},
                        {0, door::NodelistKind::kNone},
                        {5, door::NodelistKind::kNone},
                        {8, door::NodelistKind::kNone}};
  for (const Case& c : cases) {
    EXPECT_EQ(door::NodelistKindFromVersion(c.version), c.kind) << int(c.version);
  }
}

// ---- Version 6 ----

class Version6Lookup : public ::testing::Test {
 protected:
  void SetUp() override {
    qvtest::WriteVersion6Nodelist(dir_.path(), {
        {100, 1, 25, "First Of Net 100"},
        {200, 7, 40, "Zone One Node"},
        {200, 7, 99, "Same Net And Node Elsewhere"},
        {300, 5, 12, std::string(60, 'L')},
    });
  }
  NodeLookup Find(FidoAddress address) { return LookupNode(address, dir_.path(), kVersion6); }
  qvtest::TempDir dir_;
};

TEST_F(Version6Lookup, FindsTheNodeByNetAndNode) {
  const NodeLookup found = Find({1, 200, 7, 0});
  EXPECT_EQ(found.listed, 1);
  EXPECT_EQ(found.cost, 40);
  EXPECT_EQ(found.system_name, "Zone One Node");
  EXPECT_EQ(found.directory, dir_.path() + "/") << "a Linux directory keeps its separator";
}

// The query uses zone 3 and point 4, while the entries carry net and node alone. Cost 40 rather
// than 99 shows that the search took the earlier of the two 200/7 entries.
TEST_F(Version6Lookup, FirstEntryWinsAndZoneAndPointAreNotCompared) {
  const NodeLookup found = Find({3, 200, 7, 4});
  EXPECT_EQ(found.listed, 1);
  EXPECT_EQ(found.cost, 40);
  EXPECT_EQ(found.system_name, "Zone One Node");
}

TEST_F(Version6Lookup, LongNameIsCutToTheField) {
  const NodeLookup found = Find({1, 300, 5, 0});
  EXPECT_EQ(found.listed, 1);
  EXPECT_EQ(found.system_name, std::string(49, 'L'));
}

TEST_F(Version6Lookup, UnlistedNodeAfterAListedOneStartsFresh) {
  // The listed node is looked up first: if a result carried anything over from the call before,
  // cost 25 or that node's name would turn up in the next two.
  EXPECT_EQ(Find({1, 100, 1, 0}).cost, 25);
  ExpectUnlisted(Find({1, 100, 2, 0}));
  ExpectUnlisted(Find({1, 1, 100, 0}));  // node and net swapped
}

TEST_F(Version6Lookup, DamagedOrMissingFilesMeanNotListed) {
  struct Case {
    const char* what;
    std::function<void(const qvtest::TempDir&)> damage;
    FidoAddress address;
  };
  // The offsets follow from 128-byte data records and 4-byte index entries, with 300/5 as the
  // fourth of each. 3 * 128 + 100 = 484 ends the data 100 bytes into that record, 2 * 128 = 256
  // keeps two whole records, and 3 * 4 + 2 = 14 leaves half of its index entry.
  const Case cases[] = {
      {"data file cut inside the record", [](auto& d) { Damage(d, "NODELIST.DAT", 3 * 128 + 100); },
       {1, 300, 5, 0}},
      {"data file ends before the record", [](auto& d) { Damage(d, "NODELIST.DAT", 2 * 128); },
       {1, 300, 5, 0}},
      {"index entry cut in half",
       [](auto& d) { Damage(d, "NODELIST.IDX", 3 * 4 + 2); }, {1, 300, 5, 0}},
      {"data file missing",
       [](auto& d) { std::filesystem::remove(d / "NODELIST.DAT"); }, {1, 100, 1, 0}},
      {"index file missing",
       [](auto& d) { std::filesystem::remove(d / "NODELIST.IDX"); }, {1, 100, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qvtest::TempDir dir;
    qvtest::WriteVersion6Nodelist(dir.path(), {{100, 1, 25, "A"}, {200, 7, 40, "B"},
                                               {200, 7, 99, "C"}, {300, 5, 12, "D"}});
    c.damage(dir);
    ExpectUnlisted(LookupNode(c.address, dir.path(), kVersion6));
    // The entries before the damage still work.
    if (std::filesystem::exists(dir / "NODELIST.IDX") &&
        std::filesystem::exists(dir / "NODELIST.DAT")) {
      EXPECT_EQ(LookupNode({1, 100, 1, 0}, dir.path(), kVersion6).listed, 1);
    }
  }
}

TEST_F(Version6Lookup, IndexLargerThanOneReadFindsLateEntries) {
  std::vector<qvtest::Version6Node> nodes;
  for (std::uint16_t i = 0; i < 3000; ++i) nodes.push_back({10, i, i, "N" + std::to_string(i)});
  qvtest::WriteVersion6Nodelist(dir_.path(), nodes);
  // At 4 bytes an entry, 1023 and 1024 lie on the two sides of the 4096-byte mark, where a reader
  // that works in blocks must carry the record number on correctly; 0 and 2999 are the ends.
  for (std::uint16_t node : {0, 1023, 1024, 2999}) {
    const NodeLookup found = Find({1, 10, node, 0});
    EXPECT_EQ(found.listed, 1) << node;
    EXPECT_EQ(found.cost, node);
    EXPECT_EQ(found.system_name, "N" + std::to_string(node));
  }
  ExpectUnlisted(Find({1, 10, 3000, 0}));
}

// ---- Version 7 ----

// A key of the version 7 index: little-endian words.
std::string Key(std::vector<std::uint16_t> words) {
  std::string key;
  for (std::uint16_t w : words) {
    // Low byte first whatever the host's byte order: Key({2, 250, 10}) gives 02 00 FA 00 0A 00,
    // six bytes, and a point adds two more.
    key += static_cast<char>(w & 0xFF);
    key += static_cast<char>(w >> 8);
  }
  return key;
}


// Holds a version 7 nodelist written from nodes_ before each test. offsets_[i] is where the record
// of nodes_[i] starts in NODEX.DAT, which the damage test needs to hit a chosen record.
class Version7Lookup : public ::testing::Test {
 protected:
  void SetUp() override {
    offsets_ = qvtest::WriteVersion7Nodelist(dir_.path(), nodes_, door::CompareNodexKey);
  }
  NodeLookup Find(FidoAddress address) { return LookupNode(address, dir_.path(), kVersion7); }

  qvtest::TempDir dir_;
  // Node 10 of net 250 occurs in two zones and with a point, each time with another cost, so a
  // lookup that drops part of the address gives a visibly wrong result. The zone 1 entry must stay
  // last, because the damage test cuts the data file by its offset.
  std::vector<qvtest::Version7Node> nodes_ = {
      {2, 250, 10, 0, 30, "NORTH-EAST HUB SYSTEM"},
      {2, 250, 10, 3, 0, "POINT THREE"},
      {2, 250, 11, 0, 75, "1234"},
      {1, 250, 10, 0, 5, "OTHER ZONE", "", ""},
  };
  std::vector<std::int32_t> offsets_;
};

TEST_F(Version7Lookup, AllCapitalNameComesOutInCapitalisedWords) {
  const NodeLookup found = Find({2, 250, 10, 0});
  EXPECT_EQ(found.listed, 1);
  EXPECT_EQ(found.cost, 30);
  EXPECT_EQ(found.system_name, "North-East Hub System");
}

TEST_F(Version7Lookup, NameWithoutLettersStaysAndZoneTellsNodesApart) {
  const NodeLookup digits = Find({2, 250, 11, 0});
  EXPECT_EQ(digits.system_name, "1234");
  EXPECT_EQ(digits.cost, 75);
  const NodeLookup other = Find({1, 250, 10, 0});
  EXPECT_EQ(other.system_name, "Other Zone");
  EXPECT_EQ(other.cost, 5);
}

TEST_F(Version7Lookup, ListedPointFindsItsOwnEntry) {
  const NodeLookup found = Find({2, 250, 10, 3});
  EXPECT_EQ(found.listed, 1);
  EXPECT_EQ(found.system_name, "Point Three");
  EXPECT_EQ(found.cost, 0);
}

TEST_F(Version7Lookup, UnlistedPointFindsItsBossNode) {
  // No entry has point 4, so the result comes from 2:250/10 itself, and listed is 1 although the
  // exact address is not in the index.
  const NodeLookup found = Find({2, 250, 10, 4});
  EXPECT_EQ(found.listed, 1);
  EXPECT_EQ(found.system_name, "North-East Hub System");
  EXPECT_EQ(found.cost, 30);
}

TEST_F(Version7Lookup, UnlistedNodesAndTheirPoints) {
  // The stored keys run from 1:250/10 to 2:250/11. Four of these addresses sort after the last key
  // and 0:0/0 sorts before the first. 2:250/12.1 has no boss node to fall back on either.
  for (FidoAddress address : {FidoAddress{2, 250, 12, 0}, FidoAddress{2, 250, 12, 1},
                              FidoAddress{3, 250, 10, 0}, FidoAddress{2, 251, 0, 0},
                              FidoAddress{0, 0, 0, 0}}) {
    SCOPED_TRACE(std::to_string(address.zone) + ":" + std::to_string(address.net) + "/" +
                 std::to_string(address.node) + "." + std::to_string(address.point));
    ExpectUnlisted(Find(address));
  }
}

TEST_F(Version7Lookup, OtherVersionsFindNothingInTheSameDirectory) {
  for (std::uint8_t version : {std::uint8_t{32}, std::uint8_t{0}, std::uint8_t{6}}) {
    ExpectUnlisted(LookupNode({2, 250, 10, 0}, dir_.path(), version));
  }
}

TEST_F(Version7Lookup, DamagedOrMissingFilesMeanNotListed) {
  const std::size_t first = static_cast<std::size_t>(offsets_[0]);
  const std::size_t last = static_cast<std::size_t>(offsets_[3]);
  const std::string last_record = qvtest::Version7Record(nodes_[3]);
  struct Case {
    const char* what;
    std::function<void(const qvtest::TempDir&)> damage;
    FidoAddress address;
  };
  // Zone is the word at offset 0 of a record and node the word at offset 4, so the first two cases
  // turn 2:250/10 into zone 9 and node 11 while the index still leads there. The explicit length 2
  // keeps the zero byte, which would otherwise end the string. The cuts are aimed at the zone 1
  // record at the end of the file.
  const Case cases[] = {
      {"stale index: the record names another zone",
       [&](auto& d) { Damage(d, "NODEX.DAT", first, std::string("\x09\x00", 2)); },
       {2, 250, 10, 0}},
      {"stale index: the record names another node",
       [&](auto& d) { Damage(d, "NODEX.DAT", first + 4, std::string("\x0b\x00", 2)); },
       {2, 250, 10, 0}},
      {"data file cut inside a head", [&](auto& d) { Damage(d, "NODEX.DAT", last + 10); },
       {1, 250, 10, 0}},
      {"data file cut inside the packed name",
       [&](auto& d) { Damage(d, "NODEX.DAT", last + last_record.size() - 1); }, {1, 250, 10, 0}},
      {"data file ends before the record", [&](auto& d) { Damage(d, "NODEX.DAT", last); },
       {1, 250, 10, 0}},
      {"index control block overwritten",
       [&](auto& d) { Damage(d, "NODEX.NDX", 0, std::string(64, '\x5a')); }, {2, 250, 10, 0}},
      {"index cut to a few bytes", [&](auto& d) { Damage(d, "NODEX.NDX", 7); }, {2, 250, 10, 0}},
      {"index empty", [&](auto& d) { Damage(d, "NODEX.NDX", 0); }, {2, 250, 10, 0}},
      {"index missing", [&](auto& d) { std::filesystem::remove(d / "NODEX.NDX"); },
       {2, 250, 10, 0}},
      {"data file missing", [&](auto& d) { std::filesystem::remove(d / "NODEX.DAT"); },
       {2, 250, 10, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qvtest::TempDir dir;
    qvtest::WriteVersion7Nodelist(dir.path(), nodes_, door::CompareNodexKey);
    c.damage(dir);
    ExpectUnlisted(LookupNode(c.address, dir.path(), kVersion7));
  }
  // Lookups that break off early must also shut down the index library they started, or buffers
  // would still be counted here.
  EXPECT_EQ(indexlib::GetIndexBufferCount(), 0);
}

TEST_F(Version7Lookup, IndexValueOutsideTheDataFileMeansNotListed) {
  ASSERT_EQ(indexlib::InitIndexLibrary(0, 0), 1);
  indexlib::IndexHandle* index =
      indexlib::CreateIndex(dir_ / "NODEX.NDX", door::CompareNodexKey, 0);
  ASSERT_NE(index, nullptr);
  // Both addresses have a key in the index, so it is the stored record position that must be
  // refused. 0x7FFFFFF0 is 15 below the largest 32-bit signed value, so adding 16 or more to it in
  // that type would overflow.
  const std::string negative = Key({2, 250, 10});
  const std::string far = Key({2, 250, 11});
  ASSERT_EQ(indexlib::InsertIndexKey(index, negative.data(), 6, -22, 0), 1);
  ASSERT_EQ(indexlib::InsertIndexKey(index, far.data(), 6, 0x7FFFFFF0, 0), 1);
  // The index has to be closed and the library stopped before the lookups, which then open the
  // finished file on their own.
  ASSERT_EQ(indexlib::CloseIndex(index), 1);
  ASSERT_EQ(indexlib::ExitIndexLibrary(), 1);
  ExpectUnlisted(Find({2, 250, 10, 0}));
  ExpectUnlisted(Find({2, 250, 11, 0}));
}

TEST_F(Version7Lookup, LeavesARunningIndexLibraryAndItsOpenIndexesAlone) {
  ASSERT_EQ(indexlib::InitIndexLibrary(8, 1024), 1);
  indexlib::IndexHandle* overrides = indexlib::CreateIndex(dir_ / "OVERRIDE.IDX", nullptr, 0);
  ASSERT_NE(overrides, nullptr);
  ASSERT_EQ(indexlib::InsertIndexKey(overrides, "MUFFIN", 6, 42, 0), 1);

  EXPECT_EQ(Find({2, 250, 10, 4}).system_name, "North-East Hub System");
  ExpectUnlisted(Find({2, 250, 12, 0}));

  // Unchanged numbers mean the lookups neither stopped the library nor started it again with
  // settings of their own.
  EXPECT_EQ(indexlib::GetIndexBufferCount(), 8);
  EXPECT_EQ(indexlib::GetIndexBufferSize(), 1024);
  std::int32_t value = 0;
  EXPECT_EQ(indexlib::FindIndexKey(overrides, "MUFFIN", 6, &value), indexlib::kFindExact);
  EXPECT_EQ(value, 42);
  EXPECT_EQ(indexlib::CloseIndex(overrides), 1);
  EXPECT_EQ(indexlib::ExitIndexLibrary(), 1);
}

TEST_F(Version7Lookup, StartsAndStopsTheIndexLibraryWhenNotRunning) {
  ASSERT_EQ(indexlib::GetIndexBufferCount(), 0);
  EXPECT_EQ(Find({2, 250, 10, 0}).listed, 1);
  // Back at 0 after the lookup, so the library was stopped again; the second lookup shows that it
  // can be started once more.
  EXPECT_EQ(indexlib::GetIndexBufferCount(), 0);
  EXPECT_EQ(Find({2, 250, 10, 0}).listed, 1);
}

// ---- key order and packed names ----

int Compare(const std::string& a, const std::string& b) {
  return door::CompareNodexKey(reinterpret_cast<const std::uint8_t*>(a.data()),
                               static_cast<std::int16_t>(a.size()),
                               reinterpret_cast<const std::uint8_t*>(b.data()),
                               static_cast<std::int16_t>(b.size()));
}

TEST(CompareNodexKey, OrdersByUnsignedWordsThenLength) {
  struct Case {
    std::string a, b;
    int expected;
  };
  // Little-endian 0x0100 is 00 01 and 0x00FF is FF 00, so a plain byte comparison would order them
  // the other way round. 0x8000 read as signed would be negative and sort before 0x7FFF. Length
  // decides only once the shared words are equal: {2, 0, 0} is greater than the longer {1, 9, 9,
  // 9}.
  const Case cases[] = {
      {Key({1, 2, 3}), Key({1, 2, 3}), 0},
      {Key({1, 2, 3}), Key({1, 2, 4}), -1},
      {Key({2, 0, 0}), Key({1, 9, 9, 9}), 1},
      {Key({1, 0x0100, 0}), Key({1, 0x00FF, 0}), 1},   // words, not bytes
      {Key({1, 0x8000, 0}), Key({1, 0x7FFF, 0}), 1},   // unsigned
      {Key({1, 2, 3}), Key({1, 2, 3, 0}), -1},         // the node before its points
      {Key({1, 2, 3, 1}), Key({1, 2, 3}), 1},
      {Key({1, 2, 3, 1}), Key({1, 2, 4}), -1},
      {Key({1, 2, 3}) + "x", Key({1, 2, 3}), 1},       // an odd byte only counts as length
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Compare(c.a, c.b), c.expected);
    EXPECT_EQ(Compare(c.b, c.a), -c.expected);
  }
}

TEST(UnpackNodexName, ThreeCharactersPerWordMostSignificantFirst) {
  const std::uint8_t packed[] = {
      0x93, 0x06,  // 1683 = 1*1600 + 2*40 + 3: "EAN"
      0x00, 0x00,  // blanks
      0x27, 0x00,  // 39: past the alphabet
      0x7F, 0xFA,  // 64127 = 40*1600 + 3*40 + 7: top digit past the alphabet, "NT"
      0x01};       // an odd last byte is no word
  // Four whole words give twelve characters: three for EAN, then three blanks, three from 39 and
  // one from the digit 40, which makes seven, and the two of NT.
  EXPECT_EQ(door::UnpackNodexName(packed, sizeof packed), "EAN" + std::string(7, ' ') + "NT");
  EXPECT_EQ(door::UnpackNodexName(packed, 1), "");
}

TEST(UnpackNodexName, ReadsWhatTheBuilderPacks) {
  const std::string text = "QUIZ-JAX'S 0123456789 BBS";
  // The text has 25 characters, so it takes nine words, and the last word is filled up with two
  // blanks that unpacking keeps.
  const std::string packed = qvtest::PackNodexText(text);
  EXPECT_EQ(door::UnpackNodexName(reinterpret_cast<const std::uint8_t*>(packed.data()),
                                  packed.size()),
            text + "  ");
}

}  // namespace
