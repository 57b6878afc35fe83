#include "door/packet/packet_files.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "door/log/door_log.h"
#include "door/msgbase/msgbase_context.h"
#include "door/msgbase/squish_area.h"
#include "door/state/session_state.h"
#include "platform/msgapi/msgapi.h"
#include "platform/os2/clock.h"
#include "tests/door/packet/packet_fixture.h"
#include "tests/support/common/temp_dir.h"
#include "tests/support/door/live_comm.h"
#include "tests/support/msgbase/msg_dir_fixtures.h"
#include "tests/support/packet/packet_reader.h"
#include "tests/support/squish/squish_fixtures.h"
#include "tests/support/squish/squish_lock_holder.h"

namespace door {
namespace {

// A remote caller on a live line (the bundler prints its progress and waits
// for Enter after a failure), a work directory and *.MSG areas in a fresh
// directory that is also the door's current one.
class BundleTest : public PacketDirTest<::testing::Test> {
 protected:
  BundleTest() {
    StartBundleJob(dir_ / "PACKET.LOG", config_, user_, areas_, scan_, job_);
    std::filesystem::create_directories(dir_ / "WORK");
    job_.inf.acs = GrantOnly({"GATE"});
    job_.personal_match = [](std::string_view to, std::string_view, bool, bool& personal) {
      personal = to == "Bob Reader";
      return 1;
    };
  }
  ~BundleTest() override { ResetLogForTests(); }

  // Writes messages 1..n of an area directory, each with the given text.
  void WriteArea(const std::string& dir, const std::vector<std::string>& texts,
                 const std::vector<std::string>& to = {}) {
    std::filesystem::create_directories(dir_ / dir);
    for (std::size_t i = 0; i < texts.size(); ++i) {
      qvtest::StoredMessageFixture m;
      m.text = texts[i];
      m.subject = "Subject " + std::to_string(i + 1);
      if (i < to.size()) m.to = to[i];
      qvtest::WriteStoredMessage(dir_ / dir, std::to_string(i + 1) + ".MSG", m);
    }
  }
  // Writes `files` as the Squish base SQ\<name> and adds it to the list as
  // area 1; returns its record.
  AreaRecord AddSquishArea(const std::string& name, const qvtest::SquishFiles& files) {
    std::filesystem::create_directories(dir_ / "SQ");
    qvtest::WriteSquishFiles(dir_ / ("SQ/" + name), files);
    AreaRecord record = MsgArea(name, "SQ\\" + name, 0x0010);
    record.base_type = 0;
    areas_.Add("1", true, record);
    return record;
  }
  // A scan node of an area whose messages 1..highest are all new.
  static PacketScanNode AllNew(std::int32_t highest, std::uint16_t choice = 0) {
    PacketScanNode n;
    n.counts.highest = highest;
    n.counts.total = highest;
    n.counts.lastread = 0;
    n.counts.first_new = 1;
    n.counts.last_new = highest;
    n.choice = choice;
    n.prepared = highest;
    return n;
  }
  qvtest::ReadPacket Bundle(int expected = 1) {
    for (const PacketScanNode& n : scan_) job_.prepared_total += n.prepared;
    PacketBundler bundler(job_);
    EXPECT_EQ(bundler.BundleMessages(), expected);
    size_ = bundler.packet_size();
    if (expected == 1) {
      EXPECT_EQ(WriteInfFile(job_), 1);
    }
    return qvtest::ReadPacketFiles(dir_ / "WORK", "HARBOUR");
  }
  std::string Log() {
    CloseLog();
    return dir_.ReadFile("PACKET.LOG");
  }

