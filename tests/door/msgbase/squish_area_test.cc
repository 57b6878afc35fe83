// The Squish half against bases written and checked byte by byte by the
// fixture builder, never by the library the door calls.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/support/dos_dates.h"
#include "door/msgbase/lastread_file.h"
#include "door/msgbase/msgbase_context.h"
#include "door/msgbase/squish_area.h"
#include "platform/msgapi/msgapi.h"
#include "tests/door/msgbase/msgbase_test_env.h"
#include "tests/support/msgbase/msg_dir_fixtures.h"
#include "tests/support/squish/squish_fixtures.h"
#include "tests/support/squish/squish_lock_holder.h"

namespace {

using door::AreaDescriptor;
using qvtest::SquishFixtureFrame;
using qvtest::SquishFixtureMessage;

constexpr std::uint16_t kEchomail = 0x10;
constexpr std::uint16_t kNetmail = 0x08;

class SquishAreaTest : public qvtest::MsgBaseTest {
 protected:
  std::string Base(const std::string& name) { return dir_ / ("SQ/" + name); }
  AreaDescriptor Write(const std::string& name, const qvtest::SquishBaseLayout& layout,
                       std::uint16_t attributes = kEchomail) {
    AreaDescriptor area = Area("SQ/" + name, 2, attributes);
    qvtest::WriteSquishFiles(Base(name), qvtest::BuildSquishBase(layout));
    return area;
  }
  qvtest::ParsedSquishBase Parsed(const std::string& name) {
    return qvtest::ParseSquishBase(qvtest::ReadSquishFiles(Base(name)));
  }
  static SquishFixtureFrame Frame(SquishFixtureMessage m) {
    SquishFixtureFrame f;
    f.message = std::move(m);
    return f;
  }
  static SquishFixtureMessage Message(std::string to, std::string text = "Text\r") {
    SquishFixtureMessage m;
    m.to = std::move(to);
    m.text = std::move(text);
    m.arrived = qvtest::PackedStamp(qvtest::LocalTime(2024, 1, 1, 10, 0, 0));
    return m;
  }
  // Another program removing a message (the door itself never does).
  static bool DeleteThroughLibrary(const AreaDescriptor& area, std::uint32_t number) {
    msgapi::AreaHandle* raw =
        msgapi::MsgOpenArea(area.path.c_str(), msgapi::kAreaOpenExisting, msgapi::kAreaTypeSquish);
    if (raw == nullptr) return false;
    const bool deleted = raw->ops->DeleteMessage(raw, number) == 0;
    raw->ops->CloseArea(raw);
    return deleted;
  }
  // Message `m` as the only one of a base, read for the packet.
  std::optional<std::string> ReadOnly(const SquishFixtureMessage& m, door::FtiRecord& fti) {
    qvtest::SquishBaseLayout layout;
    layout.frames = {Frame(m)};
    AreaDescriptor area = Write("ECHO", layout);
    if (!door::SquishOpenArea(area, door::kOpenForRead)) return std::nullopt;
    bool personal = false;
    std::optional<std::string> text = qvtest::ReadForPacket(1, area, fti, personal);
    door::SquishCloseArea(area);
    return text;
  }
  static qvtest::SquishBaseLayout Plain(int count) {
    qvtest::SquishBaseLayout layout;
    for (int i = 0; i < count; ++i) layout.frames.push_back(Frame(Message("All")));
    return layout;
  }
};

TEST_F(SquishAreaTest, ReadsABaseWrittenFromTheLayout) {
  SquishFixtureMessage first = Message("Bob",
                                       "Hi\r\x01PATH: 234/56\r--- \r * Origin: Here (1:234/56.3)\rSEEN-BY: 234/56\r");
  first.uid = 10;
  first.control = "\x01MSGID: 1:234/56.3 12ab\x01PID: Ed 1\x01";
  first.origin = {1, 234, 56, 3};
  first.replies[0] = 20;
  first.attributes = 0x8101;
  SquishFixtureMessage second = Message("Bob", "Plain\r");
  second.uid = 20;
  second.reply_to = 10;
  second.date_text = "";
  second.written = qvtest::PackedStamp(qvtest::LocalTime(2024, 2, 3, 4, 5, 6));
  second.origin = {2, 5, 6, 0};
  qvtest::SquishBaseLayout layout;
  layout.frames = {Frame(first), Frame(second)};

  struct Case {
    const char* name;
    std::uint16_t attributes;
    bool extended;
    std::int32_t number;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"kludges out, point and MSGID as lines", kEchomail, false, 1,
       "\x01" "FMPT 3\r\n\x01MSGID: 1:234/56.3 12ab\r\nHi\r--- \r * Origin: Here (1:234/56.3)"},
      {"extended: control as lines, then the point, then the text", kEchomail, true, 1,
       "\x01MSGID: 1:234/56.3 12ab\r\n\x01PID: Ed 1\r\n\x01" "FMPT 3\r\n" + first.text},
      {"netmail: the same", kNetmail, false, 1,
       "\x01MSGID: 1:234/56.3 12ab\r\n\x01PID: Ed 1\r\n\x01" "FMPT 3\r\n" + first.text},
      {"no control, no point", kEchomail, false, 2, "Plain\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AreaDescriptor area = Write("ECHO", layout, c.attributes);
    door::MsgBase().extended_info = c.extended;
    ASSERT_TRUE(door::SquishOpenArea(area, door::kOpenForRead));
    door::FtiRecord fti;
    bool personal = true;
    const std::optional<std::string> text = qvtest::ReadForPacket(c.number, area, fti, personal);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, c.expected);
    EXPECT_FALSE(personal);
    door::SquishCloseArea(area);
  }

