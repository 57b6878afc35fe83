// Damaged bases: every open and read ends with a clear error or the
// messages that are still sound, never a crash or an endless walk.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/bytes/byte_field.h"
#include "platform/msgapi/msgapi.h"
#include "tests/platform/msgapi/msgapi_test_helpers.h"
#include "tests/support/common/temp_dir.h"
#include "tests/support/squish/squish_fixtures.h"

namespace {

using namespace msgapi;
using namespace msgapitest;

void Put32(std::string& s, std::size_t offset, std::uint32_t v) {
  bytes::PutU32(reinterpret_cast<std::uint8_t*>(&s[offset]), v);
}
std::uint32_t Get32(const std::string& s, std::size_t offset) {
  return bytes::GetU32(reinterpret_cast<const std::uint8_t*>(&s[offset]));
}

// Frame offsets of the three messages of the base the cases damage.
std::uint32_t Frame(const qvtest::SquishFiles& f, int n) { return Get32(f.sqi, 12 * (n - 1)); }

struct DamageCase {
  const char* name;
  std::function<void(qvtest::SquishFiles&)> damage;
  bool opens;
  std::vector<std::uint32_t> readable;  // message numbers that still read
  std::uint32_t count;                  // messages the area shows
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class SquishDamage : public ::testing::TestWithParam<DamageCase> {};

void CheckDamage(const DamageCase& c, bool shared_from_open);

// Read plainly, and under the shared lock from the open on, where the data
// file is read through the buffer.
TEST_P(SquishDamage, GivesAClearErrorAndKeepsWhatIsSound) {
  for (const bool shared_from_open : {false, true}) {
    SCOPED_TRACE(shared_from_open ? "shared from the open" : "plain open");
    CheckDamage(GetParam(), shared_from_open);
  }
}

void CheckDamage(const DamageCase& c, bool shared_from_open) {
  qvtest::TempDir dir;
  const std::string base = dir / "BAD";
  ApiSession api;
  qvtest::SquishFiles files = qvtest::BuildSquishBase(qvtest::SquishLayoutOfTexts({"one", "two", "three"}));
  c.damage(files);
  qvtest::WriteSquishFiles(base, files);

  Area area = OpenArea(base, kAreaOpenExisting);
  if (!c.opens) {
    EXPECT_FALSE(area);
    EXPECT_EQ(MsgLastError(), MsgError::kDamaged);
    EXPECT_GT(std::string(MsgLastErrorText()).size(), 10u);
    return;
  }
  ASSERT_TRUE(area) << MsgLastErrorText();
  if (shared_from_open) {
    ASSERT_EQ(area->ops->ShareArea(area.get()), 0);
  }
  EXPECT_EQ(area->numMessages, c.count);
  // A walk of the headers passes over exactly the same messages.
  const auto expect_walk = [&] {
    std::vector<std::uint32_t> walked;
    area->ops->ReadHeaders(
        area.get(), 1, 3,
        [](void* context, std::uint32_t number, const SquishMessageHeader&) {
          static_cast<std::vector<std::uint32_t>*>(context)->push_back(number);
          return true;
        },
        &walked);
    EXPECT_EQ(walked, c.readable);
  };
  const char* texts[] = {"one", "two", "three"};
  for (std::uint32_t n = 1; n <= 3; ++n) {
    Message m;
    const bool sound = std::find(c.readable.begin(), c.readable.end(), n) != c.readable.end();
    const bool read = ReadWhole(area.get(), n, m);
    EXPECT_EQ(read, sound) << "message " << n;
    if (read) {
      EXPECT_EQ(m.text, texts[n - 1]);
    } else {
      EXPECT_NE(MsgLastError(), MsgError::kNone);
    }
  }
  // A whole-message view, read afresh or under the shared lock from the
  // window, passes over exactly the same messages.
  if (shared_from_open) {
    expect_walk();
    ASSERT_EQ(area->ops->UnlockArea(area.get()), 0);
  }
  for (const bool shared : {false, true}) {
    if (shared) {
      ASSERT_EQ(area->ops->ShareArea(area.get()), 0);
    }
    for (std::uint32_t n = 1; n <= 3; ++n) {
      const bool sound = std::find(c.readable.begin(), c.readable.end(), n) != c.readable.end();
      MessageView view;
      const bool read = area->ops->ReadMessageView(area.get(), n, &view) == 0;
      EXPECT_EQ(read, sound) << "message " << n << (shared ? ", shared" : "");
      if (read) {
        EXPECT_EQ(std::string(view.text, view.textLength), texts[n - 1]);
      }
    }
    if (shared) {
      ASSERT_EQ(area->ops->UnlockArea(area.get()), 0);
    }
  }
  expect_walk();
  // Conversions never step outside the index either.
  for (std::uint32_t uid = 0; uid < 6; ++uid) area->ops->UidToMsgn(area.get(), uid, kUidNextBelow);
}

const DamageCase kCases[] = {
    {"ShortHeader", [](qvtest::SquishFiles& f) { f.sqd.resize(100); }, false, {}, 0},
    {"UnknownFrameHeaderSize", [](qvtest::SquishFiles& f) { f.sqd[130] = 30; }, false, {}, 0},
    {"IndexPointsPastTheFile", [](qvtest::SquishFiles& f) { Put32(f.sqi, 12, 0x7FFFFFF0); }, true, {1, 3}, 3},
    {"IndexPointsIntoTheHeader", [](qvtest::SquishFiles& f) { Put32(f.sqi, 12, 8); }, true, {1, 3}, 3},
    {"IndexPointsIntoAMessage", [](qvtest::SquishFiles& f) { Put32(f.sqi, 12, Frame(f, 1) + 40); }, true, {1, 3}, 3},
    {"IndexMarksAMessageInvalid", [](qvtest::SquishFiles& f) { Put32(f.sqi, 16, 0xFFFFFFFF); }, true, {1, 3}, 3},
    {"BadSignature", [](qvtest::SquishFiles& f) { Put32(f.sqd, Frame(f, 3), 0x12345678); }, true, {1, 2}, 3},
    {"FrameMarkedFree", [](qvtest::SquishFiles& f) { f.sqd[Frame(f, 2) + 24] = 1; }, true, {1, 3}, 3},
    {"MessagePastTheEnd", [](qvtest::SquishFiles& f) { Put32(f.sqd, Frame(f, 3) + 16, 0x10000); }, true, {1, 2}, 3},
    {"MessageShorterThanItsHeader", [](qvtest::SquishFiles& f) { Put32(f.sqd, Frame(f, 1) + 16, 100); },
     true, {2, 3}, 3},
    {"ControlLongerThanTheMessage", [](qvtest::SquishFiles& f) { Put32(f.sqd, Frame(f, 2) + 20, 500); },
     true, {1, 3}, 3},
    {"TruncatedDataFile", [](qvtest::SquishFiles& f) { f.sqd.resize(Frame(f, 3) + 100); }, true, {1, 2}, 3},
    // Without a full index the view comes from the chain, which must stop.
    {"ChainLoopsBack",
     [](qvtest::SquishFiles& f) {
       Put32(f.sqd, Frame(f, 3) + 4, Frame(f, 1));
       Put32(f.sqd, 108, 0);     // no last frame to stop at
       Put32(f.sqd, 4, 1000);    // and a count far too high
       f.sqi.clear();
     },
     true, {1, 2, 3}, 3},
    {"ChainPointsOutside",
     [](qvtest::SquishFiles& f) {
       Put32(f.sqd, Frame(f, 2) + 4, 0xFFFFFF00);
       Put32(f.sqd, 108, 0);
       f.sqi.clear();
     },
     true, {1, 2}, 2},
    {"ChainBackLinkWrong",
     [](qvtest::SquishFiles& f) {
       Put32(f.sqd, Frame(f, 2) + 8, 0);
       f.sqi.resize(12);
     },
     true, {1}, 1},
    {"IndexWithATornRecord", [](qvtest::SquishFiles& f) { f.sqi.resize(30); }, true, {1, 2, 3}, 3},
    {"IndexLongerThanTheCount", [](qvtest::SquishFiles& f) { f.sqi += f.sqi.substr(0, 12); }, true, {1, 2, 3}, 3},
    {"CountAboveWhatTheFileHolds", [](qvtest::SquishFiles& f) { Put32(f.sqd, 4, 0x40000000); }, true, {1, 2, 3}, 3},
};

INSTANTIATE_TEST_SUITE_P(Cases, SquishDamage, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<DamageCase>& info) { return info.param.name; });

// A damaged free chain costs only its space: a write appends instead, and
// the broken chain is let go so the base is sound again.
TEST(SquishDamageWrite, ABrokenFreeChainIsDroppedNotFollowed) {
  struct Case {
    const char* name;
    std::function<void(qvtest::SquishFiles&, std::uint32_t, std::uint32_t)> damage;
  };
  const Case cases[] = {
      {"loop", [](qvtest::SquishFiles& f, std::uint32_t a, std::uint32_t b) { Put32(f.sqd, b + 4, a); }},
      {"outside", [](qvtest::SquishFiles& f, std::uint32_t a, std::uint32_t) { Put32(f.sqd, a + 4, 0xFFFFFF00); }},
      {"not free", [](qvtest::SquishFiles& f, std::uint32_t, std::uint32_t b) { f.sqd[b + 24] = 0; }},
      {"room past the end",
       [](qvtest::SquishFiles& f, std::uint32_t, std::uint32_t b) { Put32(f.sqd, b + 12, 1u << 30); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qvtest::TempDir dir;
    const std::string base = dir / "FREE";
    ApiSession api;
    qvtest::SquishBaseLayout layout = qvtest::SquishLayoutOfTexts({"one"});
    qvtest::SquishFixtureFrame free_frame;
    free_frame.is_free = true;
    free_frame.free_room = 600;
    layout.frames.push_back(free_frame);
    layout.frames.push_back(free_frame);
    qvtest::SquishFiles files = qvtest::BuildSquishBase(layout);
    const qvtest::ParsedSquishBase sound = qvtest::ParseSquishBase(files);
    c.damage(files, sound.free_frames[0].offset, sound.free_frames[1].offset);
    qvtest::WriteSquishFiles(base, files);

    Area area = OpenArea(base, kAreaOpenExisting);
    ASSERT_TRUE(area);
    ASSERT_TRUE(WriteNew(area.get(), Header("A", "B", "C"), "two", ""));
    const qvtest::SquishFiles after = qvtest::ReadSquishFiles(base);
    const qvtest::ParsedSquishBase parsed = qvtest::ParseSquishBase(after);
    for (const std::string& p : parsed.problems) ADD_FAILURE() << p;
    ASSERT_EQ(parsed.messages.size(), 2u);
    EXPECT_EQ(parsed.messages[1].offset, files.sqd.size());
    EXPECT_TRUE(parsed.free_frames.empty());
  }
}

// A base whose last message is damaged takes no new message: linking one
// would write into a frame that is not known to be a message.
TEST(SquishDamageWrite, NoWriteBehindADamagedLastMessage) {
  qvtest::TempDir dir;
  const std::string base = dir / "LAST";
  ApiSession api;
  qvtest::SquishFiles files = qvtest::BuildSquishBase(qvtest::SquishLayoutOfTexts({"one", "two"}));
  Put32(files.sqi, 12, 0x7FFFFFF0);
  qvtest::WriteSquishFiles(base, files);
  Area area = OpenArea(base, kAreaOpenExisting);
  ASSERT_TRUE(area);
  EXPECT_FALSE(WriteNew(area.get(), Header("A", "B", "C"), "three", ""));
  EXPECT_EQ(MsgLastError(), MsgError::kDamaged);
  EXPECT_EQ(qvtest::ReadSquishFiles(base).sqd, files.sqd);
}

}  // namespace