  std::vector<PacketScanNode> scan_;
  PacketJob job_;
  std::int64_t size_ = 0;
};

TEST_F(BundleTest, MixCountsFtiRecordsAndDatTextsChain) {
  WriteArea("AREA1", {"First text\r\n", "\r\n", "Soft end\r\x8D\n\r\n"}, {"Bob Reader", "All", "Cy"});
  WriteArea("AREA2", {"Only one"});
  WriteArea("AREA3", {"Skipped: not selected"});
  areas_.Add("1", true, MsgArea("LOCAL", "AREA1\\", 0x0003));
  areas_.Add("2", false, MsgArea("OTHER", "AREA3\\", 0x0003));
  areas_.Add("3", true, MsgArea("NETMAIL", "AREA2\\", 0x000B));
  scan_ = {AllNew(3), AllNew(1)};

  const qvtest::ReadPacket p = Bundle();
  ASSERT_TRUE(p.ok) << p.error;
  // One record per selected area, then the gateway's behind its NetMail
  // area with the offset reached after it.
  ASSERT_EQ(p.mix.size(), 3u);
  EXPECT_EQ(p.mix[0].id, "1");
  EXPECT_EQ(p.mix[0].count, 3);
  EXPECT_EQ(p.mix[0].personal, 1);
  EXPECT_EQ(p.mix[0].fti_offset, 0);
  EXPECT_EQ(p.mix[1].id, "3");
  EXPECT_EQ(p.mix[1].count, 1);
  EXPECT_EQ(p.mix[1].fti_offset, 3 * 186);
  EXPECT_EQ(p.mix[2].id, "GATE");
  EXPECT_EQ(p.mix[2].count, 0);
  EXPECT_EQ(p.mix[2].fti_offset, 4 * 186);

  ASSERT_EQ(p.fti.size(), 4u);
  std::int32_t offset = 0;
  for (const qvtest::ReadFti& h : p.fti) {
    EXPECT_EQ(h.text_offset, offset) << "texts follow one another without a gap";
    const std::string text = qvtest::MessageText(p, h);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text[0], ' ') << "each text starts with its blank";
    offset += h.text_length;
  }
  EXPECT_EQ(offset, static_cast<std::int32_t>(p.dat.size()));
  EXPECT_EQ(p.fti[0].number, 1);
  EXPECT_EQ(p.fti[0].subject, "Subject 1");
  EXPECT_EQ(qvtest::MessageText(p, p.fti[0]), " First text");
  EXPECT_EQ(qvtest::MessageText(p, p.fti[1]), " \r") << "a text that is only CR LF keeps its CR";
  EXPECT_EQ(p.fti[1].text_length, 2);
  EXPECT_EQ(qvtest::MessageText(p, p.fti[2]), " Soft end");
  EXPECT_EQ(qvtest::MessageText(p, p.fti[3]), " Only one");
  EXPECT_EQ(p.dat.find('\0'), std::string::npos);

  EXPECT_EQ(scan_[0].new_lastread, 3);
  EXPECT_EQ(scan_[1].new_lastread, 1);
  std::int64_t expected = 6000;
  for (const qvtest::ReadFti& h : p.fti) expected += h.text_length + 186;
  EXPECT_EQ(size_, expected);

