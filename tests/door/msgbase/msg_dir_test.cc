// The *.MSG half against message files written byte by byte.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/support/dos_dates.h"
#include "door/msgbase/msg_dir.h"
#include "door/msgbase/msgbase_context.h"
#include "tests/door/msgbase/msgbase_test_env.h"
#include "tests/support/msgbase/msg_dir_fixtures.h"

namespace {

using door::AreaDescriptor;
using qvtest::ScopedEnv;
using qvtest::StoredMessageFixture;

constexpr std::uint16_t kEchomail = 0x10;
constexpr std::uint16_t kNetmail = 0x08;
constexpr std::int64_t kDay = 86400;

class MsgDirTest : public qvtest::MsgBaseTest {
 protected:
  std::string Dir(const std::string& area) { return dir_ / area; }
  void Put(const std::string& area, int number, const StoredMessageFixture& m) {
    qvtest::WriteStoredMessage(Dir(area), std::to_string(number) + ".MSG", m);
  }
  qvtest::ParsedStoredMessage Stored(const std::string& area, int number) {
    return qvtest::ParseStoredMessage(dir_.ReadFile(area + "/" + std::to_string(number) + ".MSG"));
  }
  static StoredMessageFixture With(std::string to, std::string from = "Ada Sender",
                                   std::string subject = "Hello") {
    StoredMessageFixture m;
    m.to = std::move(to);
    m.from = std::move(from);
    m.subject = std::move(subject);
    m.text = "Text\r";
    return m;
  }
};

TEST_F(MsgDirTest, CountTakesLeadingDigitsAndCountsOddNames) {
  AreaDescriptor area = Area("ECHO", 1, kEchomail);
  for (const char* name : {"1.MSG", "2.msg", "10.MSG", "README.MSG"}) {
    qvtest::WriteStoredMessage(Dir("ECHO"), name, With("All"));
  }
  dir_.WriteFile("ECHO/NOTES.TXT", "x");
  std::int32_t highest = -1;
  EXPECT_EQ(door::MsgDirCount(area, highest), 4);
  EXPECT_EQ(highest, 10);
  EXPECT_TRUE(door::MsgDirOpen(area));
  area.path = "M:\\NOWHERE\\";
  EXPECT_FALSE(door::MsgDirOpen(area));
}

TEST_F(MsgDirTest, ScanCountsAcceptedMessagesThroughTheCallbacks) {
  AreaDescriptor area = Area("ECHO", 1, kEchomail);
  SetCallerMatch(area);
  area.keywordMatch = [](std::string_view, std::string_view, std::string_view subject) {
    return subject.find("keyword") != std::string_view::npos;
  };
  area.filterMatch = [](std::string_view, std::string_view, std::string_view subject) {
    return subject.find("spam") != std::string_view::npos;
  };
  Put("ECHO", 1, With("Caller Name"));  // at the lastread: not scanned
  Put("ECHO", 2, With("CALLER NAME"));
  Put("ECHO", 3, With("all"));
  Put("ECHO", 4, With("Caller Name", "Twit"));
  dir_.WriteFile("ECHO/6.MSG", std::string(100, 'x'));  // shorter than a header
  Put("ECHO", 7, With("Bob", "Ada", "a keyword here"));
  Put("ECHO", 8, With("Bob", "Ada", "spam offer"));
  area.lastread = 1;

  door::ScanCounts counts;
  ASSERT_EQ(door::MsgDirScan(area, counts), 1);
  EXPECT_EQ(counts.highest, 8);
  EXPECT_EQ(counts.lastread, 1);
  EXPECT_EQ(counts.total, 7);
  EXPECT_EQ(counts.new_count, 4);
  EXPECT_EQ(counts.personal, 1);
  EXPECT_EQ(counts.personal_and_all, 2);
  EXPECT_EQ(counts.first_new, 2);
  EXPECT_EQ(counts.last_new, 8);
  EXPECT_EQ(counts.personal_list, std::vector<std::int32_t>{2});
  EXPECT_EQ(counts.keyword_list, std::vector<std::int32_t>{7});
  EXPECT_EQ(counts.filter_list, std::vector<std::int32_t>{8});
  EXPECT_EQ(counts.keyword_hits, 1);
  EXPECT_EQ(counts.filter_hits, 1);
  // Five headers read: the spinner moves at the second and the fourth.
  EXPECT_EQ(output_, "-\b\\\b\xB3");
}

TEST_F(MsgDirTest, ScanStopsEarlyAtTheLastreadOrAnEmptyArea) {
  struct Case {
    int messages;
    std::int32_t lastread;
    int result;
  };
  for (const Case& c : {Case{3, 3, 1}, Case{0, 0, 1}, Case{3, -1, 0}}) {
    SCOPED_TRACE(c.lastread);
    const std::string name = "A" + std::to_string(c.messages) + std::to_string(c.lastread + 1);
    AreaDescriptor area = Area(name, 1, kEchomail);
    for (int i = 1; i <= c.messages; ++i) Put(name, i, With("All"));
    area.lastread = c.lastread;
    output_.clear();
    door::ScanCounts counts;
    EXPECT_EQ(door::MsgDirScan(area, counts), c.result);
    EXPECT_EQ(output_, "-");
    EXPECT_EQ(counts.new_count, 0);
    EXPECT_EQ(counts.highest, c.messages);
    EXPECT_EQ(counts.total, c.messages);
  }
}

TEST_F(MsgDirTest, ReadShapesTheTextForThePacket) {
  struct Case {
    const char* name;
    std::string text;
    bool extended;
    std::uint16_t attributes;
    std::string expected;
    std::uint16_t zone;
  };
  const std::string echo_text =
      "\x01MSGID: 2:5/6.7 abcd\rHello\r\n\x01PATH: 1/2\r\n--- \r\n * Origin: Home (2:5/6.7)\r\nSEEN-BY: 5/6\r\n";
  const std::vector<Case> cases = {
      {"kludges out, point and MSGID as lines, cut after the origin", echo_text, false, kEchomail,
       "\x01" "FMPT 7\r\x01MSGID: 2:5/6.7 abcd\r\nHello\r\n--- \r\n * Origin: Home (2:5/6.7)", 2},
      {"INTL gives the zone, MSGID still kept", "\x01INTL 1:2/3 3:4/5\r\x01MSGID: 2:9/9 1\rBody\r", false, kEchomail,
       "\x01MSGID: 2:9/9 1\r\nBody\r", 3},
      {"no origin line: whole", "Just text\r\nmore\r\n", false, kEchomail, "Just text\r\nmore\r\n", 1},
      {"origin after a lone CR", "Text\r * Origin: X (1:2/3)\rSEEN-BY: 2/3\r", false, kEchomail,
       "Text\r * Origin: X (1:2/3)", 1},
      {"soft CR after a kludge goes too", "\x01PID: x\r\x8D\nAfter", false, kEchomail, "After", 1},
      {"extended information: as stored", echo_text, true, kEchomail, echo_text, 2},
      {"netmail: as stored", echo_text, false, kNetmail, echo_text, 2},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++number;
    const std::string name = c.attributes == kNetmail ? "NET" : "ECHO";
    AreaDescriptor area = Area(name, 1, c.attributes);
    StoredMessageFixture m = With("Bob");
    m.text = c.text;
    Put(name, number, m);
    door::MsgBase().extended_info = c.extended;
    door::FtiRecord fti;
    bool personal = true;
    const std::optional<std::string> text = qvtest::ReadForPacket(number, area, fti, personal);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, c.expected);
    EXPECT_EQ(fti.origin_zone, c.zone);
    EXPECT_FALSE(personal);
  }
}

