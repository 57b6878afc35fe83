/*
 * Checks how area names become short packet ids that are unique within the list. Nodes turns plain
 * names into a node list and measures the longest name, AssignAreaIds changes the nodes in place,
 * and Ids reads back what would be sent. The measured length decides between two schemes: ids cut
 * from the names, with counters where they clash, or plain numbers for all areas once a name has
 * ten characters. In the second scheme the length is also an output.
 */
#include "door/bbs/area_ids.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace door {
namespace {

std::vector<AreaNode> Nodes(const std::vector<std::string>& names, std::size_t& longest) {
  std::vector<AreaNode> nodes;
  longest = 0;
  for (const std::string& name : names) {
    // Measured on the full name, because the node keeps only kNodeNameMax characters and would
    // hide a longer one.
    longest = std::max(longest, name.size());
    nodes.push_back({.name = name.substr(0, kNodeNameMax)});
  }
  return nodes;
}

std::vector<std::string> Ids(const std::vector<AreaNode>& nodes) {
  std::vector<std::string> ids;
  for (const AreaNode& node : nodes) ids.push_back(PacketAreaId(node));
  return ids;
}

struct IdCase {
  const char* what;
  std::vector<std::string> names;
  std::vector<std::string> ids;
};

// Names clash when their first five letters agree; a counter then replaces the fifth, so FIDOTECH
// and FIDOTEST become FIDO1 and FIDO2. A lone FIDOSOFT is only cut to FIDOS. A name that equals an
// id already given moves to a free number, as FIDO1 does when it comes third and becomes FIDO3.
TEST(AreaIdsTest, SharedPrefixesAreNumberedAndEveryIdIsUnique) {
  const IdCase cases[] = {
      {"one prefix", {"FIDOTECH", "FIDOTEST", "FIDOTXYZ"}, {"FIDO1", "FIDO2", "FIDO3"}},
      {"a five-letter name takes part", {"FIDOTECH", "FIDOT", "FIDOTEST"}, {"FIDO1", "FIDO2", "FIDO3"}},
      {"a lone prefix is cut", {"FIDOSOFT", "LOCAL", "NET"}, {"FIDOS", "LOCAL", "NET"}},
      {"two groups", {"FIDOTECH", "LINUXHELP", "FIDOTEST", "LINUXNEWS"},
       {"FIDO1", "LINU1", "FIDO2", "LINU2"}},
      {"equal short names", {"LOCAL", "LOCAL", "LOCAL"}, {"LOCAL", "LOCA1", "LOCA2"}},
      {"a name equal to a numbered id, after it", {"FIDOTECH", "FIDOTEST", "FIDO1"},
       {"FIDO1", "FIDO2", "FIDO3"}},
      {"a name equal to a numbered id, before it", {"FIDO1", "FIDOTECH", "FIDOTEST"},
       {"FIDO1", "FIDO3", "FIDO2"}},
      {"a cut name equal to a short name", {"LOCALNEWS", "LOCAL"}, {"LOCA1", "LOCA2"}},
  };
  for (const IdCase& c : cases) {
    std::size_t longest = 0;
    std::vector<AreaNode> nodes = Nodes(c.names, longest);
    AssignAreaIds(nodes, longest);
    EXPECT_EQ(Ids(nodes), c.ids) << c.what;
  }
}

TEST(AreaIdsTest, CountersPastNineOverwriteMoreOfThePrefix) {
  std::vector<std::string> names;
  // Twelve names that all cut to ABCDE, enough to take the counter to two digits. The id stays
  // five characters long, so number 10 also costs the D: ABC10.
  for (char c = 'A'; c <= 'L'; ++c) names.push_back(std::string("ABCDEFG") + c);
  std::size_t longest = 0;
  std::vector<AreaNode> nodes = Nodes(names, longest);
  AssignAreaIds(nodes, longest);
  const std::vector<std::string> ids = Ids(nodes);
  EXPECT_EQ(ids[0], "ABCD1");
  EXPECT_EQ(ids[1], "ABCD2");
  EXPECT_EQ(ids[8], "ABCD9");
  EXPECT_EQ(ids[9], "ABC10");
  EXPECT_EQ(ids[11], "ABC12");
}

TEST(AreaIdsTest, OneLongNameNumbersEveryArea) {
  struct Case {
    std::size_t areas;
    std::size_t width;
  };
  for (const Case c : {Case{3, 1}, Case{9, 1}, Case{10, 2}, Case{99, 2}, Case{100, 3}}) {
    std::vector<std::string> names(c.areas, "SHORT");
    // The long name stands in the middle, so the numbering must also reach the areas before it.
    names[c.areas / 2] = "TENLETTERS";
    std::size_t longest = 0;
    std::vector<AreaNode> nodes = Nodes(names, longest);
    AssignAreaIds(nodes, longest);
    // The length comes back as the digit count of the last number: 2 for 99 areas, 3 for 100.
    EXPECT_EQ(longest, c.width) << c.areas << " areas";
    EXPECT_EQ(nodes.front().name, "1");
    EXPECT_EQ(nodes.back().name, std::to_string(c.areas));
    EXPECT_EQ(PacketAreaId(nodes.back()), std::to_string(c.areas));
  }
}

// Checks length and uniqueness rather than exact ids. Names such as ABCD1 and ABC10 look just like
// ids the counters produce.
TEST(AreaIdsTest, IdsOfAMixedListAreUniqueAndShort) {
  // Prefix groups, numbered ids meeting real names, and repeated names.
  const std::vector<std::string> names = {
      "ABCDEFGH", "ABCD2",  "ABCDEXYZ", "ABCDE",  "ABCD1", "ABC10", "ABCDE", "ABCDEFGH",
      "ZZ",       "ZZ",     "ZZTOPFAN", "ZZTOP",  "ABCD3", "ABCDQ", "ABCD2", "ABCDEWXY",
      "ABCDEABC", "ABCDE1", "ABCDE2",   "ABCDE3", "ABCD4", "ABCD5", "ABCD6", "ABC11"};
  std::size_t longest = 0;
  std::vector<AreaNode> nodes = Nodes(names, longest);
  AssignAreaIds(nodes, longest);
  std::set<std::string> seen;
  for (const std::string& id : Ids(nodes)) {
    EXPECT_LE(id.size(), kPacketAreaIdMax) << id;
    EXPECT_TRUE(seen.insert(id).second) << "two areas send " << id;
  }
}

}  // namespace
}  // namespace door