  // The INF lists all three areas and the gateway.
  ASSERT_EQ(p.areas.size(), 4u);
  EXPECT_EQ(p.areas[3].tag, "INTERNET");
  const std::string log = Log();
  EXPECT_NE(log.find("Bundled    3 messages in area LOCAL  [1]"), std::string::npos) << log;
  EXPECT_NE(log.find("Requested bundling of 4 messages."), std::string::npos) << log;
  EXPECT_NE(live_.line().WaitFor("Progress:"), std::string::npos);
}

// The caller is active while messages go into the packet: the inactivity
// limit does not end a long bundle.
TEST_F(BundleTest, BundlingNotesTheCallerActive) {
  WriteArea("AREA1", {"One\r\n", "Two\r\n", "Three\r\n"});
  areas_.Add("1", true, MsgArea("LOCAL", "AREA1\\", 0x0003));
  scan_ = {AllNew(3)};
  const std::int64_t start = os2::NowSeconds();
  Session().last_activity.store(start - 200);
  ASSERT_TRUE(Bundle().ok);
  EXPECT_GE(Session().last_activity.load(), start);
  EXPECT_LE(Session().last_activity.load(), os2::NowSeconds());
}

TEST_F(BundleTest, ChoicesPickTheMessages) {
  struct ChoiceCase {
    const char* what;
    std::uint16_t choice;
    std::uint16_t count;
    std::vector<std::uint16_t> numbers;
  };
  const ChoiceCase cases[] = {
      {"all new", 0, 0, {3, 4, 5}},
      {"keywords: personal list, then keyword hits, twice when on both", kChoiceKeywords, 0, {4, 4, 5}},
      {"new except filtered", kChoiceFiltered, 0, {3, 5}},
      {"personal only", kChoicePersonal, 0, {4}},
      {"last two", kChoiceLast, 2, {4, 5}},
      {"last as many as the area holds", kChoiceLast, 5, {1, 2, 3, 4, 5}},
      {"first two new", kChoiceFirstNew, 2, {3, 4}},
      {"personal and All", kChoicePersonalAndAll, 0, {4, 5}},
      {"none", kChoiceNone, 0, {}},
  };
  WriteArea("AREA1", {"one", "two", "three", "four", "five"}, {"Ann", "Ann", "Cy", "Bob Reader", "ALL"});
  areas_.Add("1", true, MsgArea("LOCAL", "AREA1\\", 0x0003));
  for (const ChoiceCase& c : cases) {
    PacketScanNode node = AllNew(5, c.choice);
    node.counts.first_new = 3;
    node.counts.lastread = 2;
    node.count = c.count;
    node.counts.personal_list = {4};
    node.counts.keyword_list = {4, 5};
    node.counts.filter_list = {4};
    scan_ = {node};
    job_.prepared_total = 0;
    const qvtest::ReadPacket p = Bundle();
    ASSERT_TRUE(p.ok) << p.error;
    std::vector<std::uint16_t> numbers;
    for (const qvtest::ReadFti& h : p.fti) numbers.push_back(h.number);
    EXPECT_EQ(numbers, c.numbers) << c.what;
    ASSERT_EQ(p.mix.size(), 1u);
    EXPECT_EQ(p.mix[0].count, c.numbers.size()) << c.what;
  }
}

TEST_F(BundleTest, CallerLimitStopsAfterTheAreaAndLeavesTheRestNew) {
  WriteArea("AREA1", {std::string(5000, 'x'), "second", "third"});
  WriteArea("AREA2", {"later"});
  areas_.Add("1", true, MsgArea("LOCAL", "AREA1\\", 0x0003));
  areas_.Add("2", true, MsgArea("NETMAIL", "AREA2\\", 0x000B));
  scan_ = {AllNew(3), AllNew(1)};
  job_.limit = {10000, kLimitCaller};

  const qvtest::ReadPacket p = Bundle();
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_EQ(size_, 6000 + 5001 + 186);
  ASSERT_EQ(p.fti.size(), 1u);
  EXPECT_EQ(scan_[0].counts.highest, 1) << "the lastread stops below the first message that did not fit";
  EXPECT_EQ(scan_[0].new_lastread, 1);
  EXPECT_EQ(scan_[1].new_lastread, -1);
  // Every later selected area still has its record, and so does the
  // gateway behind the NetMail area.
  ASSERT_EQ(p.mix.size(), 3u);
  EXPECT_EQ(p.mix[1].id, "2");
  EXPECT_EQ(p.mix[1].count, 0);
  EXPECT_EQ(p.mix[1].fti_offset, 0);
  EXPECT_EQ(p.mix[2].id, "GATE");
  EXPECT_NE(live_.line().WaitFor("Your"), std::string::npos);
  EXPECT_NE(live_.line().WaitFor(" specified maximum packet size reached."), std::string::npos);
  EXPECT_NE(Log().find("User specified packet size reached."), std::string::npos);
}

TEST_F(BundleTest, PersonalChoiceWithNothingPreparedStillMovesTheLastread) {
  WriteArea("AREA1", {"a", "b", "c"});
  areas_.Add("1", true, MsgArea("LOCAL", "AREA1\\", 0x0003));
  PacketScanNode node = AllNew(3, kChoicePersonal);
  node.prepared = 0;
  scan_ = {node};
  const qvtest::ReadPacket p = Bundle();
  ASSERT_EQ(p.mix.size(), 1u);
  EXPECT_EQ(p.mix[0].count, 0);
  EXPECT_TRUE(p.fti.empty());
  EXPECT_EQ(scan_[0].new_lastread, 3);
}

TEST_F(BundleTest, AnAreaThatCannotBeOpenedGetsAnEmptyRecord) {
  areas_.Add("1", true, MsgArea("GONE", "MISSING\\", 0x0003));
  scan_ = {AllNew(4)};
  const qvtest::ReadPacket p = Bundle();
  ASSERT_TRUE(p.ok) << p.error;
  ASSERT_EQ(p.mix.size(), 1u);
  EXPECT_EQ(p.mix[0].count, 0);
  EXPECT_EQ(scan_[0].new_lastread, -1);
}

TEST_F(BundleTest, LowSpaceOnTheWorkDriveAbandonsThePacket) {
  WriteArea("AREA1", {"a"});
  areas_.Add("1", true, MsgArea("LOCAL", "AREA1\\", 0x0003));
  scan_ = {AllNew(1)};
  dir_.WriteFile("WORK/NEWS.TXT", "a reader file copied before");
  job_.free_space = [](std::string_view) -> std::uint64_t { return kMinimumWorkSpace - 1; };
  live_.line().Send("\r");
  Bundle(0);
  EXPECT_TRUE(std::filesystem::is_empty(dir_ / "WORK")) << "the work directory is emptied";
  EXPECT_NE(live_.line().WaitFor("Out of disk space on work drive.  Please try later."), std::string::npos);
  EXPECT_NE(Log().find("OUT OF DISK SPACE!"), std::string::npos);
}

// The drive is not asked after every area, yet a packet that may have used
// up the room the last answer left is checked before the next area.
TEST_F(BundleTest, SpaceRunningOutAfterAnAreaStopsTheNext) {
  WriteArea("AREA1", {"a"});
  WriteArea("AREA2", {std::string(200, 'x')});
  WriteArea("AREA3", {"c"});
  areas_.Add("1", true, MsgArea("LOCAL", "AREA1\\", 0x0003));
  areas_.Add("2", true, MsgArea("LOCAL", "AREA2\\", 0x0003));
  areas_.Add("3", true, MsgArea("LOCAL", "AREA3\\", 0x0003));
  scan_ = {AllNew(1), AllNew(1), AllNew(1)};
  int asked = 0;
  job_.free_space = [&asked](std::string_view) -> std::uint64_t {
    return ++asked == 1 ? kMinimumWorkSpace + 150 : kMinimumWorkSpace - 1;
  };
  live_.line().Send("\r");
  Bundle(0);
  EXPECT_EQ(asked, 2);
  EXPECT_TRUE(std::filesystem::is_empty(dir_ / "WORK"));
  EXPECT_NE(live_.line().WaitFor("Out of disk space on work drive.  Please try later."), std::string::npos);
}

TEST_F(BundleTest, FilesThatCannotBeCreatedEndTheBundling) {
  job_.work_directory = "NO-SUCH-DIR\\";
  live_.line().Send("\r");
  PacketBundler bundler(job_);
  EXPECT_EQ(bundler.BundleMessages(), 0);
  EXPECT_NE(live_.line().WaitFor("Error opening data files.  Insufficient disk space or file handles."),
            std::string::npos);
  EXPECT_NE(Log().find("Error opening packet files: Disk Space or Insufficient File Handles"), std::string::npos);
}

TEST_F(BundleTest, ReaderFilesAreCopiedWhenAllowedAndMissingOnesReported) {
  dir_.WriteFile("NEWS.TXT", "line one\nline two\n");
  dir_.WriteFile("RULES.TXT", "not for this caller\n");
  config_.bulletin_acs[2] = "RULES";  // not granted
  CopyReaderFiles(job_);
  EXPECT_EQ(dir_.ReadFile("WORK/NEWS.TXT"), "line one\r\nline two\r\n");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "WORK/RULES.TXT"));
  EXPECT_NE(live_.local().Text().find("SYSOP:  Reader file LAST.TXT not found!"), std::string::npos);
  EXPECT_NE(Log().find("! "), std::string::npos);
}