TEST_F(MsgDirTest, ReadFillsThePacketHeader) {
  AreaDescriptor area = Area("ECHO", 1, kEchomail);
  StoredMessageFixture m = With(std::string(36, 'T'), std::string(36, 'F'), std::string(72, 'S'));
  m.date_text = "02 Feb 24  10:11:12";
  m.attributes = 0xFFFF;
  m.reply_to = 3;
  m.next_reply = 9;
  m.orig_net = 500;
  m.orig_node = 42;
  Put("ECHO", 12, m);
  door::FtiRecord fti;
  bool personal = false;
  ASSERT_TRUE(qvtest::ReadForPacket(12, area, fti, personal).has_value());
  EXPECT_EQ(fti.from, std::string(35, 'F'));
  EXPECT_EQ(fti.to, std::string(35, 'T'));
  EXPECT_EQ(fti.subject, std::string(71, 'S'));
  EXPECT_EQ(fti.date, "02 Feb 24  10:11:12");
  EXPECT_EQ(fti.number, 12);
  EXPECT_EQ(fti.reply_to, 3);
  EXPECT_EQ(fti.reply_at, 9);
  EXPECT_EQ(fti.origin_net, 500);
  EXPECT_EQ(fti.origin_node, 42);
  EXPECT_EQ(fti.flags, 0x0BFF);  // 0x0400 and the high bits are not the packet's

  std::uint8_t raw[door::kFtiRecordSize];
  door::EncodeFtiRecord(fti, raw);
  door::FtiRecord back;
  door::DecodeFtiRecord(raw, back);
  EXPECT_EQ(back.from, fti.from);
  EXPECT_EQ(back.flags, fti.flags);
  EXPECT_EQ(raw[35], 0);
  EXPECT_EQ(raw[178], 0xFF);
  EXPECT_EQ(raw[179], 0x0B);
}