  AreaDescriptor area = Write("ECHO", layout);
  ASSERT_TRUE(door::SquishOpenArea(area, door::kOpenForRead));
  std::int32_t highest = 0;
  EXPECT_EQ(door::SquishCount(area, highest), 2);
  EXPECT_EQ(highest, 2);
  door::FtiRecord fti;
  bool personal = false;
  ASSERT_TRUE(qvtest::ReadForPacket(1, area, fti, personal).has_value());
  EXPECT_EQ(fti.date, "01 Jan 24  12:00:00");
  EXPECT_EQ(fti.reply_to, 0);
  EXPECT_EQ(fti.reply_at, 2);
  EXPECT_EQ(fti.flags, 0x8101);
  EXPECT_EQ(fti.origin_zone, 1);
  EXPECT_EQ(fti.origin_net, 234);
  EXPECT_EQ(fti.origin_node, 56);
  ASSERT_TRUE(qvtest::ReadForPacket(2, area, fti, personal).has_value());
  EXPECT_EQ(fti.date, support::FormatFidoDate(qvtest::LocalTime(2024, 2, 3, 4, 5, 6)));
  EXPECT_EQ(fti.reply_to, 1);
  EXPECT_EQ(fti.reply_at, 0);
  EXPECT_EQ(fti.origin_zone, 2);
  EXPECT_FALSE(qvtest::ReadForPacket(3, area, fti, personal).has_value());
}

// The MSGID of the control information goes in front of the text, up to
// the next kludge, wherever it stands; control information ends at its
// first NUL.
TEST_F(SquishAreaTest, TheMsgidLineIsTakenWhereverItStands) {
  using namespace std::string_literals;
  struct Case {
    const char* what;
    std::string control;
    std::string expected;
  };
  const Case cases[] = {
      {"first", "\x01MSGID: 1:2/3 ab\x01PID: x", "\x01MSGID: 1:2/3 ab\r\nText\r"},
      {"alone", "\x01MSGID: 1:2/3 ab", "\x01MSGID: 1:2/3 ab\r\nText\r"},
      {"after another kludge", "\x01PID: x\x01MSGID: 1:2/3 cd\x01TZUTC: 0100", "\x01MSGID: 1:2/3 cd\r\nText\r"},
      {"ended by the NUL", "\x01MSGID: 1:2/3 ef\0\x01PID: x"s, "\x01MSGID: 1:2/3 ef\r\nText\r"},
      {"only past the NUL", "\x01PID: x\0\x01MSGID: 1:2/3 gh"s, "Text\r"},
      {"none", "\x01PID: x", "Text\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SquishFixtureMessage m = Message("All");
    m.control = c.control;
    door::FtiRecord fti;
    const std::optional<std::string> text = ReadOnly(m, fti);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, c.expected);
  }
}

// The record's text fields come from the stored header's fields: each
// text ends at its field's first NUL, or one byte short of its end, and is
// padded with NULs whatever the field held after it.
TEST_F(SquishAreaTest, FtiTextFieldsEndAtTheirNulAndArePadded) {
  using namespace std::string_literals;
  struct Case {
    std::string from, to, subject, date;
  };
  const Case cases[] = {
      {"Mary\0"s + std::string(40, 'j'), std::string(40, 'T'), "Sub\0"s + std::string(80, 'j'), "01 Jan 24  12:00:00"},
      {std::string(35, 'F'), "", std::string(71, 'S'), "2 Feb\0"s + std::string(20, 'j')},
      {"", "x\0y"s, "", std::string(20, 'D')},
  };
  for (const Case& c : cases) {
    SquishFixtureMessage m = Message(c.to);
    m.from = c.from;
    m.subject = c.subject;
    m.date_text = c.date;
    door::FtiRecord fti;
    ASSERT_TRUE(ReadOnly(m, fti).has_value());
    std::uint8_t record[door::kFtiRecordSize];
    door::EncodeFtiRecord(fti, record);
    const auto field = [&record](std::size_t at, std::size_t size) {
      return std::string(reinterpret_cast<const char*>(record) + at, size);
    };
    // What the field holds: the text to its first NUL, at most size - 1 bytes, then NULs.
    const auto padded = [](const std::string& text, std::size_t size) {
      std::string kept = text.substr(0, std::min(text.find('\0'), size - 1));
      return kept + std::string(size - kept.size(), '\0');
    };
    EXPECT_EQ(field(door::fti::kFrom, 36), padded(c.from, 36));
    EXPECT_EQ(field(door::fti::kTo, 36), padded(c.to, 36));
    EXPECT_EQ(field(door::fti::kSubject, 72), padded(c.subject, 72));
    EXPECT_EQ(fti.to, padded(c.to, 36).c_str());
    EXPECT_EQ(field(door::fti::kDate, 20), padded(c.date, 20));
  }
}