// The text of the n-th message written to the busy area, by the fixture or
// by the other process.
std::string BusyText(int n) { return "Message " + std::to_string(n) + " of the busy area"; }
std::string BusyTo(int n) { return n % 10 == 0 ? "Bob Reader" : "All"; }

// Another process writes new messages into a Squish area with the door's
// own writer, one after another, until told to stop; it then reports how
// many it wrote.
class AppendingElsewhere {
 public:
  AppendingElsewhere(const AreaDescriptor& area, int first, int most) {
    if (pipe(stop_) != 0 || pipe(count_) != 0) return;
    pid_ = fork();
    if (pid_ != 0) return;
    int written = 0;
    for (int n = first; written < most; ++n) {
      pollfd stop{stop_[0], POLLIN, 0};
      if (poll(&stop, 1, 0) != 0) break;
      AreaDescriptor mine = area;
      mine.text = BusyText(n);
      ReplyFields reply;
      reply.from = "Busy Writer";
      reply.to = BusyTo(n);
      reply.subject = "Subject " + std::to_string(n);
      std::int32_t number = 0;
      if (SquishWriteMessage(mine, reply, number) != 1) _exit(2);
      ++written;
      usleep(500);  // a busy BBS, not a flood that outruns every download
    }
    _exit(write(count_[1], &written, sizeof written) == sizeof written ? 0 : 3);
  }
  ~AppendingElsewhere() {
    Stop();
    for (int fd : {stop_[0], stop_[1], count_[0], count_[1]})
      if (fd >= 0) close(fd);
  }
  bool started() const { return pid_ > 0; }
  // Stops the writer; the number of messages it wrote, -1 when it failed.
  int Stop() {
    if (pid_ <= 0) return -1;
    const char c = 0;
    int written = -1, status = 0;
    const bool told = write(stop_[1], &c, 1) == 1;
    const bool counted = read(count_[0], &written, sizeof written) == sizeof written;
    const bool ended = waitpid(pid_, &status, 0) == pid_ && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    pid_ = 0;
    return told && counted && ended ? written : -1;
  }