TEST_F(MsgDirTest, ReadMarksPersonalMailReceivedOnce) {
  struct Case {
    const char* to;
    bool mark;
    std::uint16_t attributes;
    bool rewritten;
  };
  const Case cases[] = {
      {"Caller Name", true, 0x0100, true},
      {"Caller Name", true, 0x0104, false},  // already received
      {"Caller Name", false, 0x0100, false},  // the "NOR" switch
      {"Someone Else", true, 0x0100, false},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(++number);
    AreaDescriptor area = Area("ECHO", 1, kEchomail);
    SetCallerMatch(area);
    StoredMessageFixture m = With(c.to);
    m.attributes = c.attributes;
    m.times_read = 4;
    Put("ECHO", number, m);
    const std::string before = dir_.ReadFile("ECHO/" + std::to_string(number) + ".MSG");
    door::MsgBase().mark_personal_received = c.mark;
    door::FtiRecord fti;
    bool personal = false;
    ASSERT_TRUE(qvtest::ReadForPacket(number, area, fti, personal).has_value());
    const std::string after = dir_.ReadFile("ECHO/" + std::to_string(number) + ".MSG");
    if (!c.rewritten) {
      EXPECT_EQ(after, before);
      continue;
    }
    const qvtest::ParsedStoredMessage stored = qvtest::ParseStoredMessage(after);
    EXPECT_EQ(stored.times_read, 5);
    EXPECT_EQ(stored.attributes, 0x0104);
    EXPECT_EQ(fti.flags & 0x0004, 0x0004);
    EXPECT_EQ(after.substr(190), before.substr(190));
  }
}

TEST_F(MsgDirTest, ReadGivesNothingForRefusedMissingOrShortMessages) {
  AreaDescriptor area = Area("ECHO", 1, kEchomail);
  SetCallerMatch(area);
  Put("ECHO", 1, With("Bob", "Twit"));
  dir_.WriteFile("ECHO/2.MSG", std::string(189, 'x'));
  door::FtiRecord fti;
  bool personal = false;
  for (int number : {1, 2, 3}) {
    EXPECT_FALSE(qvtest::ReadForPacket(number, area, fti, personal).has_value()) << number;
  }
}

