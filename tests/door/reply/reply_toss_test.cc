// Tossing replies into the message areas of a sample BBS: what lands on
// disk (headers, control lines, tear and origin lines, text rules), what
// the caller sees, what is logged and counted, and every refusal.
#include "door/reply/reply_toss.h"
#include "door/session/message_base_setup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/maximus/access_dat.h"
#include "common/maximus/max_prm.h"
#include "common/records/door_user.h"
#include "door/bbs/access_control.h"
#include "door/bbs/area_list.h"
#include "door/bbs/maximus_data.h"
#include "door/bbs/session_areas.h"
#include "door/console/local_screen.h"
#include "door/log/door_log.h"
#include "door/msgbase/msgbase_context.h"
#include "door/msgbase/squish_area.h"
#include "door/nodelist/nodex.h"
#include "door/session/door_records.h"
#include "door/state/session_state.h"
#include "platform/fs/dos_fs.h"
#include "tests/support/common/temp_dir.h"
#include "tests/support/door/live_comm.h"
#include "tests/support/maximus/sample_bbs.h"
#include "tests/support/msgbase/msg_dir_fixtures.h"
#include "tests/support/nodelist/nodelist_files.h"
#include "tests/support/reply/reply_packet.h"
#include "tests/support/squish/squish_fixtures.h"

namespace door {
namespace {

// 15 Mar 2024 12:00:00 local time.
std::int64_t Now() {
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 2 mean March 2024.
  std::tm tm{};
  tm.tm_year = 124;
  tm.tm_mon = 2;
  tm.tm_mday = 15;
  tm.tm_hour = 12;
  // With -1, mktime works out for itself whether daylight saving is in force; a fixed 0 would move
  // the result by an hour in places where it is.
  tm.tm_isdst = -1;
  return static_cast<std::int64_t>(std::mktime(&tm));
}

// The tear lines as a packet gives them, and as every stored reply ends
// them: with CR alone, as its other lines.
constexpr char kPacketTearEcho[] = "\r\n--- Reader v1.5\r\n";
constexpr char kPacketTearLocal[] = "\r\n~~~ Reader v1.5\r\n";
constexpr char kTearEcho[] = "\r--- Reader v1.5\r";
constexpr char kTearLocal[] = "\r~~~ Reader v1.5\r";
// Expected in ECHO, which has no origin text of its own. FIDOTECH has one, and its test expects
// that text instead.
constexpr char kDefaultOrigin[] = "Default origin of the door";
// The trailing space is part of the id. Expected bodies join CR or the next ^A straight onto it,
// so dropping it here changes the PID line they compare.
constexpr char kEdition[] = "QVMAX2 3.20 ";

// Area attribute bits as the BBS stores them.
constexpr std::uint16_t kPrivate = 0x0001, kPublic = 0x0002, kHighBit = 0x0004, kNetmail = 0x0008,
                        kEcho = 0x0010, kAnonymous = 0x0040, kRealName = 0x0100, kAlias = 0x0200,
                        kReadOnly = 0x0800;

// The record's image as the caller's reader writes it, from its fields.
void EncodeImage(UplRecord& r) {
  // The image is a second copy of the fields and does not follow later changes to them. A test
  // that alters a field of a finished record has to call this again, or the image keeps the old
  // value.
  qvtest::ReplyFields f;
  f.from = r.from;
  f.to = r.to;
  f.subject = r.subject;
  f.destination = {r.destination.zone, r.destination.net, r.destination.node, r.destination.point};
  f.message_attributes = r.message_attributes;
  f.netmail_attributes = r.netmail_attributes;
  f.written = r.written;
  f.text_file = r.text_file;
  f.area_tag = r.area_tag;
  f.network_type = r.network_type;
  f.internet_address = r.internet_address;
  const std::string image = qvtest::BuildUplRecord(f);
  // Exactly kUplRecordSize bytes are read from the built string, so BuildUplRecord must return at
  // least that many.
  std::copy_n(image.begin(), kUplRecordSize, r.image.begin());
}

// The sender differs from the caller's real name and alias, so a test can tell which of the three
// was stored. As Now() is fixed, two calls with the same arguments give equal records, which the
// duplicate test uses.
UplRecord Reply(const std::string& tag, const std::string& text_file = "REPLY1.TXT") {
  UplRecord r;
  r.from = "Offline Name";
  r.to = "Ada Sender";
  r.subject = "Re: Hello";
  r.written = static_cast<std::uint32_t>(Now() - 3600);
  r.text_file = text_file;
  r.area_tag = tag;
  EncodeImage(r);
  return r;
}

// Reply() has already encoded an image without the netmail bit and the destination, hence the
// second EncodeImage after both are set.
UplRecord Netmail(const std::string& tag, support::FidoAddress to) {
  UplRecord r = Reply(tag);
  // This assigns rather than adds, so the private bit is off in the record; in a private-only area
  // the toss sets it.
  r.message_attributes = kReplyNetmail;
  r.destination = to;
  EncodeImage(r);
  return r;
}

// The constructor puts the process-wide state into a known condition and describes the BBS in
// memory; nothing of that BBS is on disk until Start(). A test that needs another area or nodelist
// version therefore changes bbs_ before Start(), and changes Maximus(), Records() or CurrentArea()
// after it.
class TossTest : public ::testing::Test {
 protected:
  TossTest() : bbs_(dir_.path(), "C:") {
    qvtest::ResetDoorProcessState();
    ResetMaximusData();
    ResetLogForTests();
    Records() = DoorRecords{};
    Areas() = AreaList{};
    CurrentArea() = AreaRecord{};
    SessionAcsCaller() = AcsCaller{};
    Tossed() = TossedCounts{};
    MsgBase() = MsgBaseContext{};
    // Installing gives the context the session's own serial and edition, so it has to run before
    // the fixed values below are assigned; the other way round they would be replaced.
    InstallMessageBaseContext();
    MsgBase().now = [] { return Now(); };
    MsgBase().edition_id = kEdition;
    // The lambda holds a pointer to this fixture, so the destructor must put a fresh
    // MsgBaseContext in place before serial_ goes away.
    MsgBase().next_message_id = [this] { return serial_++; };
    auto screen = std::make_unique<RecordingLocalScreen>();
    // The raw pointer is taken before the move, because the unique_ptr is null afterwards. screen_
    // only borrows the object; SetLocalScreen has taken over ownership.
    screen_ = screen.get();
    SetLocalScreen(std::move(screen));
    Session().remote = false;

    // The zones stand in the order 1, 3, 2 on purpose: for a destination in zone 2, choosing by
    // position would give 3:333/33, choosing by zone gives 2:345/67.
    bbs_.prm.addresses = {{1, 234, 56, 0}, {3, 333, 33, 0}, {2, 345, 67, 0}};
    bbs_.prm.nodelist_version = 6;
    using qvtest::kFixtureBaseMsg, qvtest::kFixtureBaseSquish;
    // These areas are added to those the sample BBS already has, among them LOCAL, NETMAIL and
    // FIDOTECH, which the tests use as well.
    bbs_.message_areas.push_back({.name = "ECHO", .path = bbs_.Dos("MSG\\ECHO\\"), .tag = "ECHO",
                                  .description = "The wide echo", .attributes = kPublic | kEcho,
                                  .base_type = kFixtureBaseMsg});
    // Differs from ECHO in kHighBit, so the same text tossed into both shows what the bit changes:
    // bytes from 0x80 up are kept here and lose bit 7 there.
    bbs_.message_areas.push_back({.name = "HIGH", .path = bbs_.Dos("MSG\\HIGH\\"), .tag = "HIGHBIT",
                                  .description = "Eight bits", .attributes = kPublic | kHighBit | kEcho,
                                  .base_type = kFixtureBaseMsg});
    bbs_.message_areas.push_back({.name = "RO", .path = bbs_.Dos("MSG\\RO\\"), .tag = "NEWS",
                                  .description = "Announcements", .attributes = kPublic | kReadOnly,
                                  .base_type = kFixtureBaseMsg});
    // The tag has 26 letters, more than the twenty that are compared, so a reply can match it with
    // a shortened tag.
    bbs_.message_areas.push_back({.name = "LONG", .path = bbs_.Dos("MSG\\LONG\\"),
                                  .tag = "ABCDEFGHIJKLMNOPQRSTUVWXYZ", .description = "Long tag",
                                  .attributes = kPublic, .base_type = kFixtureBaseMsg});
    // The path has no closing backslash because a Squish base is a set of files sharing one stem,
    // not a directory of messages. The area's own address has point 7, which the test of this area
    // expects back in the MSGID and as FMPT 7.
    bbs_.message_areas.push_back({.name = "SQNET", .path = bbs_.Dos("MSG\\SQNET"), .tag = "SQNET",
                                  .description = "Squish netmail", .attributes = kPrivate | kNetmail,
                                  .address = {1, 234, 56, 7}, .base_type = kFixtureBaseSquish});
    Records().config.echotoss_path = "C:\\ECHOTOSS.LOG";
    Records().config.default_origin = kDefaultOrigin;
    // Unlike the costs in the nodelist fixtures (0, 5, 7 and 10), so a stored cost of 25 can only
    // have come from this setting.
    Records().config.unlisted_cost = 25;
  }