 private:
  int stop_[2] = {-1, -1};
  int count_[2] = {-1, -1};
  pid_t pid_ = 0;
};

// While the BBS keeps writing into an area, each download of it packs a
// whole, ordered run of messages as they were written (the scan and the
// bundle each see the base at one moment, locked or not), and the base
// stays sound.
TEST_F(BundleTest, SquishDownloadWhileAnotherProcessAppends) {
  constexpr int kStart = 200;
  qvtest::SquishBaseLayout layout;
  for (int n = 1; n <= kStart; ++n) {
    qvtest::SquishFixtureFrame frame;
    frame.message.to = BusyTo(n);
    frame.message.subject = "Subject " + std::to_string(n);
    frame.message.text = BusyText(n);
    layout.frames.push_back(frame);
  }
  const AreaRecord record = AddSquishArea("BUSY", qvtest::BuildSquishBase(layout));
  AreaDescriptor area;
  FillAreaDescriptor(AreaSourceOf(record), kLastreadCaller, "", area);

  AppendingElsewhere writer(area, kStart + 1, 20000);
  ASSERT_TRUE(writer.started());
  std::int32_t last_highest = kStart;
  // Downloads go on until three of them met a base that had grown.
  int grown = 0;
  for (int round = 0; grown < 3 && round < 500; ++round) {
    SCOPED_TRACE("download " + std::to_string(round + 1));
    ASSERT_TRUE(SquishOpenArea(area, kOpenForRead));
    area.lastread = 0;
    ScanCounts counts;
    ASSERT_EQ(SquishScan(area, counts), 1);
    SquishCloseArea(area);
    ASSERT_GE(counts.highest, last_highest);
    ASSERT_EQ(counts.new_count, counts.highest) << "every message up to the highest is there";
    if (counts.highest > last_highest) ++grown;
    last_highest = counts.highest;

    PacketScanNode node = AllNew(counts.highest);
    node.counts = counts;
    scan_ = {node};
    job_.prepared_total = 0;
    const qvtest::ReadPacket p = Bundle();
    ASSERT_TRUE(p.ok) << p.error;
    ASSERT_EQ(p.fti.size(), static_cast<std::size_t>(counts.highest));
    for (std::size_t i = 0; i < p.fti.size(); ++i) {
      const int n = static_cast<int>(i) + 1;
      ASSERT_EQ(p.fti[i].number, n);
      ASSERT_EQ(qvtest::MessageText(p, p.fti[i]), " " + BusyText(n));
      ASSERT_EQ(p.fti[i].to, BusyTo(n));
    }
    EXPECT_EQ(p.mix[0].personal, counts.highest / 10);
  }
  const int appended = writer.Stop();
  ASSERT_EQ(grown, 3);

  const qvtest::ParsedSquishBase base = qvtest::ParseSquishBase(qvtest::ReadSquishFiles(dir_ / "SQ/BUSY"));
  for (const std::string& problem : base.problems) ADD_FAILURE() << problem;
  ASSERT_EQ(base.messages.size(), static_cast<std::size_t>(kStart + appended));
  for (std::size_t i = 0; i < base.messages.size(); ++i) {
    const int n = static_cast<int>(i) + 1;
    ASSERT_EQ(base.messages[i].text.substr(0, BusyText(n).size()), BusyText(n)) << n;
    // Personal mail that went into a packet is marked received.
    if (n <= last_highest && BusyTo(n) == "Bob Reader") {
      EXPECT_EQ(base.messages[i].attributes & 0x0004, 0x0004u) << n;
    }
  }
}

