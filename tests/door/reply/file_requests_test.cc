// File requests against a sample BBS's file areas: the result of every
// kind of request, the queue entries' flags, and request files that hold
// what no reader should have written.
#include "door/reply/file_requests.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/support/text_helpers.h"
#include "door/bbs/access_control.h"
#include "door/bbs/maximus_data.h"
#include "door/session/door_records.h"
#include "door/state/session_state.h"
#include "door/transfer/file_queue.h"
#include "tests/door/console/console_bench.h"
#include "tests/support/maximus/sample_bbs.h"

namespace door {
namespace {

using qvtest::FileEntryFields;

// Each test runs against a sample BBS on disk in the bench's directory, while the code under test
// reads process-wide state: the Maximus data, the session, the door records and the file queue.
// SetUp fills both and they must agree, so a test that changes bbs_ has to call Write again before
// its next lookup.
class FileRequestTest : public ::testing::Test {
 protected:
  FileRequestTest() : bbs_(bench_.dir().path()) {}

  void SetUp() override {
    // Five plain files more in the uploads area, and a file in two areas:
    // closed to the caller by its own string in the first one.
    for (int i = 1; i <= 5; ++i) {
      // A1.ZIP to A5.ZIP carry no access string and are 100 bytes each, so three granted ones add
      // up to the 300 bytes the session test looks for.
      bbs_.file_areas[0].files.push_back(FileEntryFields{.name = "A" + std::to_string(i) + ".ZIP", .size = 100});
    }
    // The caller's level is 30, below this entry's 100, so a lookup has to pass over it and go on
    // to the 20-byte entry in the second area. The differing sizes show which one was taken.
    bbs_.file_areas[0].files.push_back(FileEntryFields{.name = "TWIN.ZIP", .acs = ">=100", .size = 10});
    bbs_.file_areas[1].files.push_back(
        FileEntryFields{.name = "TWIN.ZIP", .size = 20, .path = bbs_.Dos("FILES\\ELSEWHERE")});
    // This must follow the additions above and come before the class table is loaded, which reads
    // a file of the sample BBS.
    bbs_.Write();
    MaximusData& m = Maximus();
    m.system_dir = bbs_.Dos("MAX\\");
    m.prm.file_area_base = bbs_.FileAreaBase();
    m.prm.ratio_threshold_kb = 500;
    ASSERT_EQ(maximus::LoadClassTable(bbs_.AccessDatPath(), m.classes), maximus::AccessStatus::kOk);
    m.caller.user.privilege = 30;
    // This points into the global Maximus data, not at a copy, so a test that edits a class there
    // changes what the session works with. TearDown drops the pointer again.
    SessionAcsCaller().classes = &m.classes;
    Session().caller_name = "John Smith";
    // 9600 counts as 960 bytes a second in the download times the tests expect.
    Session().connect_rate = 9600;
    records::DoorConfig& c = Records().config;
    c.work_directory = bench_.dir().path() + "\\WORK\\";
    // The packet id names the request file: together with the work directory it gives
    // WORK/QVMAX.REQ, which WriteRequests creates.
    c.packet_id = "QVMAX";
    c.max_request_files = 5;
    std::filesystem::create_directories(bench_.dir() / "WORK");
    FreeFileQueue();
  }

  // These globals outlive the fixture, so they are put back here. Otherwise the levels, limits or
  // queue entries of one test would decide the results of the next.
  void TearDown() override {
    FreeFileQueue();
    ResetMaximusData();
    Records() = DoorRecords{};
    SessionAcsCaller() = AcsCaller{};
  }

  // The request file as the reader writes it: 13-byte records.
  void WriteRequests(const std::vector<std::string>& names, const std::string& tail = "") {
    std::string bytes;
    for (const std::string& name : names) {
      // At most 12 characters are kept, so the 13th byte is a NUL in every record:
      // "C:\AUTOEXEC.BAT" is stored as "C:\AUTOEXEC.". The tail is appended as it is, to leave a
      // cut record at the end.
      std::string record = name.substr(0, 12);
      record.resize(13, '\0');
      bytes += record;
    }
    bench_.dir().WriteFile("WORK/QVMAX.REQ", bytes + tail);
  }