TEST_F(SquishAreaTest, ScanCountsAcceptedMessagesAndSpinsEveryTwentieth) {
  qvtest::SquishBaseLayout layout = Plain(25);
  layout.frames[2].message.to = "Caller Name";
  layout.frames[3].message.from = "Twit";
  layout.frames[4].message.attributes |= 0x0001;
  layout.frames[4].message.to = "caller name";
  AreaDescriptor area = Write("ECHO", layout);
  SetCallerMatch(area);
  area.lastread = 2;
  ASSERT_TRUE(door::SquishOpenArea(area, door::kOpenForRead));
  door::ScanCounts counts;
  ASSERT_EQ(door::SquishScan(area, counts), 1);
  EXPECT_EQ(counts.highest, 25);
  EXPECT_EQ(counts.total, 25);
  EXPECT_EQ(counts.lastread, 2);
  EXPECT_EQ(counts.new_count, 22);  // 3..25 without the one from "Twit"
  EXPECT_EQ(counts.personal, 2);
  EXPECT_EQ(counts.personal_and_all, 22);
  EXPECT_EQ(counts.personal_list, (std::vector<std::int32_t>{3, 5}));
  EXPECT_EQ(counts.first_new, 3);
  EXPECT_EQ(counts.last_new, 25);
  EXPECT_EQ(output_, "-\b\\");

  area.lastread = 25;
  output_.clear();
  door::ScanCounts none;
  EXPECT_EQ(door::SquishScan(area, none), 1);
  EXPECT_EQ(output_, "-");
  EXPECT_EQ(none.new_count, 0);
}

TEST_F(SquishAreaTest, ReplyControlInformation) {
  struct Case {
    const char* name;
    std::uint16_t attributes;
    std::uint16_t zone, net, point;
    std::string reply_address;
    std::uint16_t netmail_attributes;
    std::uint16_t destination_point;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"PID and MSGID", kEchomail, 1, 234, 0, "", 0, 0, "\x01PID: QVMAX2 3.20 \x01MSGID: 1:234/56.0 1234abcd"},
      {"zone 0: a single mark", kEchomail, 0, 234, 0, "", 0, 0, "\x01"},
      {"net 0: a single mark", kEchomail, 1, 0, 0, "", 0, 0, "\x01"},
      {"REPLY in its own case", kEchomail, 0, 0, 0, "REPLY: 1:2/3 abcd", 0, 0, "\x01REPLY: 1:2/3 abcd"},
      {"reply in lower case is no kludge", kEchomail, 0, 0, 0, "reply: 1:2/3 abcd", 0, 0, "\x01"},
      {"netmail points and flags in order", kNetmail, 0, 0, 4, "", door::kNetImmediate | door::kNetDirect, 9,
       "\x01" "FMPT 4\x01TOPT 9\x01" "FLAGS DIR IMM"},
      {"netmail immediate alone", kNetmail, 0, 0, 0, "", door::kNetImmediate, 0, "\x01" "FLAGS IMM"},
      {"echomail has no netmail kludges", kEchomail, 0, 0, 4, "", door::kNetDirect, 9, "\x01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AreaDescriptor area = Area("SQ/X", 2, c.attributes, c.point);
    area.zone = c.zone;
    area.net = c.net;
    door::ReplyFields reply = qvtest::SampleReply();
    reply.reply_address = c.reply_address;
    reply.netmail_attributes = c.netmail_attributes;
    reply.destination.point = c.destination_point;
    door::MsgBase().next_message_id = [] { return 0x1234abcdu; };
    EXPECT_EQ(door::SquishReplyControl(area, reply), c.expected);
  }
}

