// The built help file against the setup program's own screens: every help
// category a screen, menu, field or list sets has a topic with text, every
// link leads to a topic, and every topic can be reached from the index;
// all read through the Video library's own help-file reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>

#include "platform/fs/dos_fs.h"
#include "setup/lists/list_help.h"
#include "setup/screens/screen_help.h"
#include "video/help.h"
#include "video/help_file.h"
#include "video/help_text.h"

namespace setuptest {
namespace {

class SetupHelpFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = dosfs::File::Open(QV_SETUP_HELP_FILE, dosfs::kRead);
    ASSERT_TRUE(file_.IsOpen()) << QV_SETUP_HELP_FILE;
    std::uint8_t header[84];
    ASSERT_EQ(file_.Read(header, sizeof header), static_cast<std::int64_t>(sizeof header));
    highest_ = static_cast<std::int16_t>(header[82] | header[83] << 8);
    for (std::int16_t t = 0; t <= highest_; ++t) {
      std::string text;
      const video::HelpStatus status = video::ReadHelpTopic(file_, t, video::kHelpFileVersion, &text);
      if (status == video::HelpStatus::kOk) {
        topics_[t] = text;
      } else {
        ASSERT_EQ(status, video::HelpStatus::kNoHelp) << "topic " << t;
      }
    }
  }

  dosfs::File file_;
  std::int16_t highest_ = 0;
  std::map<int, std::string> topics_;
};

std::set<int> AllSetupCategories() {
  std::set<int> all;
  for (int c : setup::SetupScreenHelpCategories()) all.insert(c);
  for (int c : setup::ListEditorHelpCategories()) all.insert(c);
  all.erase(0);
  return all;
}

TEST_F(SetupHelpFileTest, EveryCategoryOfTheScreensHasATopicWithText) {
  const std::set<int> categories = AllSetupCategories();
  // The tables reach every screen: the main menu, a field of the first
  // screen and one of the list editors at least.
  for (int c : {1001, 1200, 1604}) EXPECT_TRUE(categories.count(c)) << c;
  for (int c : categories) {
    SCOPED_TRACE(c);
    ASSERT_TRUE(topics_.count(c)) << "no topic for help category " << c;
    const std::string& text = topics_.at(c);
    EXPECT_NE(text.find_first_not_of(" \n"), std::string::npos);
    EXPECT_EQ(text.back(), '\n');
  }
}

TEST_F(SetupHelpFileTest, EveryLinkLeadsToATopicAndTheIndexReachesEveryTopic) {
  ASSERT_TRUE(topics_.count(0)) << "the index";
  std::map<int, std::set<int>> links;
  for (const auto& [topic, text] : topics_) {
    for (const video::HelpLine& line : video::ParseHelpText(text)) {
      EXPECT_LE(line.cells.size(), 76u) << "topic " << topic << " is wider than the help window";
      for (const video::HelpLink& link : line.links) {
        EXPECT_TRUE(topics_.count(link.target)) << "topic " << topic << " links to " << link.target;
        links[topic].insert(link.target);
      }
    }
  }
  std::set<int> reached{0};
  std::deque<int> next{0};
  while (!next.empty()) {
    const int t = next.front();
    next.pop_front();
    for (int target : links[t]) {
      if (reached.insert(target).second) next.push_back(target);
    }
  }
  for (const auto& [topic, text] : topics_) EXPECT_TRUE(reached.count(topic)) << "topic " << topic << " unreachable";
}

// The index and the main menu's topic name each screen by a link; the
// Linux edition's screens leave out the DOS edition's memory and swap
// items, so no screen may be named by the topic of such an item.
TEST_F(SetupHelpFileTest, TheIndexAndTheMainMenuLeadToNoTopicOfADosOnlyItem) {
  const setup::HelpCategoryList dos_only = setup::DosOnlyHelpCategories();
  for (int c : {300, 303, 1101}) EXPECT_NE(std::count(dos_only.begin(), dos_only.end(), c), 0) << c;
  for (int topic : {0, 1001}) {
    ASSERT_TRUE(topics_.count(topic));
    std::set<int> targets;
    for (const video::HelpLine& line : video::ParseHelpText(topics_.at(topic))) {
      for (const video::HelpLink& link : line.links) {
        targets.insert(link.target);
        EXPECT_EQ(std::count(dos_only.begin(), dos_only.end(), link.target), 0)
            << "topic " << topic << " links to the DOS-only topic " << link.target;
      }
    }
    // The Options and Toggles screen has a topic of its own.
    EXPECT_TRUE(targets.count(318)) << "topic " << topic;
  }
}

}  // namespace
}  // namespace setuptest