// A FIFO put under a message's name (after a scan listed the plain file
// that stood there) is no message: the read gives nothing at once instead
// of waiting for a writer. The alarm ends the test, were it to wait.
TEST_F(MsgDirTest, ReadOfAFifoUnderAMessageNameDoesNotWait) {
  AreaDescriptor area = Area("ECHO", 1, kEchomail);
  SetCallerMatch(area);
  Put("ECHO", 1, With("All"));
  ASSERT_EQ(mkfifo((Dir("ECHO") + "/2.MSG").c_str(), 0600), 0);
  alarm(60);
  door::FtiRecord fti;
  bool personal = false;
  EXPECT_FALSE(qvtest::ReadForPacket(2, area, fti, personal).has_value());
  EXPECT_TRUE(qvtest::ReadForPacket(1, area, fti, personal).has_value());
  door::ScanCounts counts;
  ASSERT_EQ(door::MsgDirScan(area, counts), 1);
  alarm(0);
  EXPECT_EQ(counts.new_count, 1);
}

// A directory made by hand under another case, its files in lower case:
// the scan and the read find them all the same.
TEST_F(MsgDirTest, ScanAndReadFindAMixedCaseDirectory) {
  AreaDescriptor area = Area("ECHO", 1, kEchomail);
  std::filesystem::remove(Dir("ECHO"));
  SetCallerMatch(area);
  StoredMessageFixture first = With("Caller Name");
  first.text = "First\r";
  qvtest::WriteStoredMessage(Dir("Echo"), "1.msg", first);
  qvtest::WriteStoredMessage(Dir("Echo"), "2.Msg", With("All"));
  StoredMessageFixture huge = With("All");
  huge.text = std::string(door::kMsgDirTextMax + 500, 'y');
  qvtest::WriteStoredMessage(Dir("Echo"), "3.msg", huge);

  door::ScanCounts counts;
  ASSERT_EQ(door::MsgDirScan(area, counts), 1);
  EXPECT_EQ(counts.new_count, 3);
  EXPECT_EQ(counts.personal_list, std::vector<std::int32_t>{1});

  door::FtiRecord fti;
  bool personal = false;
  const std::optional<std::string> text = qvtest::ReadForPacket(1, area, fti, personal);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, "First\r");
  EXPECT_TRUE(personal);
  EXPECT_EQ(fti.number, 1);
  // A text past the limit is cut there.
  const std::optional<std::string> cut = qvtest::ReadForPacket(3, area, fti, personal);
  ASSERT_TRUE(cut.has_value());
  EXPECT_EQ(cut->size(), static_cast<std::size_t>(door::kMsgDirTextMax));
  EXPECT_EQ(door::MsgDirLastreadByDays(area, 0, 0), 3);
}