TEST_F(SquishAreaTest, WrittenReplyMatchesTheLayout) {
  int api_opened = 0;
  door::MsgBase().api_opened = [&api_opened] { ++api_opened; };
  AreaDescriptor area = Area("SQ/NEW", 2, kEchomail, 3);
  area.text = "Reply\r";
  door::ReplyFields reply = qvtest::SampleReply();
  reply.message_attributes = door::kReplyPrivate;
  reply.netmail_attributes = 0xFFFF;
  std::int32_t number = 0;
  ASSERT_EQ(door::SquishWriteMessage(area, reply, number), 1);
  EXPECT_EQ(number, 1);
  EXPECT_FALSE(door::SquishAreaIsOpen());
  EXPECT_TRUE(std::filesystem::exists(Base("NEW.SQL")));
  EXPECT_EQ(dir_.ReadFile("ECHOTOSS.LOG"), "FIDO\n");

  const qvtest::ParsedSquishBase base = Parsed("NEW");
  EXPECT_TRUE(base.problems.empty()) << base.problems.front();
  ASSERT_EQ(base.messages.size(), 1u);
  const qvtest::ParsedSquishMessage& m = base.messages[0];
  EXPECT_EQ(m.from, "Caller Name");
  EXPECT_EQ(m.to, "Ada Sender");
  EXPECT_EQ(m.subject, "Re: Hello");
  EXPECT_EQ(m.attributes & 0xFFFF, 0x0101u);
  EXPECT_EQ(m.origin, (std::array<std::uint16_t, 4>{1, 234, 56, 3}));
  EXPECT_EQ(m.destination, (std::array<std::uint16_t, 4>{1, 0, 0, 0}));
  EXPECT_EQ(m.written, qvtest::PackedStamp(reply.date));
  EXPECT_EQ(m.arrived, qvtest::PackedStamp(qvtest::FixedNow()));
  EXPECT_EQ(m.date_text, support::FormatFidoDate(reply.date));
  EXPECT_EQ(m.control, std::string("\x01PID: QVMAX2 3.20 \x01MSGID: 1:234/56.3 1234abcd") + '\0');
  EXPECT_EQ(m.text, std::string("Reply\r") + '\0');

  AreaDescriptor net = Area("SQ/NET", 2, kNetmail);
  net.text = "Hi";
  reply.destination = {2, 345, 67, 8};
  reply.date = qvtest::FixedNow() - 10 * 86400;
  ASSERT_EQ(door::SquishWriteMessage(net, reply, number), 1);
  const qvtest::ParsedSquishMessage n = Parsed("NET").messages.at(0);
  EXPECT_EQ(n.destination, (std::array<std::uint16_t, 4>{2, 345, 67, 8}));
  EXPECT_EQ(n.attributes & 0xFFFF, 0x0101u | door::kNetCopiedBits);
  // Unlike a *.MSG header, the written stamp follows the date text.
  EXPECT_EQ(n.date_text, support::FormatFidoDate(qvtest::FixedNow()));
  EXPECT_EQ(n.written, qvtest::PackedStamp(qvtest::FixedNow()));
  // The session registers the API's close once, at the first open.
  EXPECT_EQ(api_opened, 1);
}

TEST_F(SquishAreaTest, ReplyGoesIntoAFreeFrame) {
  qvtest::SquishBaseLayout layout = Plain(2);
  SquishFixtureFrame free_frame;
  free_frame.is_free = true;
  free_frame.free_room = 2000;
  layout.frames.insert(layout.frames.begin() + 1, free_frame);
  AreaDescriptor area = Write("ECHO", layout);
  const qvtest::ParsedSquishBase before = Parsed("ECHO");
  ASSERT_EQ(before.free_frames.size(), 1u);

  area.text = "Short reply\r";
  std::int32_t number = 0;
  ASSERT_EQ(door::SquishWriteMessage(area, qvtest::SampleReply(), number), 1);
  EXPECT_EQ(number, 3);
  const qvtest::ParsedSquishBase after = Parsed("ECHO");
  EXPECT_TRUE(after.problems.empty()) << after.problems.front();
  ASSERT_EQ(after.messages.size(), 3u);
  EXPECT_EQ(after.messages[2].offset, before.free_frames[0].offset);
  EXPECT_EQ(after.end_frame, before.end_frame);
}