  // The state reset here is global and outlives the fixture; what is left in it would reach the
  // next test in the same process.
  ~TossTest() override {
    SquishCloseApi();
    Areas() = AreaList{};
    SessionAcsCaller() = AcsCaller{};
    ResetMaximusData();
    ResetLogForTests();
    Records() = DoorRecords{};
    MsgBase() = MsgBaseContext{};
    SetLocalScreen(nullptr);
  }

  // Writes the BBS and sets the session up as the door's start-up does.
  void Start() {
    // Writing comes first because the loading below reads these files back. A change to bbs_ after
    // this point no longer reaches the session.
    bbs_.Write();
    // One directory for each *.MSG area used, and WORK for the packet's text files. The Squish
    // areas need no directory of their own.
    for (const char* d : {"MSG/NETMAIL", "MSG/LOCAL", "MSG/ECHO", "MSG/HIGH", "MSG/RO", "MSG/LONG", "WORK"}) {
      std::filesystem::create_directories(dir_ / d);
    }
    MaximusData& data = Maximus();
    // ASSERT_ macros leave the function with a plain return, which is why Start() returns void.
    ASSERT_EQ(maximus::LoadMaxPrm(bbs_.PrmPath(), data.prm), maximus::PrmStatus::kOk);
    // The caller is filled in from the sample BBS by hand. Tests later overwrite credit, debit,
    // alias or privilege in Maximus() directly, without writing a user file.
    const qvtest::UserFields& u = bbs_.last_caller;
    maximus::BbsUser& caller = data.caller.user;
    caller.name = u.name;
    caller.alias = u.alias;
    caller.credit = u.credit;
    caller.debit = u.debit;
    caller.keys = u.keys;
    caller.privilege = u.privilege;
    data.lastread_kind = kLastreadCaller;
    // Without the class table, raising the caller's privilege to 100, as several tests do, would
    // not bring the rights of the sysop class.
    ASSERT_EQ(maximus::LoadClassTable(bbs_.AccessDatPath(), data.classes), maximus::AccessStatus::kOk);
    data.area_index = dosfs::File::Open(data.prm.message_area_base + ".IDX", dosfs::kRead);
    data.area_data = dosfs::File::Open(data.prm.message_area_base + ".DAT", dosfs::kRead);
    records::DoorUser user;
    user.login_name = u.name;
    user.alias = u.alias;
    // The returned optional is empty on success, so a value here means the area list was not
    // built.
    ASSERT_FALSE(BuildSessionAreaList(user, false, {}).has_value());
    ConfigureLog({.path = "C:\\TOSS.LOG", .short_program_id = "QV "});
    // SaveDupeDatabase takes no path, so the file named here is the one the duplicate test loads
    // again into a second database.
    dupes_.LoadDupeDatabase("C:\\QVDUPES.DAT");
  }

  // Built anew for each Toss(), so a gateway_ assigned in the middle of a test counts from the
  // next toss. The dupes pointer is always to the same database, so a second reply in one test
  // needs another tag, subject or similar to be accepted.
  TossContext Context() {
    return {.work_directory = "C:\\WORK\\", .tear_lines = {kPacketTearEcho, kPacketTearLocal}, .dupes = &dupes_,
            .gateway = gateway_};
  }

  // Writes the text under the name the record gives, replacing what an earlier toss left there,
  // and returns the number of messages stored, 0 or 1. Tests that want the file missing or the
  // context altered call TossReply themselves.
  int Toss(const UplRecord& record, const std::string& text = "Hello there.\r") {
    dir_.WriteFile("WORK/" + record.text_file, text);
    return TossReply(record, Context());
  }