TEST_F(MsgDirTest, WriteNumbersNewMessages) {
  struct Case {
    const char* name;
    std::uint16_t attributes;
    std::vector<int> existing;
    bool blocker;  // a directory named as the next message
    std::int32_t expected;
  };
  const std::vector<Case> cases = {
      {"ECHO", kEchomail, {}, false, 2},
      {"LOCAL", 0, {}, false, 1},
      {"NET", kNetmail, {}, false, 1},
      {"ECHO2", kEchomail, {1, 5}, false, 6},
      {"ECHO3", kEchomail, {1, 5}, true, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AreaDescriptor area = Area(c.name, 1, c.attributes);
    for (int n : c.existing) Put(c.name, n, With("All"));
    if (c.blocker) std::filesystem::create_directory(Dir(c.name) + "/6.MSG");
    area.text = "Reply text\r";
    std::int32_t number = 0;
    ASSERT_EQ(door::MsgDirWriteMessage(area, qvtest::SampleReply(), number), 1);
    EXPECT_EQ(number, c.expected);
    EXPECT_EQ(Stored(c.name, number).body, std::string("Reply text\r") + '\0');
  }
}

// Replies into one area in a row: the first lists the area, the next take
// the number after it. What another program does between two replies is
// never overwritten, and a number it stored in another case is not taken
// a second time: the reply moves past it.
TEST_F(MsgDirTest, RepliesInARowNeverOverwriteAnotherProgramsMessages) {
  struct Case {
    const char* name;
    std::vector<std::string> stored_between;  // by another program, by file name
    bool purged;                              // every message removed between
    std::int32_t second;                      // the second reply's number
  };
  // Many taken in a row, and one far past them: a reply that finds that
  // many taken lists the area and goes past its highest.
  std::vector<std::string> many{"200.MSG"};
  for (int n = 5; n <= 80; ++n) many.push_back(std::to_string(n) + ".MSG");
  const Case cases[] = {
      {"nothing between", {}, false, 5},
      {"the next number taken", {"5.MSG"}, false, 6},
      {"the next two taken", {"5.MSG", "6.MSG"}, false, 7},
      {"the next number taken in lower case", {"5.msg"}, false, 6},
      {"the next number taken in mixed case", {"5.mSg"}, false, 6},
      {"the next two taken in two cases", {"5.Msg", "6.msG"}, false, 7},
      {"a purge between", {}, true, 2},
      {"many taken in a row", many, false, 201},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = std::string("ROW") + std::to_string(&c - cases);
    AreaDescriptor area = Area(name, 1, kEchomail);
    for (int n = 1; n <= 3; ++n) Put(name, n, With("All"));
    area.text = "First reply\r";
    std::int32_t number = 0;
    ASSERT_EQ(door::MsgDirWriteMessage(area, qvtest::SampleReply(), number), 1);
    ASSERT_EQ(number, 4);
    if (c.purged) {
      for (int n = 1; n <= 4; ++n) std::filesystem::remove(Dir(name) + "/" + std::to_string(n) + ".MSG");
    }
    for (const std::string& file : c.stored_between) {
      qvtest::WriteStoredMessage(Dir(name), file, With("Another Program"));
    }
    area.text = "Second reply\r";
    ASSERT_EQ(door::MsgDirWriteMessage(area, qvtest::SampleReply(), number), 1);
    EXPECT_EQ(number, c.second);
    EXPECT_EQ(Stored(name, number).body, std::string("Second reply\r") + '\0');
    for (const std::string& file : c.stored_between) {
      EXPECT_EQ(qvtest::ParseStoredMessage(dir_.ReadFile(name + "/" + file)).to, "Another Program") << file;
    }
    // One file per number: nothing of ours beside another program's.
    std::map<std::int32_t, int> files_of_number;
    for (const auto& entry : std::filesystem::directory_iterator(Dir(name))) {
      ++files_of_number[door::MsgDirNumberOfName(entry.path().filename().string())];
    }
    for (const auto& [n, files] : files_of_number) EXPECT_EQ(files, 1) << n;
    if (!c.purged) {
      EXPECT_EQ(Stored(name, 4).body, std::string("First reply\r") + '\0');
    }
  }
}

// The events of a directory, one letter each in order: c created, d removed.
class DirectoryEvents {
 public:
  explicit DirectoryEvents(const std::string& dir) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    inotify_add_watch(fd_, dir.c_str(), IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO);
  }
  ~DirectoryEvents() { close(fd_); }
  DirectoryEvents(const DirectoryEvents&) = delete;
  DirectoryEvents& operator=(const DirectoryEvents&) = delete;
  std::string Taken() {
    std::string events;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t got; (got = read(fd_, buffer, sizeof buffer)) > 0;) {
      for (char* at = buffer; at < buffer + got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        events += (event->mask & (IN_CREATE | IN_MOVED_TO)) ? 'c' : 'd';
        at += sizeof(inotify_event) + event->len;
      }
    }
    return events;
  }

 private:
  int fd_;
};