TEST_F(SquishAreaTest, LastreadsThroughUniqueIds) {
  AreaDescriptor area = Write("ECHO", Plain(7));
  std::int64_t offset = 0;
  EXPECT_EQ(door::SquishReadLastread(area, 3, offset), 0);  // no area open
  EXPECT_EQ(offset, 12);
  EXPECT_EQ(door::SquishLastreadKeepLast(area, 3, 2), 0);
  EXPECT_FALSE(std::filesystem::exists(Base("ECHO.SQL")));

  ASSERT_TRUE(door::SquishOpenArea(area, door::kOpenForRead));
  EXPECT_EQ(dir_.ReadFile("SQ/ECHO.SQL"), "");  // created empty by the open
  EXPECT_EQ(door::SquishLastreadKeepLast(area, 3, 10), 0);
  EXPECT_FALSE(door::SquishAreaIsOpen());
  ASSERT_TRUE(door::SquishOpenArea(area, door::kOpenForRead));
  EXPECT_EQ(door::SquishLastreadKeepLast(area, 3, 2), 5);
  EXPECT_EQ(qvtest::ParseLastread32(dir_.ReadFile("SQ/ECHO.SQL")), (std::vector<std::uint32_t>{0, 0, 0, 5}));

  // The stored id finds its message again after an older one is gone, and
  // the nearest one below when its own is gone.
  ASSERT_TRUE(DeleteThroughLibrary(area, 2));
  ASSERT_TRUE(door::SquishOpenArea(area, door::kOpenForRead));
  EXPECT_EQ(door::SquishReadLastread(area, 3, offset), 4);
  door::SquishCloseArea(area);
  ASSERT_TRUE(DeleteThroughLibrary(area, 4));
  ASSERT_TRUE(door::SquishOpenArea(area, door::kOpenForRead));
  EXPECT_EQ(door::SquishReadLastread(area, 3, offset), 3);
  EXPECT_EQ(door::SquishReadLastread(area, 9, offset), 0);  // past the end
  // The file the open found is read as it is at the read, written since or not.
  ASSERT_TRUE(door::SquishOpenArea(area, door::kOpenForManyReads));
  dir_.WriteFile("SQ/ECHO.SQL", qvtest::LastreadBytes32({0, 0, 0, 1}));
  EXPECT_EQ(door::SquishReadLastread(area, 3, offset), 1);
  ASSERT_TRUE(door::SquishOpenArea(area, door::kOpenForRead));
  dir_.WriteFile("SQ/ECHO.SQL", qvtest::LastreadBytes32({0, 0, 0, 5}));

  // Every message arrived before now: zero days back gives the highest.
  EXPECT_EQ(door::SquishLastreadByDays(area, 1, 0), 5);
  ASSERT_TRUE(door::SquishOpenArea(area, door::kOpenForRead));
  EXPECT_EQ(door::SquishReadLastread(area, 1, offset), 5);
  EXPECT_EQ(door::SquishLastreadByDays(area, 1, 3650), 0);
}

TEST_F(SquishAreaTest, AreaWithoutRoomForItsLastreadFileDoesNotOpen) {
  AreaDescriptor area = Area("SQ/ECHO", 2, kEchomail);
  area.path = "M:\\MISSING\\ECHO";
  EXPECT_FALSE(door::SquishOpenArea(area, door::kOpenForRead));
  EXPECT_FALSE(door::SquishAreaIsOpen());
  area.text = "Reply\r";
  std::int32_t number = 0;
  EXPECT_EQ(door::SquishWriteMessage(area, qvtest::SampleReply(), number), 0);
  EXPECT_EQ(output_, "{12}Unable to open message base; skipped.\r\n");
  door::SquishWriteLastread(area, 2, 1);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "MISSING"));
}

// The lastread file under a name of another case is the area's own: it is
// read, and no second one is made beside it.
TEST_F(SquishAreaTest, TheLastreadFileIsFoundCaseBlindAndNeverMadeTwice) {
  AreaDescriptor area = Write("ECHO", Plain(3));
  dir_.WriteFile("SQ/echo.sql", qvtest::LastreadBytes32({0, 2}));
  ASSERT_TRUE(door::SquishOpenArea(area, door::kOpenForManyReads));
  std::int64_t offset = 0;
  EXPECT_EQ(door::SquishReadLastread(area, 1, offset), 2);
  door::SquishCloseArea(area);
  EXPECT_FALSE(std::filesystem::exists(Base("ECHO.SQL")));
}

// One that does not open for reading reads as 0 and lets the area open.
TEST_F(SquishAreaTest, AnUnreadableLastreadFileReadsAsZero) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  AreaDescriptor area = Write("ECHO", Plain(3));
  dir_.WriteFile("SQ/ECHO.SQL", qvtest::LastreadBytes32({0, 2}));
  std::filesystem::permissions(Base("ECHO.SQL"), std::filesystem::perms::owner_write);
  ASSERT_TRUE(door::SquishOpenArea(area, door::kOpenForManyReads));
  std::int64_t offset = 0;
  EXPECT_EQ(door::SquishReadLastread(area, 1, offset), 0);
  door::SquishCloseArea(area);
  EXPECT_EQ(std::filesystem::file_size(Base("ECHO.SQL")), 8u);
}