// A packet of many times the write buffer, FTI and DAT both: every record
// and every text lies where its neighbours say, whole, whatever write it
// fell into; a name with bytes behind its NUL is NUL-padded in the record.
TEST_F(BundleTest, PacketOfManyWritesKeepsEveryRecordAndText) {
  constexpr int kMessages = 3000;
  const auto text_of = [](int n) {
    std::string text = "Message " + std::to_string(n) + "\r";
    text += std::string(static_cast<std::size_t>(n * 37 % 900), static_cast<char>('a' + n % 26));
    return text + "\r * Origin: Many (1:2/3)\rSEEN-BY: 2/3\r";
  };
  const auto to_of = [](int n) { return n % 7 == 0 ? std::string("Bob Reader\0stale bytes", 23) : std::string("All"); };
  qvtest::SquishBaseLayout layout;
  for (int n = 1; n <= kMessages; ++n) {
    qvtest::SquishFixtureFrame frame;
    frame.message.to = to_of(n);
    frame.message.subject = "Subject " + std::to_string(n);
    frame.message.text = text_of(n);
    frame.message.attributes = 0x0104;  // read already: no mark goes in
    layout.frames.push_back(frame);
  }
  AddSquishArea("MANY", qvtest::BuildSquishBase(layout));
  scan_ = {AllNew(kMessages)};

  const qvtest::ReadPacket p = Bundle();
  ASSERT_TRUE(p.ok) << p.error;
  ASSERT_EQ(p.fti.size(), static_cast<std::size_t>(kMessages));
  ASSERT_GT(p.fti.size() * kFtiRecordSize, 2 * kPacketWriteBuffer);
  ASSERT_GT(p.dat.size(), 4 * kPacketWriteBuffer);
  std::int32_t offset = 0;
  for (int n = 1; n <= kMessages; ++n) {
    const qvtest::ReadFti& h = p.fti[static_cast<std::size_t>(n - 1)];
    ASSERT_EQ(h.number, n);
    ASSERT_EQ(h.text_offset, offset) << n;
    ASSERT_EQ(h.subject, "Subject " + std::to_string(n));
    ASSERT_EQ(h.to, n % 7 == 0 ? "Bob Reader" : "All");
    const std::string text = text_of(n);
    ASSERT_EQ(qvtest::MessageText(p, h), " " + text.substr(0, text.find("\rSEEN-BY"))) << n;
    offset += h.text_length;
  }
  EXPECT_EQ(offset, static_cast<std::int32_t>(p.dat.size()));
  EXPECT_EQ(p.mix[0].personal, kMessages / 7);
  const std::string fti = dir_.ReadFile("WORK/HARBOUR.FTI");
  ASSERT_EQ(fti.size(), kMessages * kFtiRecordSize);
  const std::string padded = "Bob Reader" + std::string(fti::kNameSize - 10, '\0');
  EXPECT_EQ(fti.substr(6 * kFtiRecordSize + fti::kTo, fti::kNameSize), padded);
  // Blocks were set aside ahead of the writes; none stays taken past the ends.
  for (const char* name : {"WORK/HARBOUR.FTI", "WORK/HARBOUR.DAT"}) {
    struct stat st {};
    ASSERT_EQ(stat((dir_ / name).c_str(), &st), 0);
    EXPECT_LE(static_cast<std::int64_t>(st.st_blocks) * 512, st.st_size + 64 * 1024) << name;
  }
}

// One message of the Squish area below: what the fixture stores, and the
// header and texts the packet must carry for it.
struct PackedCase {
  qvtest::SquishFixtureMessage stored;
  std::string header;  // ReadFti as Describe() gives it; empty: not packed
  std::string text;    // in <id>.DAT after its blank, kludges out
  std::string whole;   // the same with the extended information
};