// A reply is written in the node's own directory and linked into the area,
// so the area's directory, which every node shares, changes once per reply.
// Where that directory is missing or on another file system, the area's
// own serves as before. Nothing is left behind in either.
TEST_F(MsgDirTest, AReplyChangesTheAreaDirectoryOnce) {
  char other_fs[] = "/dev/shm/qv_scratch.XXXXXX";
  const bool have_other_fs = mkdtemp(other_fs) != nullptr;
  struct stat here {}, there {};
  const bool apart = have_other_fs && stat(dir_.path().c_str(), &here) == 0 && stat(other_fs, &there) == 0 &&
                     here.st_dev != there.st_dev;
  ScopedEnv drive_s("QV_DRIVE_S", have_other_fs ? other_fs : "/nonexistent");
  std::filesystem::create_directory(dir_ / "WORK1");
  struct Case {
    const char* name;
    const char* scratch;      // the descriptor's scratch directory
    const char* area_events;  // what the area's directory sees
    bool needs_other_fs;
  };
  const Case cases[] = {
      {"the node's own directory", "M:\\WORK1\\", "c", false},
      {"no scratch directory", "", "ccd", false},
      {"a missing scratch directory", "M:\\GONE\\", "ccd", false},
      {"a scratch directory on another file system", "S:\\", "ccd", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needs_other_fs && !apart) {
      std::printf("skipped \"%s\": /dev/shm is not another file system here\n", c.name);
      continue;
    }
    const std::string name = std::string("ONCE") + std::to_string(&c - cases);
    AreaDescriptor area = Area(name, 1, 0);
    Put(name, 1, With("All"));
    area.text = "Reply text\r";
    area.scratchPath = c.scratch;
    DirectoryEvents events(Dir(name));
    std::int32_t number = 0;
    ASSERT_EQ(door::MsgDirWriteMessage(area, qvtest::SampleReply(), number), 1);
    EXPECT_EQ(number, 2);
    EXPECT_EQ(Stored(name, 2).body, std::string("Reply text\r") + '\0');
    EXPECT_EQ(events.Taken(), c.area_events);
    std::vector<std::string> left;
    for (const std::string& dir : {Dir(name), dir_ / "WORK1", std::string(other_fs)}) {
      if (!std::filesystem::is_directory(dir)) continue;
      for (const auto& entry : std::filesystem::directory_iterator(dir)) left.push_back(entry.path().filename());
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"1.MSG", "2.MSG"}));
  }
  if (have_other_fs) std::filesystem::remove_all(other_fs);

  // The work directory made afresh between two replies still serves.
  AreaDescriptor area = Area("AFRESH", 1, 0);
  Put("AFRESH", 1, With("All"));
  area.scratchPath = "M:\\WORK1\\";
  area.text = "Reply text\r";
  std::int32_t number = 0;
  ASSERT_EQ(door::MsgDirWriteMessage(area, qvtest::SampleReply(), number), 1);
  std::filesystem::remove_all(dir_ / "WORK1");
  std::filesystem::create_directory(dir_ / "WORK1");
  DirectoryEvents events(Dir("AFRESH"));
  ASSERT_EQ(door::MsgDirWriteMessage(area, qvtest::SampleReply(), number), 1);
  EXPECT_EQ(number, 3);
  EXPECT_EQ(events.Taken(), "c");
}