// A FIFO in the place of the lastread file reads as 0 at once: the scan's
// open does not wait for a writer. The alarm ends the test, were it to.
TEST_F(SquishAreaTest, ALastreadFifoReadsAsZeroWithoutWaiting) {
  AreaDescriptor area = Write("ECHO", Plain(3));
  ASSERT_EQ(mkfifo(Base("ECHO.SQL").c_str(), 0600), 0);
  alarm(60);
  ASSERT_TRUE(door::SquishOpenArea(area, door::kOpenForManyReads));
  std::int64_t offset = 0;
  EXPECT_EQ(door::SquishReadLastread(area, 1, offset), 0);
  door::SquishCloseArea(area);
  EXPECT_EQ(door::ReadLastreadEntry(Base("ECHO.SQL"), 1, 4), 0u);
  alarm(0);
}

// The bundle opens again an area its scan opened: the lastread file that
// the first open made sure of is not looked at, and reads as ever.
TEST_F(SquishAreaTest, AnOpenForMoreReadsLeavesTheLastreadFileAlone) {
  AreaDescriptor area = Write("ECHO", Plain(3));
  ASSERT_TRUE(door::SquishOpenArea(area, door::kOpenForManyReadsAgain));
  EXPECT_FALSE(std::filesystem::exists(Base("ECHO.SQL")));
  door::FtiRecord fti;
  bool personal = false;
  std::string text;
  EXPECT_TRUE(door::SquishReadMessage(3, area, fti, personal, text));
  EXPECT_EQ(fti.number, 3);
  std::int64_t offset = 0;
  EXPECT_EQ(door::SquishReadLastread(area, 1, offset), 0);
  dir_.WriteFile("SQ/ECHO.SQL", qvtest::LastreadBytes32({0, 2}));
  ASSERT_TRUE(door::SquishOpenArea(area, door::kOpenForManyReadsAgain));
  EXPECT_EQ(door::SquishReadLastread(area, 1, offset), 2);
  door::SquishCloseArea(area);
  EXPECT_EQ(qvtest::ParseLastread32(dir_.ReadFile("SQ/ECHO.SQL")), (std::vector<std::uint32_t>{0, 2}));

  // Only the first open of the run makes a missing one.
  std::filesystem::remove(Base("ECHO.SQL"));
  ASSERT_TRUE(door::SquishOpenArea(area, door::kOpenForManyReads));
  EXPECT_EQ(dir_.ReadFile("SQ/ECHO.SQL"), "");
  door::SquishCloseArea(area);
}

TEST_F(SquishAreaTest, LastreadByDaysStopsBeforeTheFirstNewerMessage) {
  qvtest::SquishBaseLayout layout = Plain(4);
  for (int i = 0; i < 4; ++i) {
    layout.frames[i].message.arrived = qvtest::PackedStamp(qvtest::FixedNow() - (8 - 2 * i) * 86400);
  }
  AreaDescriptor area = Write("ECHO", layout);
  struct Case {
    int days;
    std::int32_t expected;
  };
  for (const Case& c : {Case{1, 4}, Case{2, 3}, Case{5, 2}, Case{8, 0}}) {
    SCOPED_TRACE(c.days);
    ASSERT_TRUE(door::SquishOpenArea(area, door::kOpenForRead));
    EXPECT_EQ(door::SquishLastreadByDays(area, 0, c.days), c.expected);
  }
}