std::string Describe(const qvtest::ReadFti& h) {
  char line[400];
  std::snprintf(line, sizeof line, "%u [%s] [%s] [%s] [%s] reply %u/%u flags %04x from %u:%u/%u", h.number,
                h.from.c_str(), h.to.c_str(), h.subject.c_str(), h.date.c_str(), h.reply_to, h.reply_at,
                h.attributes, h.zone, h.net, h.node);
  return line;
}

std::vector<PackedCase> PackedCases() {
  const auto message = [](std::string to, std::string subject, std::string text) {
    qvtest::SquishFixtureMessage m;
    m.to = std::move(to);
    m.subject = std::move(subject);
    m.text = std::move(text);
    return m;
  };
  std::vector<PackedCase> cases(7);
  cases[0].stored = message("Bob Reader", "Point and kludges",
                            "Hi\r\x01PATH: 234/56\r--- \r * Origin: Here (1:234/56.3)\rSEEN-BY: 234/56\r");
  cases[0].stored.uid = 10;
  cases[0].stored.replies[0] = 20;
  cases[0].stored.attributes = 0x0101;
  cases[0].stored.origin = {1, 234, 56, 3};
  cases[0].stored.control = "\x01MSGID: 1:234/56.3 12ab\x01PID: Ed 1\x01";
  cases[0].header = "1 [Ada Sender] [Bob Reader] [Point and kludges] [01 Jan 24  12:00:00] reply 0/2 flags 0105 "
                    "from 1:234/56";
  cases[0].text = "\x01" "FMPT 3\r\n\x01MSGID: 1:234/56.3 12ab\r\nHi\r--- \r * Origin: Here (1:234/56.3)";
  cases[0].whole = "\x01MSGID: 1:234/56.3 12ab\r\n\x01PID: Ed 1\r\n\x01" "FMPT 3\r\n"
                   "Hi\r\x01PATH: 234/56\r--- \r * Origin: Here (1:234/56.3)\rSEEN-BY: 234/56";

  cases[1].stored = message("All", "No date text", "Plain\r\r\n");
  cases[1].stored.uid = 20;
  cases[1].stored.reply_to = 10;
  cases[1].stored.date_text = "";
  cases[1].stored.written = qvtest::SquishStamp(2024, 2, 3, 4, 6, 0);
  cases[1].header = "2 [Ada Sender] [All] [No date text] [03 Feb 24  04:06:00] reply 1/0 flags 0100 from 1:234/56";
  cases[1].text = cases[1].whole = "Plain";

  cases[2].stored = message("All", "Damaged", "Lost\r");  // its frame is broken below

  cases[3].stored = message("All", "Cut at NULs", std::string("Before\0after\r", 13));
  cases[3].stored.control = std::string("\x01MSGID: 2:5/6 ff\0\x01PID: gone", 27);
  cases[3].stored.origin = {2, 5, 6, 0};
  cases[3].header = "4 [Ada Sender] [All] [Cut at NULs] [01 Jan 24  12:00:00] reply 0/0 flags 0100 from 2:5/6";
  cases[3].text = cases[3].whole = "\x01MSGID: 2:5/6 ff\r\nBefore";

  // Larger than any read-ahead window and any write buffer.
  std::string big;
  while (big.size() < 1300 * 1000) big += "A line of the big message, " + std::to_string(big.size()) + ".\r";
  cases[4].stored = message("All", "Big", big + "\r\n * Origin: Big (1:2/3)\r\n\x01PATH: 2/3\r\n");
  cases[4].header = "5 [Ada Sender] [All] [Big] [01 Jan 24  12:00:00] reply 0/0 flags 0100 from 1:234/56";
  cases[4].text = big + "\r\n * Origin: Big (1:2/3)";
  cases[4].whole = big + "\r\n * Origin: Big (1:2/3)\r\n\x01PATH: 2/3";

  cases[5].stored = message("Bob Reader", std::string(75, 'S'), "Already read\r\x8D\n");
  cases[5].stored.from = std::string(40, 'F');
  cases[5].stored.attributes = 0x0104;
  cases[5].header = "6 [" + std::string(35, 'F') + "] [Bob Reader] [" + std::string(71, 'S') +
                    "] [01 Jan 24  12:00:00] reply 0/0 flags 0104 from 1:234/56";
  cases[5].text = cases[5].whole = "Already read";

  cases[6].stored = message("All", "CR LF lines",
                            "Top\r\n\x01" "FLAGS DIR\r\nBody\r\n * Origin: Crlf (1:2/4)\r\nSEEN-BY: 2/4\r\n");
  cases[6].header = "7 [Ada Sender] [All] [CR LF lines] [01 Jan 24  12:00:00] reply 0/0 flags 0100 from 1:234/56";
  cases[6].text = "Top\r\nBody\r\n * Origin: Crlf (1:2/4)";
  cases[6].whole = "Top\r\n\x01" "FLAGS DIR\r\nBody\r\n * Origin: Crlf (1:2/4)\r\nSEEN-BY: 2/4";
  return cases;
}