TEST_F(MsgDirTest, WriteStoresTheHeaderFields) {
  AreaDescriptor echo = Area("ECHO", 1, kEchomail);
  echo.text = "Hi";
  door::ReplyFields reply = qvtest::SampleReply();
  reply.message_attributes = door::kReplyPrivate;
  reply.netmail_attributes = 0xFFFF;
  std::int32_t number = 0;
  ASSERT_EQ(door::MsgDirWriteMessage(echo, reply, number), 1);
  qvtest::ParsedStoredMessage m = Stored("ECHO", number);
  EXPECT_EQ(m.from, "Caller Name");
  EXPECT_EQ(m.to, "Ada Sender");
  EXPECT_EQ(m.subject, "Re: Hello");
  EXPECT_EQ(m.orig_net, 234);
  EXPECT_EQ(m.orig_node, 56);
  EXPECT_EQ(m.dest_net, 0);
  EXPECT_EQ(m.attributes, 0x0101);  // netmail bits stay out of echomail
  EXPECT_EQ(m.date_text, support::FormatFidoDate(reply.date));
  EXPECT_EQ(m.written, qvtest::PackedStamp(reply.date));
  EXPECT_EQ(m.arrived, qvtest::PackedStamp(qvtest::FixedNow()));

  AreaDescriptor net = Area("NET", 1, kNetmail);
  net.text = "Hi";
  net.cost = 25;
  reply.message_attributes = 0;
  reply.destination = {2, 345, 67, 8};
  reply.date = qvtest::FixedNow() - 10 * kDay;  // too old for the date text
  ASSERT_EQ(door::MsgDirWriteMessage(net, reply, number), 1);
  m = Stored("NET", number);
  EXPECT_EQ(m.dest_net, 345);
  EXPECT_EQ(m.dest_node, 67);
  EXPECT_EQ(m.cost, 25);
  EXPECT_EQ(m.attributes, 0x0100 | door::kNetCopiedBits);
  EXPECT_EQ(m.date_text, support::FormatFidoDate(qvtest::FixedNow()));
  EXPECT_EQ(m.written, qvtest::PackedStamp(reply.date));
  // Only echomail replies are listed for export.
  EXPECT_EQ(dir_.ReadFile("ECHOTOSS.LOG"), "FIDO\n");
}

TEST_F(MsgDirTest, WriteToAMissingDirectoryIsSkipped) {
  AreaDescriptor area = Area("ECHO", 1, kEchomail);
  area.path = "M:\\GONE\\";
  std::int32_t number = 0;
  EXPECT_EQ(door::MsgDirWriteMessage(area, qvtest::SampleReply(), number), 0);
  EXPECT_EQ(output_, "{12}Unable to open message base; skipped.\r\n");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "ECHOTOSS.LOG"));
}