  // The name goes in through full_path, which a successful search replaces with the file's whole
  // path. The node is cleared first, so one node can serve several searches without keeping an
  // earlier size or flag.
  int Find(const std::string& name, FileQueueNode& node) {
    node = FileQueueNode{};
    node.full_path = name;
    return FindRequestedFile(node);
  }

  // Found paths come back in upper case while the temporary directory may hold small letters, so
  // expected paths are raised before they are compared.
  std::string Upper(const std::string& dos) { return support::UpperCased(dos); }

  // bench_ must stay declared before bbs_: members are built in this order, and bbs_ is
  // constructed from the bench's directory.
  qvtest::ConsoleBench bench_;
  qvtest::SampleBbs bbs_;
};

TEST_F(FileRequestTest, FindingFillsPathSizeTimeAndFlags) {
  struct Case {
    std::string name;
    std::string path;
    std::int32_t size;
    std::uint8_t flags;
  };
  const Case cases[] = {
      {"NEWTOOL.ZIP", bbs_.Dos("FILES\\UPLOADS\\NEWTOOL.ZIP"), 1234, kQueueRequested},
      {"FREEBIE.TXT", bbs_.Dos("FILES\\UPLOADS\\FREEBIE.TXT"), 99, kQueueRequested | kQueueFreeDownload},
      {"ARCHIVER.EXE", bbs_.Dos("FILES\\ELSEWHERE\\ARCHIVER.EXE"), 4096, kQueueRequested | kQueueFreeTime},
      {"TWIN.ZIP", bbs_.Dos("FILES\\ELSEWHERE\\TWIN.ZIP"), 20, kQueueRequested},
  };
  for (const Case& c : cases) {
    FileQueueNode node;
    ASSERT_EQ(Find(c.name, node), kRequestAdded) << c.name;
    EXPECT_EQ(node.full_path, Upper(c.path));
    EXPECT_EQ(node.NamePart(), c.name);
    EXPECT_EQ(node.size, c.size);
    EXPECT_EQ(node.flags, c.flags) << c.name;
  }
  FileQueueNode node;
  ASSERT_EQ(Find("ARCHIVER.EXE", node), kRequestAdded);
  // 4096 / 960 is 4.27 seconds, 4.57 with the 7 per cent, and the fraction is dropped.
  EXPECT_EQ(node.minutes * 60 + node.seconds, 4);  // 4096 bytes at 960 a second, plus 7 per cent
}

TEST_F(FileRequestTest, WhatIsNotThereOrNotTheCallersIsNotFound) {
  FileQueueNode node;
  EXPECT_EQ(Find("NOSUCH.ZIP", node), kRequestNotFound);
  EXPECT_EQ(Find("", node), kRequestNotFound);

  // Only the file on disk goes; the area's index still lists it. That is what separates an offline
  // file from one that is not found.
  std::filesystem::remove(bench_.dir() / "FILES/UPLOADS/NEWTOOL.ZIP");
  EXPECT_EQ(Find("NEWTOOL.ZIP", node), kRequestOffline);

  // A file the caller may not have gives the same result as one that does not exist, so the answer
  // does not tell that it is there.
  Maximus().caller.user.privilege = 20;  // below the utilities area's ">=30"
  EXPECT_EQ(Find("ARCHIVER.EXE", node), kRequestNotFound) << "an area the caller may not enter";
  Maximus().caller.user.privilege = 5;  // below the free file's own ">=10"
  EXPECT_EQ(Find("FREEBIE.TXT", node), kRequestNotFound);
}

TEST_F(FileRequestTest, AnAreaAccessFileDecidesTheLevel) {
  bbs_.file_areas[0].area.access_file = bbs_.Dos("MAX\\UPLOADS.ACC");
  // The underscore stands for the space in the caller's name. Both callers have level 30, so the
  // name alone decides: John Smith matches the first line, and Jane Doe falls through to the one
  // for everybody else.
  bbs_.access_files["MAX/UPLOADS.ACC"] = "!John_Smith\r\n!All NOACCESS\r\n";
  bbs_.Write();
  FileQueueNode node;
  EXPECT_EQ(Find("NEWTOOL.ZIP", node), kRequestAdded);
  Session().caller_name = "Jane Doe";
  EXPECT_EQ(Find("NEWTOOL.ZIP", node), kRequestNotFound);
}

TEST_F(FileRequestTest, MissingIndexFilesAreLoggedAndFindNothing) {
  for (const std::string file : {"MAX/MAXFILES.IDX", "MAX/FAREA.IDX", "MAX/FAREA.DAT"}) {
    // Writing everything again brings back the file the previous round removed, so exactly one is
    // missing in each round.
    bbs_.Write();
    std::filesystem::remove(bench_.dir() / file);
    FileQueueNode node;
    EXPECT_EQ(Find("NEWTOOL.ZIP", node), kRequestNotFound) << file;
    // The area files are named from the configured base path in upper case. "MAX/FAREA" is nine
    // characters, so substr(9) leaves ".IDX" or ".DAT" to put behind it.
    const std::string dos = file == "MAX/MAXFILES.IDX" ? bbs_.Dos("MAX\\") + "MAXFILES.IDX"
                                                        : Upper(bbs_.FileAreaBase()) + file.substr(9);
    EXPECT_NE(bench_.Log().find("Cannot open '" + dos + "'!"), std::string::npos) << bench_.Log();
  }
}

TEST_F(FileRequestTest, HostileNamesNeverLeaveTheAreasDirectories) {
  // Path separators, drive letters, parent directories and control bytes each rule a name out. The
  // lookup is tried as well as the name check, so that a name refused by one cannot get through
  // the other.
  for (const char* name : {"..\\MAX.PRM", "../MAX.PRM", "C:MAX.PRM", "\\ETC\\PASSWD", "..", "A1.ZIP\x1B[2J",
                           "A1\x01.ZIP", "MAX\\MAX.PRM"}) {
    EXPECT_FALSE(IsPlainRequestName(name)) << name;
    FileQueueNode node;
    EXPECT_EQ(Find(name, node), kRequestNotFound) << name;
  }
  EXPECT_TRUE(IsPlainRequestName("A1.ZIP"));
  EXPECT_TRUE(IsPlainRequestName("README"));
}

TEST_F(FileRequestTest, TimeCheckCountsLiveEntriesThatAreNotFreeTime) {
  FileQueue queue;
  // Only A counts, with 60 seconds; B and C would add 1000 seconds each. With the node's own 30
  // the need is 90 seconds, so 89 left is too little and exactly 90 is enough.
  queue.entries = {{"A", 1, 1, 0, kQueueRequested},
                   {"B", 1, 16, 40, kQueueRequested | kQueueCancelled},
                   {"C", 1, 16, 40, kQueueRequested | kQueueFreeTime}};
  FileQueueNode node{"D", 1, 0, 30, kQueueRequested};
  EXPECT_EQ(CheckRequestTime(node, queue, 89), kRequestNoTime);
  EXPECT_EQ(CheckRequestTime(node, queue, 90), kRequestAdded);
  node.flags |= kQueueFreeTime;
  EXPECT_EQ(CheckRequestTime(node, queue, 0), kRequestAdded);
}

TEST_F(FileRequestTest, RatioAndDailyLimitInKilobytes) {
  struct Case {
    const char* what;
    DownloadAllowance allowance;
    std::int32_t size;
    std::uint8_t flags;
    std::int64_t queued_bytes;
    int expected;
  };
  // Reaching a limit already refuses. In the first case 150 KB taken plus 50 asked for equals 2
  // times the 100 KB uploaded. In the last, 60 KB today, 10 this session, 20 queued and 10 asked
  // for make the daily 100. A ratio or daily limit of zero leaves that check out.
  const Case cases[] = {
      {"at the ratio", {2, 0, 50, 100, 150, 0, 0}, 50 * 1024, 0, 0, kRequestRatio},
      {"just under the ratio", {2, 0, 50, 100, 150, 0, 0}, 49 * 1024 + 1023, 0, 0, kRequestAdded},
      {"the threshold before any upload", {2, 0, 500, 0, 0, 0, 0}, 400 * 1024, 0, 0, kRequestAdded},
      {"free download at the ratio", {2, 0, 0, 0, 900, 0, 0}, 800 * 1024, kQueueFreeDownload, 0, kRequestAdded},
      {"at the daily limit", {0, 100, 0, 0, 0, 60, 0}, 40 * 1024, 0, 0, kRequestDailyLimit},
      {"under the daily limit", {0, 100, 0, 0, 0, 60, 0}, 39 * 1024, 0, 0, kRequestAdded},
      {"queue and session count", {0, 100, 0, 0, 0, 60, 10 * 1024}, 10 * 1024, 0, 20 * 1024, kRequestDailyLimit},
  };
  for (const Case& c : cases) {
    FileQueue queue;
    if (c.queued_bytes > 0) {
      queue.entries = {{"Q", static_cast<std::int32_t>(c.queued_bytes), 0, 0, kQueueRequested},
                       {"F", 999999, 0, 0, kQueueRequested | kQueueFreeDownload},
                       {"X", 999999, 0, 0, kQueueRequested | kQueueCancelled}};
    }
    const FileQueueNode node{"N", c.size, 0, 0, static_cast<std::uint8_t>(kQueueRequested | c.flags)};
    EXPECT_EQ(CheckRequestRatio(node, queue, c.allowance), c.expected) << c.what;
  }
}

TEST_F(FileRequestTest, ReadingStopsAtACutRecord) {
  // The length is passed because a plain literal would end at its first NUL. One whole 13-byte
  // record is followed by 12 bytes, one short of a second, which must not become a name.
  bench_.dir().WriteFile("one.req", std::string("NEWTOOL.ZIP\0\0", 13) + std::string(12, 'X'));
  dosfs::File file = dosfs::File::Open(bench_.dir() / "one.req", dosfs::kRead);
  EXPECT_EQ(ReadRequestNames(file), std::vector<std::string>{"NEWTOOL.ZIP"});
  // Blanks around a name are trimmed and small letters raised. The second record has no NUL at
  // all, so its name ends after 12 characters and the M is lost.
  bench_.dir().WriteFile("full.req", std::string(" newtool.zip ", 13) + std::string("ABCDEFGHIJKLM", 13));
  file = dosfs::File::Open(bench_.dir() / "full.req", dosfs::kRead);
  EXPECT_EQ(ReadRequestNames(file), (std::vector<std::string>{"NEWTOOL.ZIP", "ABCDEFGHIJKL"}));
}

// The line a caller sees for one request. It starts with the carriage return that ends "Searching
// for ...", so it is drawn over that text. The name fills 16 columns, and size and time fill 30,
// left blank when no file was found to measure; a caller of this helper must pass sizes exactly 30
// wide.
std::string QueueLine(const std::string& name, const std::string& sizes, const std::string& text) {
  std::string fitted = name;
  fitted.resize(16, ' ');
  return "\r" + fitted + (sizes.empty() ? std::string(30, ' ') : sizes) + text + "\r\n";
}

TEST_F(FileRequestTest, SessionGrantsUpToTheMaximumAndLeavesTheFilesForTheMailDownload) {
  Records().config.max_request_files = 3;
  // Refused names and the repeated A1.ZIP use up none of the three grants: A1, A2 and A3 take
  // them, and A4 and A5 are over the limit.
  WriteRequests({"a1.zip", "*.ZIP", "NOPE.ZIP", "A2.ZIP", "A1.ZIP", "A3.ZIP", "A4.ZIP", "A5.ZIP"});
  // The key has to be lined up before the session starts, because the call below returns only when
  // the session is over. Here "t" leaves the files for the mail download; "a" in the next test
  // aborts.
  bench_.TypeWhenWaiting("t");
  FileRequestSession();
  const std::string saw = bench_.CallerSaw();
  EXPECT_NE(saw.find("Searching for A1.ZIP...\r"), std::string::npos);
  EXPECT_NE(saw.find(QueueLine("A1.ZIP", "    100 bytes,   0:00 mins    ", "Added to download queue.")),
            std::string::npos)
      << saw;
  EXPECT_NE(saw.find(QueueLine("*.ZIP", "", "Wildcards not supported.")), std::string::npos);
  EXPECT_NE(saw.find(QueueLine("NOPE.ZIP", "", "File not found.")), std::string::npos);
  EXPECT_NE(saw.find(QueueLine("A3.ZIP", "    100 bytes,   0:00 mins    ", "Added to download queue.")),
            std::string::npos)
      << "a second request for a queued file does not count";
  EXPECT_NE(saw.find(QueueLine("A4.ZIP", "", "Over limit of 3 file requests.")), std::string::npos);
  EXPECT_NE(saw.find(QueueLine("A5.ZIP", "", "Over limit of 3 file requests.")), std::string::npos);
  EXPECT_NE(saw.find("     3 Files        300 bytes,   0:00 mins\r\n"), std::string::npos) << saw;
  EXPECT_NE(saw.find("File requests will be transferred during mail download.\r\n"), std::string::npos);
  const FileQueue& queue = SessionFileQueue();
  ASSERT_EQ(queue.entries.size(), 3u) << "A1.ZIP twice is queued once";
  for (const FileQueueNode& entry : queue.entries) EXPECT_EQ(entry.flags, kQueueRequested);
  EXPECT_EQ(queue.entries[2].full_path, Upper(bbs_.Dos("FILES\\UPLOADS\\A3.ZIP")));
  EXPECT_NE(bench_.Log().find("PROCESSING FILE REQUESTS"), std::string::npos);
}

TEST_F(FileRequestTest, SessionShowsEachRefusalOnItsOwnLine) {
  maximus::ClassRecord& normal = Maximus().classes.classes[0];  // level 30
  // With the ratio off, only the daily limit of 1 KB can refuse. NEWTOOL.ZIP with 1234 bytes goes
  // over it, while FREEBIE.TXT is a free download and is not counted.
  normal.ratio = 0;
  normal.daily_limit_kb = 1;
  std::filesystem::remove(bench_.dir() / "FILES/UPLOADS/A1.ZIP");
  WriteRequests({"NEWTOOL.ZIP", "FREEBIE.TXT", "A1.ZIP"});
  bench_.TypeWhenWaiting("a");
  FileRequestSession();
  const std::string saw = bench_.CallerSaw();
  EXPECT_NE(saw.find(QueueLine("NEWTOOL.ZIP", "   1234 bytes,   0:01 mins    ", "Exceeds daily download limit.")),
            std::string::npos)
      << saw;
  EXPECT_NE(saw.find(QueueLine("FREEBIE.TXT", "     99 bytes,   0:00 mins    ", "Added to download queue.")),
            std::string::npos);
  EXPECT_NE(saw.find(QueueLine("A1.ZIP", "", "File is stored offline.")), std::string::npos);
  EXPECT_NE(saw.find("File request session aborted.\r\n"), std::string::npos);
  // Aborting also takes back FREEBIE.TXT, which had already been added.
  EXPECT_TRUE(SessionFileQueue().Empty());
  EXPECT_NE(bench_.Log().find("File request session aborted."), std::string::npos);
}

TEST_F(FileRequestTest, HostileRequestFileIsShownSafelyAndGrantsNothing) {
  WriteRequests({"..\\MAX.PRM", "C:\\AUTOEXEC.BAT", std::string("A1\x1B[2J.ZIP"), "../../x"},
                std::string("A2.ZI"));
  bench_.TypeWhenWaiting("\r");
  FileRequestSession();
  const std::string saw = bench_.CallerSaw();
  EXPECT_EQ(saw.find('\x1B'), std::string::npos) << "no control byte of the file reaches the caller";
  // The escape byte is shown as a question mark, and the harmless characters after it stay
  // readable.
  EXPECT_NE(saw.find("Searching for A1?[2J.ZIP..."), std::string::npos) << saw;
  // The stored name was cut to 12 characters, and only the part behind its last backslash is
  // shown.
  EXPECT_NE(saw.find(QueueLine("AUTOEXEC.", "", "File not found.")), std::string::npos) << saw;
  EXPECT_EQ(saw.find("A2.ZI"), std::string::npos) << "the cut last record is not read";
  EXPECT_NE(saw.find("Press ENTER to continue..."), std::string::npos);
  EXPECT_TRUE(SessionFileQueue().Empty());
}

// 200 MiB of request records (sparse: all NULs): only the first names are
// read, the caller is told of the rest, and the session ends at once.
TEST_F(FileRequestTest, AHugeRequestFileIsReadOnlyUpToItsBound) {
  WriteRequests({"A1.ZIP"});
  // Growing the file fills it with NULs, so some 16 million empty records follow A1.ZIP. Empty
  // names are searched for like others, which is why the searches counted below reach the bound
  // exactly.
  std::filesystem::resize_file(bench_.dir() / "WORK/QVMAX.REQ", std::uintmax_t{200} << 20);
  bench_.TypeWhenWaiting("t");
  FileRequestSession();
  const std::string saw = bench_.CallerSaw();
  EXPECT_NE(saw.find(QueueLine("A1.ZIP", "    100 bytes,   0:00 mins    ", "Added to download queue.")),
            std::string::npos);
  std::size_t searches = 0;
  for (std::size_t at = saw.find("Searching for "); at != std::string::npos; at = saw.find("Searching for ", at + 1)) {
    ++searches;
  }
  EXPECT_EQ(searches, kRequestNamesMax);
  EXPECT_NE(saw.find("Only the first 256 file requests were read; the rest are refused.\r\n"), std::string::npos)
      << saw.substr(saw.size() > 2000 ? saw.size() - 2000 : 0);
  EXPECT_EQ(SessionFileQueue().entries.size(), 1u);
}

TEST_F(FileRequestTest, ALinkedRequestFileIsNotFollowed) {
  // The record is valid and names a file this caller could have, so only the link can be the
  // reason that nothing is granted.
  bench_.dir().WriteFile("elsewhere.req", std::string("A1.ZIP\0\0\0\0\0\0\0", 13));
  std::filesystem::create_symlink(bench_.dir() / "elsewhere.req", bench_.dir() / "WORK/QVMAX.REQ");
  bench_.TypeWhenWaiting("\r");
  FileRequestSession();
  EXPECT_NE(bench_.CallerSaw().find("Unable to open .REQ file; request session skipped.\r\n"), std::string::npos);
  EXPECT_EQ(bench_.CallerSaw().find("A1.ZIP"), std::string::npos);
  EXPECT_TRUE(SessionFileQueue().Empty());
}

TEST_F(FileRequestTest, DisabledOrMissingRequestFile) {
  Records().config.max_request_files = 0;
  // The request file is there and valid, so the refusal comes from the limit of zero alone. The
  // second half turns this round: requests are allowed, but the file is gone.
  WriteRequests({"NEWTOOL.ZIP"});
  bench_.TypeWhenWaiting("\r");
  FileRequestSession();
  EXPECT_NE(bench_.CallerSaw().find("Sorry, the Sysop has disabled File Requesting.\r\n"), std::string::npos);
  EXPECT_NE(bench_.Log().find("File Request Denied:  MaxFreqs=0"), std::string::npos);

  Records().config.max_request_files = 2;
  std::filesystem::remove(bench_.dir() / "WORK/QVMAX.REQ");
  bench_.TypeWhenWaiting("\r");
  FileRequestSession();
  EXPECT_NE(bench_.CallerSaw().find("Unable to open .REQ file; request session skipped.\r\n"), std::string::npos);
  EXPECT_TRUE(SessionFileQueue().Empty());
}

}  // namespace
}  // namespace door