// Exit status of a child process that tries the area lock once.
int LockTriedElsewhere(const std::string& path) {
  const pid_t pid = fork();
  if (pid == 0) {
    msgapi::ApiOpenBlock block;
    if (msgapi::MsgOpenApi(&block) != 0) _exit(2);
    msgapi::MsgSetLockWait(0);
    msgapi::AreaHandle* handle =
        msgapi::MsgOpenArea(path.c_str(), msgapi::kAreaOpenExisting, msgapi::kAreaTypeSquish);
    _exit(handle != nullptr && handle->ops->LockArea(handle) == 0 ? 0 : 1);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST_F(SquishAreaTest, PersonalReadMarksTheStoredHeader) {
  qvtest::SquishBaseLayout layout = Plain(2);
  layout.frames[0].message.to = "Caller Name";
  AreaDescriptor area = Write("ECHO", layout);
  SetCallerMatch(area);
  ASSERT_TRUE(door::SquishOpenArea(area, door::kOpenForRead));
  door::FtiRecord fti;
  bool personal = false;
  ASSERT_TRUE(qvtest::ReadForPacket(1, area, fti, personal).has_value());
  EXPECT_TRUE(personal);
  ASSERT_TRUE(qvtest::ReadForPacket(2, area, fti, personal).has_value());
  EXPECT_FALSE(personal);
  EXPECT_EQ(LockTriedElsewhere(area.path), 1) << "the mark went in under the reads' lock, which stays";
  door::SquishCloseArea(area);
  const qvtest::ParsedSquishBase base = Parsed("ECHO");
  EXPECT_TRUE(base.problems.empty()) << base.problems.front();
  EXPECT_EQ(base.messages[0].attributes & 0x0004, 0x0004u);
  EXPECT_EQ(base.messages[1].attributes & 0x0004, 0u);
}

// The holder that the first pause of a lock wait frees (none: the lock
// stays held), and the pauses the wait made: the wait's time passes
// through them, not through the clock.
qvtest::SquishLockHolder* g_freed_by_a_pause = nullptr;
std::vector<std::uint32_t> g_pauses;
void NotePause(std::uint32_t milliseconds) {
  g_pauses.push_back(milliseconds);
  if (g_freed_by_a_pause != nullptr) {
    EXPECT_TRUE(std::exchange(g_freed_by_a_pause, nullptr)->Release());
  }
}

// A reply to an area whose lock another program holds (the lock bytes as
// any writer takes them) waits, and is stored once the lock is freed; a
// lock never freed ends the wait after the lock wait, and the area is told
// busy. The wait is paced by the test, so its pauses pass at once.
TEST_F(SquishAreaTest, AReplyWaitsForALockHeldElsewhereForABoundedTime) {
  struct Case {
    const char* name;
    bool freed;
    int result;
    const char* shown;
    std::size_t messages_after;
  };
  const Case cases[] = {
      {"freed during the wait", true, 1, "", 2},
      {"never freed", false, 0, "{12}Unable to open message base; skipped.\r\n", 1},
  };
  struct PausesNoted {
    PausesNoted() { msgapi::MsgSetLockPause(NotePause); }
    ~PausesNoted() { msgapi::MsgSetLockPause(nullptr); }
  } noted;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AreaDescriptor area = Write("ECHO", Plain(1));
    qvtest::SquishLockHolder other(Base("ECHO"));
    ASSERT_TRUE(other.held());
    g_pauses.clear();
    g_freed_by_a_pause = c.freed ? &other : nullptr;
    output_.clear();
    area.text = "Reply\r";
    std::int32_t number = 0;
    EXPECT_EQ(door::SquishWriteMessage(area, qvtest::SampleReply(), number), c.result);
    EXPECT_EQ(output_, c.shown);
    EXPECT_FALSE(door::SquishAreaIsOpen());
    ASSERT_FALSE(g_pauses.empty());
    EXPECT_EQ(g_pauses.front(), 1u);
    if (c.freed) {
      EXPECT_EQ(number, 2);
      EXPECT_EQ(g_pauses.size(), 1u);
    } else {
      std::uint32_t waited = 0;
      for (std::size_t i = 0; i < g_pauses.size(); ++i) {
        waited += g_pauses[i];
        if (i > 0) {
          EXPECT_LE(g_pauses[i], std::min<std::uint32_t>(2 * g_pauses[i - 1], 32)) << i;
        }
      }
      EXPECT_EQ(waited, msgapi::MsgLockWait());
      EXPECT_NE(door::SquishLastErrorText().find("busy"), std::string::npos) << door::SquishLastErrorText();
      EXPECT_TRUE(other.Release());
    }
    const qvtest::ParsedSquishBase base = Parsed("ECHO");
    EXPECT_TRUE(base.problems.empty()) << base.problems.front();
    EXPECT_EQ(base.messages.size(), c.messages_after);
  }
}

// A read open takes no lock: the BBS may write while a caller sits at a
// prompt with an area open. The bundle's reads hold it in shared form until
// the close, and the scan for its own time only, so writers wait for one
// area at most.
TEST_F(SquishAreaTest, ReadsHoldTheLockSharedForTheirRunOnly) {
  AreaDescriptor area = Write("ECHO", Plain(3));
  ASSERT_TRUE(door::SquishOpenArea(area, door::kOpenForRead));
  EXPECT_EQ(LockTriedElsewhere(area.path), 0) << "an open alone leaves the area to writers";
  door::FtiRecord fti;
  bool personal = false;
  for (std::int32_t n = 1; n <= 3; ++n) {
    EXPECT_TRUE(qvtest::ReadForPacket(n, area, fti, personal).has_value());
    EXPECT_EQ(LockTriedElsewhere(area.path), 1) << "no writer between the reads of a bundle";
  }
  door::SquishCloseArea(area);
  EXPECT_EQ(LockTriedElsewhere(area.path), 0);

  ASSERT_TRUE(door::SquishOpenArea(area, door::kOpenForRead));
  area.lastread = 0;
  door::ScanCounts counts;
  ASSERT_EQ(door::SquishScan(area, counts), 1);
  EXPECT_EQ(counts.new_count, 3);
  EXPECT_EQ(LockTriedElsewhere(area.path), 0) << "the scan lets the lock go at its end";
  door::SquishCloseArea(area);

  // An open for a run of reads holds it from the open on.
  ASSERT_TRUE(door::SquishOpenArea(area, door::kOpenForManyReads));
  EXPECT_EQ(LockTriedElsewhere(area.path), 1);
  std::int64_t offset = 0;
  EXPECT_EQ(door::SquishReadLastread(area, 0, offset), 0);
  ASSERT_EQ(door::SquishScan(area, counts), 1);
  EXPECT_EQ(LockTriedElsewhere(area.path), 0) << "the scan lets the lock go at its end";
  door::SquishCloseArea(area);
  ASSERT_TRUE(door::SquishOpenArea(area, door::kOpenForManyReads));
  EXPECT_TRUE(qvtest::ReadForPacket(2, area, fti, personal).has_value());
  EXPECT_EQ(LockTriedElsewhere(area.path), 1);
  door::SquishCloseArea(area);
  EXPECT_EQ(LockTriedElsewhere(area.path), 0) << "the close lets the lock go";
}

// An area another process is writing is scanned and read at once, without
// waiting and without its lock, and every message is counted and read.
TEST_F(SquishAreaTest, AnAreaLockedElsewhereIsScannedAndReadUnlocked) {
  qvtest::SquishBaseLayout layout = Plain(25);
  layout.frames[4].message.to = "Caller Name";
  layout.frames[20].message.to = "Caller Name";
  AreaDescriptor area = Write("ECHO", layout);
  SetCallerMatch(area);
  door::MsgBase().mark_personal_received = false;  // a mark would wait for the lock
  qvtest::SquishLockHolder other(Base("ECHO"));
  ASSERT_TRUE(other.held());
  msgapi::MsgSetLockWait(60000);  // a wait would outlast the test
  for (const int mode : {door::kOpenForRead, door::kOpenForManyReads}) {
    SCOPED_TRACE(mode);
    ASSERT_TRUE(door::SquishOpenArea(area, mode));
    area.lastread = 2;
    door::ScanCounts counts;
    ASSERT_EQ(door::SquishScan(area, counts), 1);
    EXPECT_EQ(counts.highest, 25);
    EXPECT_EQ(counts.new_count, 23);
    EXPECT_EQ(counts.first_new, 3);
    EXPECT_EQ(counts.personal_list, (std::vector<std::int32_t>{5, 21}));
    for (std::int32_t n = 1; n <= 25; ++n) {
      door::FtiRecord fti;
      bool personal = false;
      ASSERT_TRUE(qvtest::ReadForPacket(n, area, fti, personal).has_value()) << n;
      EXPECT_EQ(fti.number, n);
      EXPECT_EQ(personal, n == 5 || n == 21);
    }
    door::SquishCloseArea(area);
  }
  EXPECT_EQ(msgapi::MsgLockWait(), 60000u);
  msgapi::MsgSetLockWait(10000);
  EXPECT_TRUE(other.Release());
}

int g_stop_at_step = 0;
void StopAtStep(int step) {
  if (step == g_stop_at_step) _exit(0);
}

// A door killed at any step of a reply write leaves a base that opens and
// reads every message, with or without the new one.
TEST_F(SquishAreaTest, WriteKilledAtAnyStepLeavesAReadableBase) {
  const qvtest::SquishFiles pristine = qvtest::BuildSquishBase(Plain(3));
  bool completed = false;
  int stopped = 0;
  for (int step = 1; step <= 40 && !completed; ++step) {
    SCOPED_TRACE(step);
    const std::string name = "K" + std::to_string(step);
    AreaDescriptor area = Area("SQ/" + name, 2, kEchomail);
    qvtest::WriteSquishFiles(Base(name), pristine);
    area.text = std::string(3000, 'r');
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      g_stop_at_step = step;
      msgapi::MsgSetWriteStepHook(StopAtStep);
      std::int32_t number = 0;
      door::SquishWriteMessage(area, qvtest::SampleReply(), number);
      _exit(99);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    completed = WEXITSTATUS(status) == 99;
    if (!completed) ++stopped;

    ASSERT_TRUE(door::SquishOpenArea(area, door::kOpenForRead));
    std::int32_t highest = 0;
    const std::int32_t count = door::SquishCount(area, highest);
    EXPECT_TRUE(count == 3 || count == 4) << count;
    for (std::int32_t i = 1; i <= count; ++i) {
      door::FtiRecord fti;
      bool personal = false;
      EXPECT_TRUE(qvtest::ReadForPacket(i, area, fti, personal).has_value()) << i;
    }
    door::SquishCloseArea(area);
  }
  EXPECT_TRUE(completed);
  EXPECT_GT(stopped, 0);
}

}  // namespace