  // The number is the file name, so this also checks which number the message was given.
  qvtest::ParsedStoredMessage Stored(const std::string& dir, int number) {
    return qvtest::ParseStoredMessage(dir_.ReadFile(dir + "/" + std::to_string(number) + ".MSG"));
  }
  qvtest::ParsedSquishBase Squish(const std::string& base) {
    return qvtest::ParseSquishBase(qvtest::ReadSquishFiles(dir_ / base));
  }
  std::string Screen() { return screen_->Text(); }
  // Before anything is logged there may be no file at all; that reads as an empty log rather than
  // a failure.
  std::string Log() {
    return std::filesystem::exists(dir_ / "TOSS.LOG") ? dir_.ReadFile("TOSS.LOG") : std::string();
  }
  // Gives the line as *.MSG text holds it, closed by CR, with the serial in lower-case hex and no
  // leading zeros: 0x5a000001 becomes "5a000001". Squish control information has no CR between its
  // entries, so the Squish tests spell the string out.
  std::string Msgid(std::uint32_t serial, const std::string& address = "1:234/56.0") {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%x", serial);
    return "\x01MSGID: " + address + " " + hex + "\r";
  }

  // Members are initialised in the order they are declared, and drive_ and bbs_ take their paths
  // from dir_, so it must stay first. It is also destroyed last, after what refers to it.
  qvtest::TempDir dir_;
  // Maps drive C: to the temporary directory: a log configured as C:\TOSS.LOG is read back as
  // TOSS.LOG under dir_.
  qvtest::ScopedEnv drive_{"QV_DRIVE_C", dir_.path().c_str()};
  qvtest::SampleBbs bbs_;
  RecordingLocalScreen* screen_ = nullptr;
  DupeDatabase dupes_;
  GatewayStep gateway_;
  // The first message stored gets this value and the next one more, so expected MSGID lines can be
  // written out exactly.
  std::uint32_t serial_ = 0x5a000001;
};

TEST_F(TossTest, EchomailReplyGetsItsControlLinesTearAndOriginAndIsListedForExport) {
  Start();
  // The tag is given in lower case while the area's is ECHO. The match ignores case; the export
  // list below gets the area's spelling, whereas the log line repeats the reply's.
  ASSERT_EQ(Toss(Reply("echo"), "First line.\r\nSecond line.\r\n"), 1);

  const qvtest::ParsedStoredMessage m = Stored("MSG/ECHO", 2);  // the first reply of an echo is #2
  ASSERT_TRUE(m.ok);
  EXPECT_EQ(m.from, "John Smith") << "the caller's own name replaces the reader's";
  EXPECT_EQ(m.to, "Ada Sender");
  EXPECT_EQ(m.subject, "Re: Hello");
  EXPECT_EQ(m.attributes, 0x0100) << "local, public";
  EXPECT_EQ(m.orig_net, 234);
  EXPECT_EQ(m.orig_node, 56);
  // The order is fixed: MSGID, PID, text, tear line, origin line, closing NUL. The text's own last
  // line end is dropped, as the tear line brings a CR in front. The MSGID shows the point even
  // when it is 0, the origin line leaves it out.
  EXPECT_EQ(m.body, Msgid(0x5a000001) + "\x01PID: " + kEdition + "\r" + "First line.\rSecond line." +
                        kTearEcho + " * Origin: " + kDefaultOrigin + " (1:234/56)\r" + std::string(1, '\0'));
  EXPECT_EQ(dir_.ReadFile("ECHOTOSS.LOG"), "ECHO\n");

  EXPECT_NE(Screen().find("Status: Saved as message #2\r\n"), std::string::npos) << Screen();
  const std::string log = Log();
  for (const char* line : {"NEW message in area echo [The wide echo]", "From: John Smith", "To  : Ada Sender",
                           "Subj: Re: Hello"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  }
  // A destination is logged for netmail; an echomail reply has none to show.
  EXPECT_EQ(log.find("Dest: "), std::string::npos);
  EXPECT_EQ(Startup().echomail_tossed.load(), 1);
  EXPECT_EQ(Startup().local_tossed.load(), 0);
  EXPECT_EQ(Tossed().public_count, 1);
  EXPECT_EQ(Tossed().private_count, 0);
}

TEST_F(TossTest, LocalReplyGetsTheLocalTearLineAndNoOriginOrPid) {
  Start();
  UplRecord r = Reply("LOCAL");
  r.message_attributes = kReplyPrivate;
  EncodeImage(r);
  ASSERT_EQ(Toss(r, "Just us.\r"), 1);
  // Numbering starts at 1 here, against 2 in an echo.
  const qvtest::ParsedStoredMessage m = Stored("MSG/LOCAL", 1);
  EXPECT_EQ(m.body, Msgid(0x5a000001) + "Just us." + kTearLocal + std::string(1, '\0'));
  EXPECT_EQ(m.attributes, 0x0101) << "private kept where the area allows it";
  EXPECT_FALSE(std::filesystem::exists(dir_ / "ECHOTOSS.LOG"));
  EXPECT_EQ(Startup().local_tossed.load(), 1);
  EXPECT_EQ(Tossed().private_count, 1);
}

TEST_F(TossTest, SquishEchomailCarriesTheKludgesAsControlInformation) {
  Start();
  UplRecord r = Reply("FIDOTECH");
  // The field that holds an internet address for gateway mail carries the REPLY line for other
  // replies.
  r.internet_address = "REPLY: 2:345/67 1234abcd";
  EncodeImage(r);
  ASSERT_EQ(Toss(r, "Squish text.\r"), 1);
  const qvtest::ParsedSquishBase base = Squish("MSG/FIDOTECH");
  EXPECT_TRUE(base.problems.empty());
  ASSERT_EQ(base.messages.size(), 1u);
  const qvtest::ParsedSquishMessage& m = base.messages[0];
  EXPECT_EQ(m.from, "John Smith");
  // Squish keeps the control lines apart from the text, each opened by ^A with no CR between them
  // and one NUL at the end. PID comes before MSGID here, the reverse of the *.MSG order.
  EXPECT_EQ(m.control, std::string("\x01PID: ") + kEdition + "\x01MSGID: 1:234/56.0 5a000001" +
                           "\x01REPLY: 2:345/67 1234abcd" + std::string(1, '\0'));
  EXPECT_EQ(m.text, std::string("Squish text.") + kTearEcho + " * Origin: Quiet Harbour BBS, the echo origin (1:234/56)\r" +
                        std::string(1, '\0'));
  EXPECT_EQ(dir_.ReadFile("ECHOTOSS.LOG"), "FIDOTECH\n");
  EXPECT_NE(Screen().find("Saved as message #1\r\n"), std::string::npos);
}

TEST_F(TossTest, TextRulesKludgesAnsiHighBitAndCtrlZ) {
  Start();
  // The literal is split after the second \x01 because a hex escape takes in every hex digit that
  // follows: joined to "AREA", the A would become part of the number.
  const std::string text = std::string("\x01SEEN: forged\rTop line \x1B[1;31mred\x1B[0m\r") +
                           "\x01" "AREA:HIDDEN\r\nAccent \xE9 and \x80 and \x1A end.\r";
  struct Case {
    const char* tag;
    const char* dir;
    std::string body;
  };
  // ESC becomes a backquote and ^Z a space in both areas. Clearing bit 7 turns 0xE9 into 0x69, the
  // letter i, and 0x80 into 0, which is stored as a space; hence three spaces in a row. With the
  // high-bit attribute both bytes stay as they are.
  const std::vector<Case> cases = {
      {"ECHO", "MSG/ECHO", std::string("Top line `[1;31mred`[0m\rAccent i and   and   end.\r")},
      {"HIGHBIT", "MSG/HIGH", std::string("Top line `[1;31mred`[0m\rAccent \xE9 and \x80 and   end.\r")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    ASSERT_EQ(Toss(Reply(c.tag), text), 1);
    const std::string body = Stored(c.dir, 2).body;
    // The MSGID and PID lines come first, so the comparison starts where the reply's text does.
    const std::size_t start = body.find("Top line");
    ASSERT_NE(start, std::string::npos) << body;
    EXPECT_EQ(body.substr(start, c.body.size()), c.body);
    EXPECT_EQ(body.find("forged"), std::string::npos);
    EXPECT_EQ(body.find("HIDDEN"), std::string::npos);
  }
}

TEST_F(TossTest, HighBitBytesCannotBecomeKludgesAndNulDoesNotCutTheText) {
  Start();
  // 0x8D and 0x81 turn into CR and ^A when bit 7 is cleared.
  ASSERT_EQ(Toss(Reply("ECHO"), std::string("Line\x8D\x81MSGID: 9:9/9 1\rrest") + '\0' + "after\r"), 1);
  // 0x8D & 0x7F is 0x0D and 0x81 & 0x7F is 0x01, so the MSGID text ends up on a line of its own
  // that begins with ^A. The removal of such lines has to come after the clearing of bit 7, or
  // this one would stay.
  const std::string body = Stored("MSG/ECHO", 2).body;
  EXPECT_EQ(body.find("9:9/9"), std::string::npos) << body;
  EXPECT_NE(body.find("Line\rrest after\r"), std::string::npos) << "the rest after a NUL is kept: " << body;
}

TEST_F(TossTest, HostileReplyLineAndTearLineCannotAddControlLines) {
  Start();
  struct Case {
    std::string field;
    std::string kludge;  // expected in the *.MSG text, empty: no REPLY line
  };
  // A REPLY line is made only if the field begins with upper-case "REPLY:". It ends at the first
  // CR or LF, so "REPLY: 1:2/3 ok" is all that is left of the last case, and a byte above 0x7F, as
  // in the third, means no line at all.
  const std::vector<Case> cases = {
      {"REPLY: 1:2/3 abcd\r\x01INTL 9:9/9 9:9/9", "\x01REPLY: 1:2/3 abcd\r"},
      {"reply: 1:2/3 abcd", ""},
      {"REPLY: 1:2/3 \xE9x", ""},
      {"REPLY: 1:2/3 ok\n\x01" "FLAGS IMM", "\x01REPLY: 1:2/3 ok\r"},
  };
  int number = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    UplRecord r = Reply("LOCAL");
    r.internet_address = c.field;
    // A new subject for each case, so the duplicate check does not skip the later ones.
    r.subject = "Case " + std::to_string(number);
    EncodeImage(r);
    ASSERT_EQ(Toss(r, "Body.\r"), 1);
    // The number moves on once per stored message, which holds because each case is expected to be
    // tossed, with or without its REPLY line.
    const std::string body = Stored("MSG/LOCAL", number++).body;
    const std::size_t reply = body.find("REPLY");
    if (c.kludge.empty()) {
      EXPECT_EQ(reply, std::string::npos) << body;
    } else {
      EXPECT_NE(body.find(c.kludge), std::string::npos) << body;
    }
    EXPECT_EQ(body.find("INTL"), std::string::npos);
    EXPECT_EQ(body.find("FLAGS"), std::string::npos);
  }

  // The tear line's name carrying CR and ^A keeps only what comes before.
  TossContext context = Context();
  // The leading CR LF belongs to the tear line; the cut falls at the next CR, after the name, so
  // the origin line follows "--- Evil" directly.
  context.tear_lines.echomail = "\r\n--- Evil\r\x01MSGID: 6:6/6 1 v1\r\n";
  dir_.WriteFile("WORK/REPLY1.TXT", "Body.\r");
  ASSERT_EQ(TossReply(Reply("ECHO"), context), 1);
  const std::string body = Stored("MSG/ECHO", 2).body;
  EXPECT_NE(body.find("Body.\r--- Evil\r * Origin: "), std::string::npos) << body;
  EXPECT_EQ(body.find("6:6/6"), std::string::npos);
}

TEST_F(TossTest, CallerTextOnTheScreenHasItsControlBytesReplaced) {
  Start();
  UplRecord r = Reply("NOWHERE\x1B[2J");
  r.from = "Evil\x1B[2J";
  r.subject = "Subj\r\nline";
  EncodeImage(r);
  EXPECT_EQ(Toss(r), 0);
  const std::string screen = Screen();
  EXPECT_EQ(screen.find('\x1B'), std::string::npos) << screen;
  EXPECT_NE(screen.find("Subj??line"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Area NOWHERE?[2J no longer exists.\r\n"), std::string::npos) << screen;
  EXPECT_NE(Log().find("Area NOWHERE?[2J not found:  Cannot toss message"), std::string::npos) << Log();
}

TEST_F(TossTest, MissingAreaAndMissingTextAreRefused) {
  Start();
  EXPECT_EQ(Toss(Reply("GONE")), 0);
  EXPECT_NE(Screen().find("Status: Area GONE no longer exists.\r\n"), std::string::npos) << Screen();
  EXPECT_NE(Log().find("Area GONE not found:  Cannot toss message"), std::string::npos);

  // TossReply is called directly because Toss() would create the text file first.
  EXPECT_EQ(TossReply(Reply("ECHO", "NOFILE.TXT"), Context()), 0);
  EXPECT_NE(Screen().find("Status: File with msg text missing; skipped.\r\n"), std::string::npos);
  // A text file name that leaves the work directory is no text file of the packet.
  dir_.WriteFile("SECRET.TXT", "not for posting");
  EXPECT_EQ(TossReply(Reply("ECHO", "..\\SECRET.TXT"), Context()), 0);
  EXPECT_EQ(TossReply(Reply("ECHO", "C:SECRET.TXT"), Context()), 0);
  // Nor is a link that the archive planted there.
  std::filesystem::create_symlink(dir_ / "SECRET.TXT", dir_ / "WORK/LINK.TXT");
  EXPECT_EQ(TossReply(Reply("ECHO", "LINK.TXT"), Context()), 0);
  // Number 2 is the first an echo hands out, so its absence shows that none of the refusals above
  // stored anything.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "MSG/ECHO/2.MSG"));
  EXPECT_EQ(Startup().echomail_tossed.load(), 0);
}

TEST_F(TossTest, InactiveRecordIsSkippedWithoutAWord) {
  Start();
  UplRecord r = Reply("ECHO");
  r.message_attributes = kReplyInactive;
  EncodeImage(r);
  // Toss() has written the text file and the area exists, so the inactive bit alone causes the
  // skip; not even the header reaches the screen.
  EXPECT_EQ(Toss(r), 0);
  EXPECT_EQ(Screen(), "");
}

TEST_F(TossTest, TagsAreMatchedOnTheirFirstTwentyCharacters) {
  Start();
  // These are the letters a to t, exactly twenty, and they match the 26-letter tag whatever the
  // case. The next reply stops at s, nineteen letters, and finds no area.
  ASSERT_EQ(Toss(Reply("abcdefghijklmnopqrst")), 1);
  EXPECT_TRUE(Stored("MSG/LONG", 1).ok);
  EXPECT_EQ(Toss(Reply("abcdefghijklmnopqrs")), 0) << "a shorter tag is another tag";
}

TEST_F(TossTest, SameReplyTwiceIsADuplicateAlsoInALaterSession) {
  Start();
  ASSERT_EQ(Toss(Reply("ECHO")), 1);
  EXPECT_EQ(Toss(Reply("ECHO")), 0);
  EXPECT_NE(Screen().find("Status: Duplicate message; skipped.\r\n"), std::string::npos);
  // Until it is saved, the entry of the first toss is in memory only; the second database below
  // could not know of it.
  dupes_.SaveDupeDatabase();

  DupeDatabase later;
  later.LoadDupeDatabase("C:\\QVDUPES.DAT");
  TossContext context = Context();
  context.dupes = &later;
  // The text differs from the first toss and the reply is still a duplicate: the record decides,
  // not the text.
  dir_.WriteFile("WORK/REPLY1.TXT", "Again.\r");
  EXPECT_EQ(TossReply(Reply("ECHO"), context), 0);
  UplRecord other = Reply("ECHO");
  other.subject = "Another subject";
  EncodeImage(other);
  EXPECT_EQ(TossReply(other, context), 1);
  // The first reply and the one with the other subject; the two duplicates are not counted.
  EXPECT_EQ(Startup().echomail_tossed.load(), 2);
}

TEST_F(TossTest, ReadOnlyAreasTakeRepliesOnlyFromClassesThatMayPostThere) {
  // Has neither the public nor the private attribute, and is refused with the same message as an
  // area marked read-only.
  bbs_.message_areas.push_back({.name = "NOPOST", .path = bbs_.Dos("MSG\\RO\\"), .tag = "NOPOST",
                                .attributes = 0, .base_type = qvtest::kFixtureBaseMsg});
  Start();
  EXPECT_EQ(Toss(Reply("NEWS")), 0);
  EXPECT_EQ(Toss(Reply("NOPOST")), 0);
  EXPECT_NE(Screen().find("Status: Message area is READ-ONLY; skipped.\r\n"), std::string::npos);
  Maximus().caller.user.privilege = 100;  // the sysop class has the flag
  // The same reply was refused a moment ago, so a refusal must not enter it among the duplicates.
  EXPECT_EQ(Toss(Reply("NEWS")), 1);
}

TEST_F(TossTest, WriteAccessStringIsTestedAtTheAreasLevel) {
  Start();
  // Called for its effect as well: it makes LOCAL the current area, which the lines below then
  // change.
  ASSERT_EQ(FindAreaByTag("LOCAL"), 1);
  // The write string comes from an override; the area list's level of the
  // area decides, as for every access test of the area.
  CurrentArea().write_acs = ">=20";
  // Level 10 fails ">=20" and level 30 passes it, while the caller's own privilege is the same in
  // both attempts.
  Areas().nodes()[Areas().current()].level = 10;
  dir_.WriteFile("WORK/REPLY1.TXT", "x\r");
  UplRecord r = Reply("LOCAL");
  const ReplyNetmail netmail;
  // Going in below TossReply keeps the changes just made to the current area; a toss would start
  // by finding the area by its tag again.
  EXPECT_EQ(SaveReplyMessage(r, Context(), netmail), 0);
  EXPECT_NE(Screen().find("Message area is READ-ONLY; skipped."), std::string::npos);
  Areas().nodes()[Areas().current()].level = 30;
  EXPECT_EQ(SaveReplyMessage(r, Context(), netmail), 1);
}

TEST_F(TossTest, SenderNameAndPrivateBitFollowTheAreaAndTheBbsRule) {
  Start();
  struct Case {
    std::uint16_t prm_flags;
    std::uint16_t area;
    const char* from;
    std::uint16_t attributes_in;
    std::uint16_t attributes_out;
  };
  // For the name, anonymous wins over everything and keeps what the reader sent; then real name
  // wins over the BBS flag, and the alias is used if either the area or the flag asks for it. The
  // private bit is cleared in public-only areas, set in private-only ones and left as sent where
  // both are allowed.
  const std::vector<Case> cases = {
      {0, kPublic, "John Smith", kReplyPrivate, 0},
      {0, kPublic | kAlias, "JS", 0, 0},
      {0, kPrivate, "John Smith", 0, kReplyPrivate},
      {0, kPrivate | kPublic, "John Smith", kReplyPrivate, kReplyPrivate},
      {0, kPublic | kAnonymous, "Offline Name", 0, 0},
      {0x4000, kPublic, "JS", 0, 0},
      {0x4000, kPublic | kRealName, "John Smith", 0, 0},
      {0x4000, kPublic | kAnonymous | kRealName, "Offline Name", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.prm_flags << " " << c.area);
    Maximus().prm.flags = c.prm_flags;
    CurrentArea().attributes = c.area;
    // The tag plays no part: PrepareReplyHeader takes its rules from CurrentArea().
    UplRecord r = Reply("X");
    r.message_attributes = c.attributes_in;
    r.netmail_attributes = kNetCrash;
    PrepareReplyHeader(r, Records().config);
    EXPECT_EQ(r.from, c.from);
    EXPECT_EQ(r.message_attributes, c.attributes_out);
    EXPECT_EQ(r.netmail_attributes, 0) << "only netmail areas keep netmail attributes";
    // The sender is the first field of the image and ends with a NUL, so the start of the image
    // reads as a C string.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.image.data())), c.from) << "the image hashed follows";
  }
  // A caller without an alias goes by the name where the alias is asked for.
  Maximus().prm.flags = 0;
  Maximus().caller.user.alias.clear();
  CurrentArea().attributes = kPublic | kAlias;
  UplRecord r = Reply("X");
  PrepareReplyHeader(r, Records().config);
  EXPECT_EQ(r.from, "John Smith");
}

TEST_F(TossTest, NetmailAttributesAreForcedOrAskedAndGranted) {
  Start();
  records::DoorConfig& config = Records().config;
  // With ">=30" and ">=200" a caller at 30 is granted crash and file request and nothing else,
  // which is the result of the first case.
  config.acs[records::kAcsCrash] = ">=30";
  config.acs[records::kAcsHold] = ">=200";
  config.acs[records::kAcsFileRequest] = ">=30";
  config.acs[records::kAcsFileAttach] = ">=200";
  config.acs[records::kAcsKillSent] = ">=200";
  config.acs[records::kAcsDirect] = ">=200";
  config.acs[records::kAcsImmediate] = ">=200";
  config.acs[records::kAcsAttribute8000] = ">=200";
  struct Case {
    int privilege;
    std::uint16_t forced;
    std::uint16_t asked;
    std::uint16_t result;
    bool private_set;
  };
  const std::uint16_t every = kNetCrash | kNetFileRequest | kNetFileAttached | kNetKillSent | kNetHold | kNetDirect |
                              kNetImmediate | kNetUpdateRequest;
  // Forced bits are set without an access test: kill/sent and direct come through at privilege 30
  // although both ask for 200. A forced 0x0001 turns up as the message's private bit, not as a
  // netmail attribute. At 100 the caller is still below 200, so there the class gives the rights,
  // not the strings.
  const std::vector<Case> cases = {
      {30, 0, every, kNetCrash | kNetFileRequest, false},
      {30, kNetKillSent | kNetDirect, 0, kNetKillSent | kNetDirect, false},
      // Only crash, kill/sent, hold and direct can be forced.
      {30, kNetImmediate | kNetFileAttached | kNetFileRequest | 0x0001, 0, 0, true},
      {100, 0, every, every, false},  // the sysop class may use every attribute
      {30, 0, 0x0004, 0, false},      // bits outside the table are dropped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.privilege << " " << c.forced << " " << c.asked);
    config.forced_netmail_attributes = c.forced;
    Maximus().caller.user.privilege = static_cast<std::uint16_t>(c.privilege);
    UplRecord r = Reply("NETMAIL");
    r.netmail_attributes = c.asked;
    NetmailAttributesByAcs(r, config);
    EXPECT_EQ(r.netmail_attributes, c.result);
    EXPECT_EQ((r.message_attributes & kReplyPrivate) != 0, c.private_set);
  }
}

class NetmailTossTest : public TossTest {
 protected:
  void StartWithVersion6() {
    Start();
    // Each entry is net, node, cost and name, with no zone: 1:234/57 costs 10 and 2:345/99 costs
    // 5.
    qvtest::WriteVersion6Nodelist(dir_ / "NODELIST", {{234, 57, 10, "Harbour Point"},
                                                      {345, 99, 5, "Second Zone"},
                                                      {5, 6, 0, "Far Away"}});
  }
};

TEST_F(NetmailTossTest, ListedNodeIsShownChargedAndWrittenWithItsCost) {
  StartWithVersion6();
  // The balance is 100 - 90 = 10, exactly the cost of the node, and that is enough. Afterwards the
  // log shows debits of 100 and a balance of 0.
  Maximus().caller.user.credit = 100;
  Maximus().caller.user.debit = 90;
  UplRecord r = Netmail("NETMAIL", {1, 234, 57, 0});
  r.netmail_attributes = kNetCrash;
  EncodeImage(r);
  Records().config.acs[records::kAcsCrash] = "";
  ASSERT_EQ(Toss(r, "Netmail text.\r"), 1);

  const std::string screen = Screen();
  EXPECT_NE(screen.find("Node #: 1:234/57.0  Locating address..."), std::string::npos) << screen;
  EXPECT_NE(screen.find("[Harbour Point]\r\nCost: 10" + std::string(18, ' ') + "Status: Saved as message #1\r\n"),
            std::string::npos)
      << screen;
  const qvtest::ParsedStoredMessage m = Stored("MSG/NETMAIL", 1);
  EXPECT_EQ(m.cost, 10);
  EXPECT_EQ(m.dest_net, 234);
  EXPECT_EQ(m.dest_node, 57);
  EXPECT_EQ(m.attributes, 0x0100 | 0x0001 | 0x0002) << "local, private (the area is private only), crash";
  // No INTL line, as both addresses are in zone 1, and no origin line, which netmail does not get;
  // the tear line is the echomail one.
  EXPECT_EQ(m.body, Msgid(0x5a000001) + "\x01PID: " + kEdition + "\r" + "Netmail text." + kTearEcho +
                        std::string(1, '\0'));
  EXPECT_EQ(Startup().netmail_tossed.load(), 1);
  EXPECT_EQ(Startup().netmail_cost.load(), 10);
  const std::string log = Log();
  for (const char* line : {"Dest: 1:234/57.0", "Cost: 10", "UserCredits:   100  UserDebits:   100  Balance:     0"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  }
}

TEST_F(NetmailTossTest, CreditsMustCoverTheCostIncludingThisSessionsDebits) {
  StartWithVersion6();
  Maximus().caller.user.credit = 100;
  Maximus().caller.user.debit = 95;
  // 1:234/57 costs 10: more than the balance of 5.
  EXPECT_EQ(Toss(Netmail("NETMAIL", {1, 234, 57, 0})), 0);
  EXPECT_NE(Screen().find("Status: Not enough NETMAIL credits; skipped.\r\n"), std::string::npos);
  // 2:345/99 costs 5: just covered; then nothing is left.
  UplRecord five = Netmail("NETMAIL", {2, 345, 99, 0});
  ASSERT_EQ(Toss(five), 1);
  UplRecord again = five;
  // Changed so that the refusal comes from the credits and not from the duplicate check.
  again.subject = "Second try";
  EncodeImage(again);
  EXPECT_EQ(Toss(again), 0) << "the session's debits count";
  EXPECT_EQ(Startup().netmail_cost.load(), 5);
}

TEST_F(NetmailTossTest, DestinationZoneChoosesTheBbsAddressAndIntlOnlyWhenStillNeeded) {
  StartWithVersion6();
  Maximus().caller.user.credit = 1000;
  ASSERT_EQ(Toss(Netmail("NETMAIL", {2, 345, 99, 0})), 1);
  const qvtest::ParsedStoredMessage zone2 = Stored("MSG/NETMAIL", 1);
  EXPECT_EQ(zone2.orig_net, 345) << "the third address is the one in zone 2";
  EXPECT_EQ(zone2.orig_node, 67);
  EXPECT_EQ(zone2.body.find("INTL"), std::string::npos);
  EXPECT_NE(zone2.body.find(Msgid(0x5a000001, "2:345/67.0")), std::string::npos) << zone2.body;

  Records().config.acs[records::kAcsUnlistedNetmail] = "";
  UplRecord far = Netmail("NETMAIL", {4, 5, 6, 3});
  ASSERT_EQ(Toss(far), 1);
  const qvtest::ParsedStoredMessage zone4 = Stored("MSG/NETMAIL", 2);
  EXPECT_EQ(zone4.orig_net, 234) << "no address in zone 4: the area's own";
  // INTL gives the destination first, then the origin, both without a point; point 3 travels in
  // the TOPT line instead. It is needed here because zones 4 and 1 differ.
  EXPECT_NE(zone4.body.find("\x01INTL 4:5/6 1:234/56\r"), std::string::npos) << zone4.body;
  EXPECT_NE(zone4.body.find("\x01TOPT 3\r"), std::string::npos);
}

TEST_F(NetmailTossTest, UnlistedNodesNeedTheirAccessAndCostTheConfiguredAmount) {
  StartWithVersion6();
  Maximus().caller.user.credit = 1000;
  Records().config.acs[records::kAcsUnlistedNetmail] = ">=100";
  EXPECT_EQ(Toss(Netmail("NETMAIL", {1, 999, 1, 0})), 0);
  EXPECT_NE(Screen().find("[Unlisted Node]"), std::string::npos);
  EXPECT_NE(Screen().find("Status: Cannot send to unlisted nodes; skipped.\r\n"), std::string::npos);

  Records().config.acs[records::kAcsUnlistedNetmail] = "";
  // The same record as the one just refused; with the access changed it is stored.
  ASSERT_EQ(Toss(Netmail("NETMAIL", {1, 999, 1, 0})), 1);
  EXPECT_EQ(Stored("MSG/NETMAIL", 1).cost, 25);
  EXPECT_EQ(Startup().netmail_cost.load(), 25);
}

TEST_F(NetmailTossTest, FreeNetmailClassPaysNothing) {
  StartWithVersion6();
  Maximus().caller.user.privilege = 100;
  // With no credit at all, the node's cost of 10 would be refused if the class did not make
  // netmail free. The stored message carries a cost of 0 too.
  Maximus().caller.user.credit = 0;
  ASSERT_EQ(Toss(Netmail("NETMAIL", {1, 234, 57, 0})), 1);
  EXPECT_EQ(Stored("MSG/NETMAIL", 1).cost, 0);
  EXPECT_EQ(Startup().netmail_cost.load(), 0);
}

TEST_F(NetmailTossTest, ReplyInANetmailAreaIsCheckedWhateverItsOwnNetmailBitSays) {
  StartWithVersion6();
  Maximus().caller.user.credit = 1000;
  Records().config.acs[records::kAcsUnlistedNetmail] = ">=100";
  // Leaves a listed node with a cost of 10 behind, the state that the next reply must not inherit.
  ASSERT_EQ(Toss(Netmail("NETMAIL", {1, 234, 57, 0})), 1);
  // Without the netmail bit the header shows no lookup; the state of the
  // reply before must not carry over.
  UplRecord plain = Reply("NETMAIL");
  plain.destination = {1, 999, 9, 0};
  plain.subject = "No netmail bit";
  EncodeImage(plain);
  EXPECT_EQ(Toss(plain), 0);
  EXPECT_NE(Screen().find("Cannot send to unlisted nodes; skipped."), std::string::npos);
  Records().config.acs[records::kAcsUnlistedNetmail] = "";
  ASSERT_EQ(Toss(plain), 1);
  // 25 is the unlisted cost, so the destination was looked up anew; 10 would have been left over
  // from the first reply.
  EXPECT_EQ(Stored("MSG/NETMAIL", 2).cost, 25);
}

TEST_F(NetmailTossTest, Version7PointFallsBackToItsBossAndSquishGetsNetmailKludges) {
  // Set before Start(), which writes it into the BBS configuration and loads it from there.
  bbs_.prm.nodelist_version = 7;
  Start();
  // An entry here is zone, net, node, point, cost and name, and only point 0 is listed. The reply
  // goes to point 4, finds the boss's entry and takes its cost of 7, with the name shown in mixed
  // case.
  qvtest::WriteVersion7Nodelist(dir_ / "NODELIST", {{1, 234, 80, 0, 7, "BOSS-NODE OF THE NET"}}, CompareNodexKey);
  Maximus().caller.user.credit = 1000;
  UplRecord r = Netmail("SQNET", {1, 234, 80, 4});
  r.netmail_attributes = kNetDirect | kNetImmediate;
  EncodeImage(r);
  Records().config.acs[records::kAcsDirect] = "";
  Records().config.acs[records::kAcsImmediate] = "";
  ASSERT_EQ(Toss(r, "To a point.\r"), 1);
  EXPECT_NE(Screen().find("[Boss-Node Of The Net]"), std::string::npos) << Screen();
  EXPECT_EQ(Startup().netmail_cost.load(), 7);
  const qvtest::ParsedSquishBase base = Squish("MSG/SQNET");
  ASSERT_EQ(base.messages.size(), 1u);
  const qvtest::ParsedSquishMessage& m = base.messages[0];
  EXPECT_EQ(m.destination, (std::array<std::uint16_t, 4>{1, 234, 80, 4}));
  EXPECT_EQ(m.origin, (std::array<std::uint16_t, 4>{1, 234, 56, 7}));
  // The points of the two addresses become FMPT 7 and TOPT 4, and direct and immediate share one
  // FLAGS line.
  EXPECT_EQ(m.control, std::string("\x01PID: ") + kEdition + "\x01MSGID: 1:234/56.7 5a000001" + "\x01" "FMPT 7" +
                           "\x01TOPT 4" + "\x01" "FLAGS DIR IMM" + std::string(1, '\0'));
  EXPECT_EQ(m.text, std::string("To a point.") + kTearEcho + std::string(1, '\0'));
}

TEST_F(NetmailTossTest, GatewayReplyTakesTheGatewaysCostAndSkipsTheUnlistedCheck) {
  StartWithVersion6();
  Maximus().caller.user.credit = 1000;
  Records().config.acs[records::kAcsUnlistedNetmail] = ">=100";
  // The step rewrites the record in place, here recipient, destination and area, and returns the
  // cost to charge; an empty result refuses the reply.
  gateway_ = [](UplRecord& record) -> std::optional<std::uint16_t> {
    record.to = "UUCP";
    record.destination = {1, 777, 1, 0};  // not in the nodelist
    record.area_tag = "NETMAIL";
    return 3;
  };
  // There is no area INTERNET; the reply finds its place because the gateway has changed the tag
  // to NETMAIL by the time the area is looked up.
  UplRecord r = Netmail("INTERNET", {});
  r.network_type = kNetworkInternet;
  r.internet_address = "someone@example.org";
  EncodeImage(r);
  ASSERT_EQ(Toss(r), 1);
  EXPECT_NE(Screen().find("To: someone@example.org"), std::string::npos) << Screen();
  // 1:777/1 is unlisted and this caller lacks the access for such nodes, so a lookup would have
  // refused the reply; the gateway's cost stands in its place.
  EXPECT_EQ(Screen().find("Locating"), std::string::npos);
  const qvtest::ParsedStoredMessage m = Stored("MSG/NETMAIL", 1);
  EXPECT_EQ(m.to, "UUCP");
  EXPECT_EQ(m.cost, 3);
  EXPECT_EQ(Startup().netmail_cost.load(), 3);

  gateway_ = [](UplRecord&) -> std::optional<std::uint16_t> { return std::nullopt; };
  // r still has its original address and tag, since Toss() takes it by const reference and the
  // gateway worked on a copy.
  UplRecord refused = r;
  refused.subject = "Refused";
  EncodeImage(refused);
  EXPECT_EQ(Toss(refused), 0);
  EXPECT_EQ(Startup().netmail_tossed.load(), 1);
}

TEST_F(TossTest, OverlongTextIsTossedCutAndTheCallerAndLogAreTold) {
  Start();
  std::string text(kReplyTextMax + 100, 'q');
  // Marks the last byte that fits, so a cut one byte short is noticed, not just one that is too
  // long.
  text[kReplyTextMax - 1] = 'Z';
  ASSERT_EQ(Toss(Reply("LOCAL"), text), 1);
  const std::string body = Stored("MSG/LOCAL", 1).body;
  const std::size_t start = body.find('q');
  EXPECT_EQ(body.substr(start, static_cast<std::size_t>(kReplyTextMax)),
            text.substr(0, static_cast<std::size_t>(kReplyTextMax)));
  // The tear line is added after the cut and does not count towards the limit, so it is stored
  // whole.
  EXPECT_EQ(body.substr(start + static_cast<std::size_t>(kReplyTextMax)), std::string(kTearLocal) + '\0');
  EXPECT_NE(Screen().find("Message text cut to 50000 bytes."), std::string::npos);
  EXPECT_NE(Log().find("Message #1: text cut to 50000 bytes"), std::string::npos) << Log();
}

TEST_F(TossTest, FormatOriginLineShowsThePointOnlyWhenThereIsOne) {
  Start();
  // The address in the line comes from this descriptor, the text from CurrentArea() or, failing
  // that, from the configuration.
  AreaDescriptor area;
  area.zone = 1;
  area.net = 234;
  area.node = 56;
  CurrentArea().origin = "";
  EXPECT_EQ(FormatOriginLine(area, Records().config), std::string(" * Origin: ") + kDefaultOrigin + " (1:234/56)\r");
  CurrentArea().origin = "Own origin";
  area.point = 9;
  EXPECT_EQ(FormatOriginLine(area, Records().config), " * Origin: Own origin (1:234/56.9)\r");
}

TEST(MessageIdSerialTest, NodesStartedInTheSameSecondIssueDifferentSerials) {
  const std::int64_t now = 1700000000;
  // Node numbers 0 and -1 leave the time as it is; from 1 up a number moves the start away from
  // it.
  EXPECT_EQ(MessageIdSerialStart(now, 0), static_cast<std::uint32_t>(now));
  EXPECT_EQ(MessageIdSerialStart(now, -1), static_cast<std::uint32_t>(now));
  EXPECT_NE(MessageIdSerialStart(now, 1), MessageIdSerialStart(now, 2));
  // Far apart: a node issues millions of MSGIDs before it meets the next.
  const std::uint32_t gap = MessageIdSerialStart(now, 2) - MessageIdSerialStart(now, 1);
  EXPECT_GE(gap, 1u << 24);
}

TEST_F(TossTest, TheSessionGivesTheMessageBaseItsSerialAndEdition) {
  Start();
  // Drops the fixture's serial and edition, so that what the session supplies is what gets tested;
  // only the clock is put back.
  MsgBase() = MsgBaseContext{};
  MsgBase().now = [] { return Now(); };
  Session().task_number = 3;
  Session().message_id_serial = 0x10000000;
  InstallMessageBaseContext();
  ASSERT_EQ(Toss(Reply("ECHO")), 1);
  const std::string body = Stored("MSG/ECHO", 2).body;
  // Task number 3 adds 3 << 24, or 0x03000000, to the session's 0x10000000. rfind with position 0
  // matches only at the very start, so MSGID and PID must open the body.
  EXPECT_EQ(body.rfind(Msgid(0x13000000) + "\x01PID: " + Session().edition_id + "\r", 0), 0u) << body;
  UplRecord second = Reply("ECHO");
  second.subject = "Second";
  EncodeImage(second);
  ASSERT_EQ(Toss(second), 1);
  // The serial goes up by one per message, within the range of task 3.
  EXPECT_EQ(Stored("MSG/ECHO", 3).body.rfind(Msgid(0x13000001), 0), 0u);
}

}  // namespace
}  // namespace door