// A disk that fills up in the middle of the text: the reply is reported as
// not saved and no half message stays behind.
TEST_F(MsgDirTest, WriteThatRunsOutOfRoomLeavesNoFile) {
  AreaDescriptor area = Area("ECHO", 1, kEchomail);
  area.text = std::string(4000, 'x');
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{1000, 1000};
    setrlimit(RLIMIT_FSIZE, &limit);
    std::int32_t number = 0;
    const int result = door::MsgDirWriteMessage(area, qvtest::SampleReply(), number);
    _exit(result == 0 && output_ == "{12}Unable to write message; skipped.\r\n" ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(std::filesystem::exists(Dir("ECHO") + "/2.MSG"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "ECHOTOSS.LOG"));
}

TEST_F(MsgDirTest, LastreadFilesByCallerKind) {
  AreaDescriptor area = Area("ECHO", 1, kEchomail);
  std::int64_t offset = -1;
  EXPECT_EQ(door::MsgDirReadLastread(area, 5, offset), 0);
  EXPECT_EQ(offset, 10);

  // A file of two entries and a caller in slot 5: zero entries up to the
  // slot, the value at offset 10.
  dir_.WriteFile("ECHO/LASTREAD.BBS", qvtest::LastreadBytes16({7, 9}));
  door::MsgDirWriteLastread(area, 5, 300);
  EXPECT_EQ(qvtest::ParseLastread16(dir_.ReadFile("ECHO/LASTREAD.BBS")),
            (std::vector<std::uint16_t>{7, 9, 0, 0, 0, 300}));
  EXPECT_EQ(door::MsgDirReadLastread(area, 5, offset), 300);
  EXPECT_EQ(door::MsgDirReadLastread(area, 1, offset), 9);
  EXPECT_EQ(door::MsgDirReadLastread(area, 6, offset), 0);  // past the end

  // A shorter slot leaves the rest of an existing file alone.
  door::MsgDirWriteLastread(area, 0, 70000);
  EXPECT_EQ(qvtest::ParseLastread16(dir_.ReadFile("ECHO/LASTREAD.BBS")),
            (std::vector<std::uint16_t>{0xFFFF, 9, 0, 0, 0, 300}));

  area.lastreadKind = door::kLastreadSysop;
  door::MsgDirWriteLastread(area, 1, 4);
  EXPECT_EQ(qvtest::ParseLastread16(dir_.ReadFile("ECHO/LASTREAD")), (std::vector<std::uint16_t>{0, 4}));
}

// The lastread file under another spelling is found, within an open of
// the area (through its held directory) and without one (by path).
TEST_F(MsgDirTest, LastreadFileOfAnotherCaseIsRead) {
  AreaDescriptor area = Area("ECHO", 1, kEchomail);
  Put("ECHO", 1, With("All"));
  dir_.WriteFile("ECHO/lastread.bbs", qvtest::LastreadBytes16({0, 0, 42}));
  for (const bool opened : {true, false}) {
    SCOPED_TRACE(opened ? "within an open" : "by path");
    if (opened) {
      ASSERT_TRUE(door::MsgDirOpen(area, 0));
    }
    std::int64_t offset = 0;
    EXPECT_EQ(door::MsgDirReadLastread(area, 2, offset), 42);
    if (opened) door::MsgDirClose(area);
  }
}

// Reading a missing lastread file lists the area, and the scan of the same
// open counts from that listing; the next open lists afresh, so a message
// written in between is counted there.
TEST_F(MsgDirTest, TheLastreadsListingServesOnlyTheScanOfItsOpen) {
  AreaDescriptor area = Area("ECHO", 1, kEchomail);
  Put("ECHO", 1, With("All"));
  Put("ECHO", 2, With("All"));
  const auto scan = [&](const std::function<void()>& between) {
    EXPECT_TRUE(door::MsgDirOpen(area, 0));
    std::int64_t offset = 0;
    area.lastread = door::MsgDirReadLastread(area, 3, offset);
    EXPECT_EQ(area.lastread, 0);
    between();
    door::ScanCounts counts;
    EXPECT_EQ(door::MsgDirScan(area, counts), 1);
    door::MsgDirClose(area);
    return counts.total;
  };
  // Written after the listing: the scan saw the area as it was listed.
  EXPECT_EQ(scan([&] { Put("ECHO", 3, With("All")); }), 2);
  EXPECT_EQ(scan([] {}), 3);
  // A scan without an open of its own never takes an old listing.
  Put("ECHO", 4, With("All"));
  door::ScanCounts counts;
  EXPECT_EQ(door::MsgDirScan(area, counts), 1);
  EXPECT_EQ(counts.total, 4);
}

TEST_F(MsgDirTest, LastreadMovesByDaysAndKeepLast) {
  AreaDescriptor area = Area("ECHO", 1, kEchomail);
  // Messages 1, 2, 4, 7 and 9 arrived 9, 7, 5, 3 and 1 days ago; 8 is damaged.
  const int numbers[] = {1, 2, 4, 7, 9};
  for (int i = 0; i < 5; ++i) {
    StoredMessageFixture m = With("All");
    m.arrived = qvtest::PackedStamp(qvtest::FixedNow() - (9 - 2 * i) * kDay);
    Put("ECHO", numbers[i], m);
  }
  dir_.WriteFile("ECHO/8.MSG", "short");
  struct Case {
    int days;
    std::int32_t expected;
  };
  for (const Case& c : {Case{0, 9}, Case{3, 7}, Case{4, 4}, Case{8, 1}, Case{20, 0}}) {
    SCOPED_TRACE(c.days);
    EXPECT_EQ(door::MsgDirLastreadByDays(area, 2, c.days), c.expected);
    std::int64_t offset = 0;
    EXPECT_EQ(door::MsgDirReadLastread(area, 2, offset), c.expected);
  }
  // Six files (the damaged one counts): keeping 2 leaves the fourth walked
  // message as the lastread.
  for (const Case& c : {Case{2, 7}, Case{5, 1}, Case{6, 0}, Case{10, 0}}) {
    SCOPED_TRACE(c.days);
    EXPECT_EQ(door::MsgDirLastreadKeepLast(area, 2, c.days), c.expected);
  }
}

}  // namespace