// The packet of a Squish area is the same to the byte whether the bundle
// holds the area lock or another process holds it and the messages are
// read unlocked: texts shaped, a damaged frame passed over, personal mail
// marked received only where the lock let the mark in and it was not
// marked before.
TEST_F(BundleTest, SquishPacketIsTheSameLockedOrNot) {
  const std::vector<PackedCase> cases = PackedCases();
  qvtest::SquishBaseLayout layout;
  for (const PackedCase& c : cases) {
    qvtest::SquishFixtureFrame frame;
    frame.message = c.stored;
    layout.frames.push_back(frame);
  }
  qvtest::SquishFiles pristine = qvtest::BuildSquishBase(layout);
  const qvtest::ParsedSquishBase parsed = qvtest::ParseSquishBase(pristine);
  ASSERT_TRUE(parsed.problems.empty()) << parsed.problems.front();
  pristine.sqd[parsed.messages[2].offset] = 'X';  // no frame signature
  // The mark sets the read bit of the stored attributes and of the index hash.
  qvtest::SquishFiles marked = pristine;
  marked.sqd[parsed.messages[0].offset + 28] |= 0x04;
  marked.sqi[11] = static_cast<char>(marked.sqi[11] | 0x80);

  AddSquishArea("PACKED", pristine);
  struct Run {
    const char* name;
    bool held_elsewhere;
    bool extended;
  };
  for (const Run run : {Run{"locked", false, false}, Run{"held elsewhere", true, false},
                        Run{"locked, extended", false, true}, Run{"held elsewhere, extended", true, true}}) {
    SCOPED_TRACE(run.name);
    qvtest::WriteSquishFiles(dir_ / "SQ/PACKED", pristine);
    MsgBase().extended_info = run.extended;
    std::optional<qvtest::SquishLockHolder> other;
    if (run.held_elsewhere) {
      other.emplace(dir_ / "SQ/PACKED");
      ASSERT_TRUE(other->held());
      msgapi::MsgSetLockWait(50);  // the mark gives up at once
    }
    scan_ = {AllNew(static_cast<std::int32_t>(cases.size()))};
    job_.prepared_total = 0;
    const qvtest::ReadPacket p = Bundle();
    msgapi::MsgSetLockWait(10000);
    if (other) {
      EXPECT_TRUE(other->Release());
    }
    ASSERT_TRUE(p.ok) << p.error;

    std::vector<std::string> headers, expected_headers;
    std::string expected_dat;
    std::int32_t offset = 0;
    for (const qvtest::ReadFti& h : p.fti) {
      headers.push_back(Describe(h));
      EXPECT_EQ(h.text_offset, offset);
      offset += h.text_length;
    }
    for (const PackedCase& c : cases) {
      if (c.header.empty()) continue;
      expected_headers.push_back(c.header);
      expected_dat += " " + (run.extended ? c.whole : c.text);
    }
    EXPECT_EQ(headers, expected_headers);
    EXPECT_TRUE(p.dat == expected_dat) << "the texts differ";
    ASSERT_EQ(p.mix.size(), 1u);
    EXPECT_EQ(p.mix[0].count, 6);
    EXPECT_EQ(p.mix[0].personal, 2);
    EXPECT_EQ(scan_[0].new_lastread, 7);

    const qvtest::SquishFiles after = qvtest::ReadSquishFiles(dir_ / "SQ/PACKED");
    const qvtest::SquishFiles& expected = run.held_elsewhere ? pristine : marked;
    EXPECT_TRUE(after.sqd == expected.sqd) << "the data file changed where it should not";
    EXPECT_TRUE(after.sqi == expected.sqi) << "the index changed where it should not";
  }
}

}  // namespace
}  // namespace door
