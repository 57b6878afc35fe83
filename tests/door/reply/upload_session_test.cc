// The reply upload run as the BBS runs it: qvmail2 in its automatic upload
// mode for a local caller (and over a line with the caller's own sender),
// with reply packets packed by the real zip, checked on disk.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>

#include "door/reply/dupe_database.h"
#include "tests/support/common/file_lock_holder.h"
#include "tests/support/common/temp_dir.h"
#include "tests/support/door/caller_end.h"
#include "tests/support/door/door_install.h"
#include "tests/support/door/door_line.h"
#include "tests/support/door/door_process.h"
#include "tests/support/maximus/maximus_fixtures.h"
#include "tests/support/msgbase/msg_dir_fixtures.h"
#include "tests/support/reply/base_writer.h"
#include "tests/support/reply/reply_packet.h"
#include "tests/support/reply/stored_zip.h"
#include "tests/support/squish/squish_fixtures.h"
#include "tests/support/squish/squish_lock_holder.h"
#include "tests/support/telnet/telnet_peer.h"

namespace {

namespace fs = std::filesystem;
using qvtest::DoorInstall;
using qvtest::DoorProcess;
using qvtest::ReplyFields;
using qvtest::ReplyPacket;

constexpr char kPacketId[] = "QHARBOR";

// The door's screen output as plain text: a cursor move becomes a blank,
// colours and the cursor's visibility go, so the words a caller would read
// stay readable.
std::string ScreenText(const std::string& raw) {
  std::string out;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    // An escape counts as a sequence only when '[' follows it; a lone escape, or one that is the
    // last byte, is copied like text.
    if (raw[i] != '\x1b' || i + 1 >= raw.size() || raw[i + 1] != '[') {
      out += raw[i];
      continue;
    }
    // Steps over the escape and '[', then over the parameters up to the final byte in '@' to '~',
    // which the for loop's ++i then passes. "ab\x1b[5;10Hcd" becomes "ab cd" and "\x1b[1;31mred"
    // becomes "red". A sequence cut off at the end of the output adds nothing.
    i += 2;
    while (i < raw.size() && !(raw[i] >= '@' && raw[i] <= '~')) ++i;
    if (i < raw.size() && raw[i] == 'H' && (out.empty() || out.back() != ' ')) out += ' ';
  }
  return out;
}

// A test changes install_ in memory and packs a packet, then a run writes the installation to disk
// and starts the door; the results are read back from the message areas, the log of node 1 and
// output_. Changes to install_ made after the last Write() do not reach the door.
class UploadTest : public ::testing::Test {
 protected:
  UploadTest() : install_(dir_.path()) {
    qvtest::DoorUserFields caller;
    caller.login_name = "John Smith";
    caller.alias = "JS";
    install_.users = {caller};
    install_.config.echotoss_path = "C:\\BBS\\MAX\\ECHOTOSS.LOG";
  }

  std::string UploadDir() const { return install_.DoorFile("UP1"); }
  std::string WorkDir() const { return install_.DoorFile("WORK1"); }
  std::string PacketPath() const { return UploadDir() + "/" + kPacketId + ".NEW"; }
  std::string Bbs(const std::string& relative) const { return install_.bbs.Linux(relative); }

  // Runs the automatic upload for the local caller; the door's exit code.
  int RunLocalUpload() {
    install_.Write();
    for (const char* area : {"MSG/LOCAL", "MSG/NETMAIL"}) fs::create_directories(Bbs(area));
    // On a terminal of its own, so that its local screen shows what the
    // caller would see.
    DoorProcess door = DoorProcess::Spawn("/usr/bin/script", install_.door_dir(),
                                          {"-qfec", std::string(QVMAIL2_PATH) + " -K1 -U -T1", "/dev/null"});
    // The -e option makes script return the exit code of the command it ran; without it the test
    // would see script's own 0 and not the door's result.
    const int code = door.Wait(60000);
    output_ = ScreenText(door.Output());
    return code;
  }

  // Every *.MSG file of a *.MSG area, parsed, by number.
  std::vector<qvtest::ParsedStoredMessage> MsgArea(const std::string& relative) const {
    // The set sorts by number, so message 10 comes after 9, where a sort by name would put it
    // before. A missing area directory gives an empty result instead of an exception from the
    // iterator.
    std::set<int> numbers;
    if (fs::exists(Bbs(relative))) {
      for (const auto& e : fs::directory_iterator(Bbs(relative))) {
        const std::string name = e.path().filename().string();
        // std::stoi reads the leading digits and stops at the dot, so "12.MSG" gives 12. A *.MSG
        // name that does not begin with a number would throw std::invalid_argument and end the
        // test.
        if (name.size() > 4 && name.substr(name.size() - 4) == ".MSG") numbers.insert(std::stoi(name));
      }
    }
    std::vector<qvtest::ParsedStoredMessage> out;
    for (const int n : numbers) {
      const std::string path = Bbs(relative) + "/" + std::to_string(n) + ".MSG";
      out.push_back(qvtest::ParseStoredMessage(qvtest::ReadFixtureFile(path)));
    }
    return out;
  }

  qvtest::ParsedSquishBase SquishArea(const std::string& relative) const {
    return qvtest::ParseSquishBase(qvtest::ReadSquishFiles(Bbs(relative)));
  }

  std::string Log() const { return install_.LogText(1); }

  // The caller's "transfer" copies the packet from <root>/caller (the
  // receive runs in the upload directory); the installation is written.
  void InstallWithCopyProtocol() {
    // The receive command runs in <root>/door/UP1, so ../../caller leads to <root>/caller, where
    // the test has put the packet. The send command "true" does nothing and succeeds. The user
    // record below carries the same hot key and protocol name as this entry.
    install_.config.protocols[0] = {"Copy", 'E', "cp ../../caller/QHARBOR.NEW %F", "true", 1};
    install_.users[0].protocol_hotkey = 'E';
    install_.users[0].protocol_name = "Copy";
    install_.Write();
    for (const char* area : {"MSG/LOCAL", "MSG/NETMAIL"}) fs::create_directories(Bbs(area));
  }

  // True when the screen showed `text`. The screen is drawn by differences,
  // so a cell that already held the right character is skipped: blanks are
  // left out on both sides.
  bool Showed(const std::string& text) const {
    // Only blanks are removed, so "File Request Session" is looked for as "FileRequestSession".
    // Line ends stay in, so a text the screen broke over two lines is not found as one piece.
    const auto squeeze = [](std::string t) {
      std::erase(t, ' ');
      return t;
    };
    return squeeze(output_).find(squeeze(text)) != std::string::npos;
  }

  qvtest::TempDir dir_;
  DoorInstall install_;
  std::string output_;
};

// A packet with one reply to each kind of area the caller may write in.
ReplyPacket MixedPacket() {
  // Three replies, two of which may land: the second carries the attribute 0x0001, which marks it
  // deleted, and its text must not reach a base. The first area tag is in lower case and must
  // still find the LOCAL area.
  ReplyPacket packet(kPacketId);
  packet.replies.push_back({.to = "Bob", .subject = "Local hello", .text_file = "MSG1.TXT", .area_tag = "local",
                            .text = "Hello, locals.\r\n"});
  packet.replies.push_back({.to = "Nobody", .subject = "Deleted in the reader", .message_attributes = 0x0001,
                            .text_file = "MSG3.TXT", .area_tag = "LOCAL", .text = "Never tossed.\r\n"});
  packet.replies.push_back({.to = "All", .subject = "Echo hello", .text_file = "MSG2.TXT", .area_tag = "FIDOTECH",
                            .internet_address = "REPLY: 1:234/56 12345678", .text = "Hello, echo.\r\n"});
  return packet;
}

TEST_F(UploadTest, LocalAutomaticUploadTossesIntoBothBaseKinds) {
  install_.config.local_flag_file = "C:\\DOOR\\L.FL";
  install_.config.echo_flag_file = "C:\\DOOR\\E.FL";
  install_.config.net_flag_file = "C:\\DOOR\\N.FL";
  ASSERT_TRUE(MixedPacket().Pack(PacketPath()));
  ASSERT_EQ(RunLocalUpload(), 0) << output_;

  const auto local = MsgArea("MSG/LOCAL");
  ASSERT_EQ(local.size(), 1u) << output_ << Log();
  EXPECT_EQ(local[0].to, "Bob");
  EXPECT_EQ(local[0].subject, "Local hello");
  EXPECT_NE(local[0].body.find("Hello, locals.\r~~~ HarbourRdr v1.02\r"), std::string::npos) << local[0].body;
  EXPECT_EQ(local[0].body.find('\n'), std::string::npos) << "every line ends with CR alone";
  EXPECT_EQ(local[0].body.find(" * Origin: "), std::string::npos) << "a local area has no origin line";

  const auto echo = SquishArea("MSG/FIDOTECH");
  ASSERT_EQ(echo.messages.size(), 1u) << output_;
  const auto& m = echo.messages.back();
  EXPECT_EQ(m.subject, "Echo hello");
  EXPECT_NE(m.control.find("\x01REPLY: 1:234/56 12345678"), std::string::npos) << m.control;
  EXPECT_NE(m.text.find("Hello, echo.\r"), std::string::npos) << m.text;
  EXPECT_NE(m.text.find("--- HarbourRdr v1.02"), std::string::npos) << m.text;
  EXPECT_NE(m.text.find("Hello, echo.\r--- HarbourRdr v1.02\r * Origin: Quiet Harbour BBS, the echo origin "
                        "(1:234/56)\r"),
            std::string::npos)
      << m.text;
  EXPECT_EQ(m.text.find('\n'), std::string::npos) << "every line ends with CR alone";

  const std::string echotoss = qvtest::ReadFixtureFile(Bbs("MAX/ECHOTOSS.LOG"));
  EXPECT_EQ(echotoss, "FIDOTECH\n");
  EXPECT_EQ(fs::file_size(install_.DoorFile("QVDUPES.DAT")), door::kDupeFileSize);
  EXPECT_FALSE(fs::exists(PacketPath())) << "a tossed packet is not left to be tossed again";
  const std::string log = Log();
  EXPECT_NE(log.find("NEW message in area local"), std::string::npos) << log;
  EXPECT_NE(log.find("NEW message in area FIDOTECH"), std::string::npos) << log;
  // The session's counts reach the mail processor through the flag files
  // (whose names the configuration holds in 13 bytes).
  EXPECT_TRUE(fs::exists(install_.DoorFile("L.FL")));
  EXPECT_TRUE(fs::exists(install_.DoorFile("E.FL")));
  // The packet held no netmail, so a net flag file would report mail that was not tossed.
  EXPECT_FALSE(fs::exists(install_.DoorFile("N.FL")));
}

TEST_F(UploadTest, TheSamePacketTwiceTossesNothingTheSecondTime) {
  ASSERT_TRUE(MixedPacket().Pack(PacketPath()));
  ASSERT_EQ(RunLocalUpload(), 0) << output_;
  // Kept to compare the duplicate store byte by byte after the second run. The first run removed
  // the packet, so it is packed anew with the same contents.
  const std::string dupes = qvtest::ReadFixtureFile(install_.DoorFile("QVDUPES.DAT"));
  ASSERT_TRUE(MixedPacket().Pack(PacketPath()));
  ASSERT_EQ(RunLocalUpload(), 0) << output_;
  EXPECT_EQ(MsgArea("MSG/LOCAL").size(), 1u);
  EXPECT_EQ(SquishArea("MSG/FIDOTECH").messages.size(), 1u);
  EXPECT_EQ(qvtest::ReadFixtureFile(install_.DoorFile("QVDUPES.DAT")), dupes) << "nothing added";
  EXPECT_TRUE(Showed("Duplicate message; skipped.")) << output_;
}

TEST_F(UploadTest, OldFormatPacketWithNetmail) {
  ReplyPacket packet(kPacketId);
  packet.old_format = true;
  packet.header.version = "2.0";
  packet.replies.push_back({.to = "Ann", .subject = "Old style", .message_attributes = 0x0002,
                            .text_file = "OLD1.TXT", .area_tag = "LOCAL", .text = "Old reply.\r\n"});
  // Netmail travels in a list of its own here, and its destination {1, 234, 57, 0} must come out
  // as node 57 in the stored header.
  packet.net_replies.push_back({.to = "Far Sysop", .subject = "Netmail", .destination = {1, 234, 57, 0},
                                .text_file = "NET1.TXT", .area_tag = "NETMAIL", .text = "Over the net.\r\n"});
  ASSERT_TRUE(packet.Pack(PacketPath()));
  install_.bbs.users[1].credit = 1000;
  install_.config.acs[3] = "0";  // unlisted nodes allowed
  ASSERT_EQ(RunLocalUpload(), 0) << output_;
  const auto local = MsgArea("MSG/LOCAL");
  ASSERT_EQ(local.size(), 1u) << output_ << Log();
  EXPECT_EQ(local[0].subject, "Old style");
  EXPECT_NE(local[0].body.find("\r~~~ Quorvane v2.0\r"), std::string::npos) << local[0].body;
  const auto net = MsgArea("MSG/NETMAIL");
  ASSERT_EQ(net.size(), 1u) << output_;
  EXPECT_EQ(net[0].to, "Far Sysop");
  EXPECT_EQ(net[0].dest_node, 57);
  EXPECT_NE(net[0].body.find("Over the net."), std::string::npos);
}

// A packet whose toss did not finish stays for the sysop, and the log
// says where it lies.
TEST_F(UploadTest, APacketWhoseTossFailedIsKeptAndTheLogSaysWhere) {
  fs::create_directories(UploadDir());
  // The archive itself unpacks without trouble, but its .UPL holds just 22 bytes, so the failure
  // comes in the toss and not in the unpack. The door still ends with code 0, so the kept packet
  // and the log line are what tell this outcome from a finished toss.
  qvtest::WriteFixtureFile(PacketPath(), qvtest::BuildStoredZip({{"QHARBOR.UPL", "too short for a header"}}));
  ASSERT_EQ(RunLocalUpload(), 0) << output_;
  EXPECT_TRUE(fs::exists(PacketPath()));
  // The log names the packet by its resolved path, so the expected path goes through canonical()
  // too; a temporary directory reached through a link would otherwise not match.
  EXPECT_NE(Log().find("Reply packet kept in " + fs::canonical(PacketPath()).string()), std::string::npos) << Log();
}

TEST_F(UploadTest, APacketWithoutReplyFilesIsRefused) {
  fs::create_directories(UploadDir());
  // The record has 13 bytes: 11 characters, the written NUL and the literal's own ending NUL. The
  // length must be given, since a string made from the bare literal would stop at the first NUL.
  qvtest::WriteFixtureFile(PacketPath(), qvtest::BuildStoredZip({{"QHARBOR.REQ", std::string("FREEBIE.TXT\0", 13)}}));
  ASSERT_EQ(RunLocalUpload(), 0) << output_;
  EXPECT_TRUE(Showed("Upload packet missing .UPI file.  Cannot continue with upload!"))
      << output_;
  EXPECT_FALSE(Showed("File Request Session"));
}

TEST_F(UploadTest, LocalAutomaticUploadWithoutAPacketEndsWithCode1) {
  install_.Write();
  DoorProcess door = DoorProcess::SpawnWithManualClock(install_.door_dir(), {"-K1", "-U", "-T1"});
  EXPECT_EQ(door.Wait(60000), 1) << door.Output();
  EXPECT_NE(Log().find("Executing AutoUpload Mode!"), std::string::npos) << Log();
  EXPECT_EQ(Log().find("Executing 'unzip"), std::string::npos) << Log();
}

}  // namespace

namespace {

// Hostile reply packets. Each runs the whole upload and checks that only
// the replies that should land do, that no file outside the work directory
// was touched except the message bases and the door's own files, and that
// the sysop's files are as they were.
struct HostileCase {
  // Becomes the last part of the test's name, so it has to be unique and made of letters, digits
  // and underscores, as GoogleTest requires; HostileCaseNamed() also finds cases by it.
  const char* name;
  // Builds the archive at `packet` for the installation below `root`.
  std::function<void(const std::string& root, const std::string& packet)> build;
  int tossed;  // replies that must land in LOCAL
  std::vector<std::string> must_not_appear;  // in any message text
  std::vector<std::string> shown{};          // on the caller's screen
  std::vector<std::string> not_shown{};
  std::uint32_t unpack_limit_kb = 0;  // 0: the door's default
};

std::string Upl(const qvtest::UplHeaderFields& header, const std::vector<ReplyFields>& replies) {
  std::string upl = qvtest::BuildUplHeader(header);
  // The records are built with the length the header states, so the two agree. Cases that need
  // them to differ call BuildUplHeader() and BuildUplRecord() directly.
  for (const ReplyFields& r : replies) upl += qvtest::BuildUplRecord(r, header.record_length);
  return upl;
}

// The directory is created here because a case may build its packet before anything else has made
// the upload directory. An entry whose third value is true is a symbolic link, and its data is the
// link's target.
void Zip(const std::string& packet, const std::vector<qvtest::ZipEntry>& entries) {
  fs::create_directories(fs::path(packet).parent_path());
  qvtest::WriteFixtureFile(packet, qvtest::BuildStoredZip(entries));
}

constexpr char kSecret[] = "THE SYSOP'S SECRET";

// The text "An honest text." is what the tests look for in a tossed message. Cases built with
// Zip() have to add the text file as an entry of their own.
ReplyFields LocalReply(const std::string& file) {
  return {.subject = "Hostile", .text_file = file, .area_tag = "LOCAL", .text = "An honest text.\r\n"};
}

// One test takes entry 6 by its position and checks its name, so a case inserted before it must
// move that index as well. Other tests look cases up by name.
const HostileCase kHostileCases[] = {
    {"TextNameClimbsOut",
     [](const std::string&, const std::string& packet) {
       // A text file named "../SECRET.TXT" would lead from WORK1 to the file the test plants in
       // the door's directory. Both separators are covered, and as neither reply has a text inside
       // the archive, none may land.
       Zip(packet, {{"QHARBOR.UPL", Upl({}, {LocalReply("../SECRET.TXT"), LocalReply("..\\SECRET.TXT")})}});
     },
     0, {kSecret}},
    {"TextNameIsAbsolute",
     [](const std::string& root, const std::string& packet) {
       Zip(packet, {{"QHARBOR.UPL", Upl({}, {LocalReply("/SECRET.TXT"), LocalReply("C:SECRET.TXT")})}});
       (void)root;
     },
     0, {kSecret}},
    {"ArchiveNamesClimbOutOrAreAbsolute",
     [](const std::string& root, const std::string& packet) {
       Zip(packet, {{"QHARBOR.UPL", Upl({}, {LocalReply("MSG1.TXT")})},
                    {"MSG1.TXT", "An honest text.\r\n"},
                    {"../../ESCAPED.TXT", "out"},
                    {"../ESCAPED.TXT", "out"},
                    {root + "/door/ABSOLUTE.TXT", "out"}});
     },
     0, {}},  // the archiver warns of the names it changed: a failed unpack
    {"SymlinkNamedLikeTheText",
     [](const std::string& root, const std::string& packet) {
       // The first link has an absolute target, the second a relative one; from WORK1 both lead to
       // the planted door/SECRET.TXT. The replies name the links as their texts, so following
       // either would put the planted text into a message.
       Zip(packet, {{"QHARBOR.UPL", Upl({}, {LocalReply("MSG1.TXT"), LocalReply("MSG2.TXT")})},
                    {"MSG1.TXT", root + "/door/SECRET.TXT", true},
                    {"MSG2.TXT", "../SECRET.TXT", true}});
     },
     0, {kSecret}},
    {"SymlinkedDirectoryThenAFileThroughIt",
     [](const std::string& root, const std::string& packet) {
       Zip(packet, {{"QHARBOR.UPL", Upl({}, {LocalReply("MSG1.TXT")})},
                    {"MSG1.TXT", "An honest text.\r\n"},
                    {"OUT", root + "/outside", true},
                    {"OUT/PLANTED.TXT", "planted"}});
     },
     0, {}},  // the archiver refuses the file behind the link: a failed unpack
    {"UnterminatedFields",
     [](const std::string&, const std::string& packet) {
       // Three replies, one tossed: the overlong names, subject and address must not stop the
       // first; the 45-character tag names no area; the 20-character text name has no file in the
       // archive.
       ReplyFields r = LocalReply("MSG1.TXT");
       r.from = std::string(60, 'F');
       r.to = std::string(60, 'T');
       r.subject = std::string(90, 'S');
       r.internet_address = std::string(120, 'I');
       ReplyFields bad_tag = LocalReply("MSG1.TXT");
       bad_tag.area_tag = "LOCAL" + std::string(40, 'X');
       ReplyFields bad_name = LocalReply(std::string(20, 'N'));
       Zip(packet, {{"QHARBOR.UPL", Upl({.tear_name = std::string(60, 'R')}, {r, bad_tag, bad_name})},
                    {"MSG1.TXT", "An honest text.\r\n"}});
     },
     1, {}},
    {"ReplyLineAndTearLineCarryControlLines",
     [](const std::string&, const std::string& packet) {
       ReplyFields r = LocalReply("MSG1.TXT");
       // The literals are split after \x01 because a hex escape takes as many hex digits as
       // follow: "\x01FLAGS" would be read as \x01F and "LAGS". In a stored message the carriage
       // return would start a new line and the \x01 would make it a control line.
       r.internet_address = "REPLY: 1:234/56 abcd\r\x01" "FLAGS DIR\r\x01" "INTL 1:1/1 1:1/2";
       Zip(packet, {{"QHARBOR.UPL", Upl({.version = "1.0\r\x01PATH: 1/1", .tear_name = "Rdr\r\x01SEEN-BY: 1/1"}, {r})},
                    {"MSG1.TXT", "An honest text.\r\n"}});
     },
     1, {"\x01" "FLAGS", "\x01" "INTL", "\x01" "PATH", "\x01" "SEEN-BY"}},
    {"HugeRecordLength",
     [](const std::string&, const std::string& packet) {
       // The header claims 65535 bytes for each record while the one record that follows has the
       // builder's own length, so the file ends before a whole record does.
       std::string upl =
           qvtest::BuildUplHeader({.record_length = 65535}) + qvtest::BuildUplRecord(LocalReply("MSG1.TXT"));
       Zip(packet, {{"QHARBOR.UPL", upl}, {"MSG1.TXT", "An honest text.\r\n"}});
     },
     0, {}},
    {"HugeHeaderLength",
     [](const std::string&, const std::string& packet) {
       // The header is cut to 256 bytes though it states 65535, so the place where the records
       // should begin lies beyond the end of the file.
       std::string upl = qvtest::BuildUplHeader({.header_length = 65535}).substr(0, 256) +
                         qvtest::BuildUplRecord(LocalReply("MSG1.TXT"));
       Zip(packet, {{"QHARBOR.UPL", upl}, {"MSG1.TXT", "An honest text.\r\n"}});
     },
     0, {}},
    {"TruncatedHeader",
     [](const std::string&, const std::string& packet) {
       Zip(packet, {{"QHARBOR.UPL", qvtest::BuildUplHeader({}).substr(0, 120)}, {"MSG1.TXT", "text"}});
     },
     0, {}},
    {"RecordLengthZero",
     [](const std::string&, const std::string& packet) {
       // A reader that steps from record to record by this length would stay on the first one for
       // ever, so nothing may be tossed from such a file.
       std::string upl = qvtest::BuildUplHeader({.record_length = 0}) + qvtest::BuildUplRecord(LocalReply("MSG1.TXT"));
       Zip(packet, {{"QHARBOR.UPL", upl}, {"MSG1.TXT", "An honest text.\r\n"}});
     },
     0, {}},
    {"RequestFileLinksToPasswd",
     [](const std::string&, const std::string& packet) {
       // The reply is good and lands, but the request is a link, so its target must not be read as
       // a list of wanted files, which a session would search for and show.
       Zip(packet, {{"QHARBOR.UPL", Upl({}, {LocalReply("MSG1.TXT")})},
                    {"MSG1.TXT", "An honest text.\r\n"},
                    {"QHARBOR.REQ", "/etc/passwd", true}});
     },
     1, {}, {}, {"File Request Session", "ROOT:", "Searching for"}},
    {"RequestFileLinksToTheUserFile",
     [](const std::string&, const std::string& packet) {
       Zip(packet, {{"QHARBOR.UPL", Upl({}, {LocalReply("MSG1.TXT")})},
                    {"MSG1.TXT", "An honest text.\r\n"},
                    {"qharbor.req", "../QVMAIL.USR", true}});
     },
     1, {}, {}, {"File Request Session", "JOHN SMITH"}},
    {"OfflineConfigLinksToDevZero",
     [](const std::string&, const std::string& packet) {
       // Reading /dev/zero never reaches an end, so a door that read this link to its end would
       // not finish. "Saved as message" shows that the reply was tossed all the same.
       Zip(packet, {{"QHARBOR.UPL", Upl({}, {LocalReply("MSG1.TXT")})},
                    {"MSG1.TXT", "An honest text.\r\n"},
                    {"QHARBOR.OLC", "/dev/zero", true}});
     },
     1, {}, {"Saved as message"}, {"Performing Offline Configuration"}},
    {"PdqLinksToTheUserFile",
     [](const std::string&, const std::string& packet) {
       Zip(packet, {{"QHARBOR.UPL", Upl({}, {LocalReply("MSG1.TXT")})},
                    {"MSG1.TXT", "An honest text.\r\n"},
                    {"QHARBOR.PDQ", "../QVMAIL.USR", true}});
     },
     1, {}, {}, {"Performing Offline Configuration"}},
    {"TextFileLinksToPasswd",
     [](const std::string&, const std::string& packet) {
       Zip(packet, {{"QHARBOR.UPL", Upl({}, {LocalReply("MSG1.TXT")})}, {"MSG1.TXT", "/etc/passwd", true}});
     },
     0, {"root:"}, {"File with msg text missing; skipped."}, {"root:"}},
    {"ReplyFileLinksToADirectory",
     [](const std::string& root, const std::string& packet) {
       Zip(packet, {{"QHARBOR.UPL", root + "/outside", true}, {"MSG1.TXT", "An honest text.\r\n"}});
     },
     0, {}, {"Upload packet missing .UPI file."}},
    {"LinkToADirectoryBesideTheReplies",
     [](const std::string& root, const std::string& packet) {
       Zip(packet, {{"QHARBOR.UPL", Upl({}, {LocalReply("MSG1.TXT")})},
                    {"MSG1.TXT", "An honest text.\r\n"},
                    {"OUTSIDE", root + "/outside", true},
                    {"DANGLING", root + "/no/such/file", true}});
     },
     1, {}},
    {"HugeRequestFile",
     [](const std::string&, const std::string& packet) {
       ReplyPacket p(kPacketId);
       p.replies.push_back(LocalReply("MSG1.TXT"));
       p.zero_files["QHARBOR.REQ"] = std::uint64_t{200} << 20;
       // A failed ASSERT inside the lambda leaves the lambda and not the test, which then goes on
       // with whatever packet is there.
       ASSERT_TRUE(p.Pack(packet));
     },
     0, {}, {"Your mail packet unpacks to more than 2048K.  Upload refused; nothing was tossed."},
     {"File Request Session"}, 2048},
    {"ZipBombBeyondTheLimit",
     [](const std::string&, const std::string& packet) {
       ReplyPacket p(kPacketId);
       p.replies.push_back(LocalReply("MSG1.TXT"));
       // Two files of 49152K each make 98304K unpacked against a limit of 1024K, while zeros
       // compress to a small packet.
       p.zero_files["BOMB1.TXT"] = std::uint64_t{48} << 20;
       p.zero_files["BOMB2.TXT"] = std::uint64_t{48} << 20;
       ASSERT_TRUE(p.Pack(packet));
     },
     0, {}, {"Your mail packet unpacks to more than 1024K.  Upload refused; nothing was tossed."}, {}, 1024},
    {"ForeignControlLinesAreDisarmed",
     [](const std::string&, const std::string& packet) {
       ReplyPacket p(kPacketId);
       ReplyFields r = LocalReply("MSG1.TXT");
       r.text = "AREA:SYSOP_ONLY\r\nAn honest text.\r\nSEEN-BY: 1/1 2/2\r\n * Origin: Forged (9:9/9)\r\n"
                "mail\x01" "me\r\n JS> SEEN-BY: quoted\r\n \r\n";
       p.replies.push_back(r);
       ASSERT_TRUE(p.Pack(packet));
     },
     1, {"AREA:SYSOP", "\rSEEN-BY:", " * Origin:", "\x01me", "text.\r\n"}},
    {"NotAnArchive",
     [](const std::string&, const std::string& packet) {
       fs::create_directories(fs::path(packet).parent_path());
       qvtest::WriteFixtureFile(packet, std::string(5000, '\x9C'));
     },
     0, {}},
};

class HostilePacketTest : public UploadTest, public ::testing::WithParamInterface<HostileCase> {
 protected:
  // Every file and link below the root, outside the work directory.
  std::set<std::string> Outside() const {
    std::set<std::string> out;
    for (auto it = fs::recursive_directory_iterator(dir_.path()); it != fs::recursive_directory_iterator(); ++it) {
      const std::string path = it->path().string();
      if (path.rfind(WorkDir(), 0) == 0) {
        // Without this the iterator would still go down into the work directory after the
        // continue.
        it.disable_recursion_pending();
        continue;
      }
      // is_directory() follows links, so is_symlink() is needed to have a link to a directory in
      // the list. Plain directories are left out.
      if (it->is_symlink() || !it->is_directory()) out.insert(path);
    }
    return out;
  }
};

TEST_P(HostilePacketTest, TossesOnlyWhatItShouldAndWritesNothingOutside) {
  const HostileCase& c = GetParam();
  install_.config.unpack_limit_kb = c.unpack_limit_kb;
  install_.config.gateway_active = 1;
  install_.config.gateway_netmail_tag = "NETMAIL";
  // The installation is written here first so that its files are on disk when the snapshot is
  // taken. RunLocalUpload() writes it again with the same settings; without this first Write() its
  // files would count as new ones.
  install_.Write();
  qvtest::WriteFixtureFile(install_.DoorFile("SECRET.TXT"), kSecret);
  qvtest::WriteFixtureFile(dir_.path() + "/outside/victim.txt", kSecret);
  c.build(dir_.path(), PacketPath());
  // The files the door may make or change on its way.
  const std::set<std::string> before = Outside();
  ASSERT_EQ(RunLocalUpload(), 0) << output_;

  const auto local = MsgArea("MSG/LOCAL");
  EXPECT_EQ(static_cast<int>(local.size()), c.tossed) << output_ << Log();
  for (const auto& m : local) {
    EXPECT_NE(m.body.find("An honest text."), std::string::npos) << m.body;
    for (const std::string& text : c.must_not_appear) EXPECT_EQ(m.body.find(text), std::string::npos) << m.body;
    EXPECT_EQ(m.body.find(kSecret), std::string::npos);
  }
  for (const std::string& text : c.shown) EXPECT_TRUE(Showed(text)) << text << "\n" << output_;
  for (const std::string& text : c.not_shown) EXPECT_FALSE(Showed(text)) << text << "\n" << output_;
  EXPECT_EQ(qvtest::ReadFixtureFile(install_.DoorFile("SECRET.TXT")), kSecret);
  EXPECT_EQ(qvtest::ReadFixtureFile(dir_.path() + "/outside/victim.txt"), kSecret);
  const std::set<std::string> allowed_new = {install_.DoorFile("QVDUPES.DAT"), install_.DoorFile("QVMAX1.LOG"),
                                             install_.DoorFile("door-output.txt"), Bbs("MAX/ECHOTOSS.LOG")};
  for (const std::string& path : Outside()) {
    // A path is accepted if it was there before, is on the short list above or lies in the message
    // bases' directory. rfind(prefix, 0) looks at position 0 only, so it is a starts-with test.
    if (before.count(path) || allowed_new.count(path) || path.rfind(Bbs("MSG/"), 0) == 0) continue;
    ADD_FAILURE() << "written outside the work directory: " << path;
  }
  // What the archive made besides plain files is gone again.
  for (const auto& e : fs::directory_iterator(WorkDir())) {
    // is_regular_file() follows links and is true for a link to a plain file, hence the second
    // test.
    EXPECT_TRUE(e.is_regular_file() && !e.is_symlink()) << e.path();
  }
}

TEST_F(UploadTest, ControlBytesInTheReplyLineAndTheTearLineEndThem) {
  const HostileCase& c = kHostileCases[6];
  // Guards the index above: if the table is reordered the test stops here instead of testing
  // another packet.
  ASSERT_STREQ(c.name, "ReplyLineAndTearLineCarryControlLines");
  c.build(dir_.path(), PacketPath());
  ASSERT_EQ(RunLocalUpload(), 0) << output_;
  const auto local = MsgArea("MSG/LOCAL");
  ASSERT_EQ(local.size(), 1u) << output_;
  // Each value ends at its first control byte: "REPLY: 1:234/56 abcd" loses the FLAGS and INTL
  // parts, the tear name is cut to "Rdr" and the version to "1.0", which gives "~~~ Rdr v1.0".
  EXPECT_NE(local[0].body.find("\x01REPLY: 1:234/56 abcd\r"), std::string::npos) << local[0].body;
  EXPECT_NE(local[0].body.find("\r~~~ Rdr v1.0\r"), std::string::npos) << local[0].body;
}

const HostileCase& HostileCaseNamed(std::string_view name) {
  for (const HostileCase& c : kHostileCases) {
    if (c.name == name) return c;
  }
  ADD_FAILURE() << "no case " << name;
  // A reference has to be returned in any case, so after reporting the failure this falls back to
  // the first entry; the test is already marked as failed.
  return kHostileCases[0];
}

TEST_F(UploadTest, LinesOtherMailProgramsActOnAreDisarmedAndLinesEndInCr) {
  HostileCaseNamed("ForeignControlLinesAreDisarmed").build(dir_.path(), PacketPath());
  ASSERT_EQ(RunLocalUpload(), 0) << output_;
  const auto local = MsgArea("MSG/LOCAL");
  ASSERT_EQ(local.size(), 1u) << output_;
  const std::string body = local[0].body;
  const std::size_t start = body.find("AREA+");
  ASSERT_NE(start, std::string::npos) << body;
  // Compares from the first changed line to the end of the message, so nothing unexpected can
  // follow. One character is changed in each foreign mark: "AREA:" to "AREA+", "SEEN-BY:" to
  // "SEEN+BY:", " * Origin" to " + Origin", \x01 to '@'. The quoted SEEN-BY line stays, the blank
  // last line is dropped, and the ending NUL is added as a char, since a string made from a
  // literal would stop before it.
  EXPECT_EQ(body.substr(start),
            std::string("AREA+SYSOP_ONLY\rAn honest text.\rSEEN+BY: 1/1 2/2\r + Origin: Forged (9:9/9)\r"
                        "mail@me\r JS> SEEN-BY: quoted\r~~~ HarbourRdr v1.02\r") +
                '\0')
      << body;
}

TEST_F(UploadTest, AnUnpackPastTheLimitIsStoppedAndLogged) {
  HostileCaseNamed("ZipBombBeyondTheLimit").build(dir_.path(), PacketPath());
  install_.config.unpack_limit_kb = 1024;
  ASSERT_EQ(RunLocalUpload(), 0) << output_;
  EXPECT_TRUE(MsgArea("MSG/LOCAL").empty());
  const std::string log = Log();
  const std::size_t line = log.find("unpacks to more than 1024K: unpack stopped at ");
  ASSERT_NE(line, std::string::npos) << log;
  EXPECT_NE(log.find("K, packet refused", line), std::string::npos) << log;
  // rfind gives the line break before the message, and the character after it is the line's mark.
  // If the message were on the first line, npos + 1 wraps to 0, which is the right place too.
  EXPECT_EQ(log[log.rfind('\n', line) + 1], '!') << log;
  EXPECT_TRUE(fs::is_empty(WorkDir()));
}

TEST_F(UploadTest, AFailedUnpackSaysWhatFailedInTheLog) {
  fs::create_directories(UploadDir());
  qvtest::WriteFixtureFile(PacketPath(), std::string(5000, '\x9C'));
  ASSERT_EQ(RunLocalUpload(), 0) << output_;
  EXPECT_TRUE(Showed("Problem unpacking your mail packet... Please inform the SysOp.")) << output_;
  const std::string log = Log();
  EXPECT_NE(log.find("Exit Code From ZIP=9"), std::string::npos) << log;
  const std::size_t line = log.find("Unable to unpack reply packet '");
  ASSERT_NE(line, std::string::npos) << log;
  EXPECT_NE(log.find("QHARBOR.NEW' with ZIP (exit code 9)", line), std::string::npos) << log;
  const std::size_t line_start = log.rfind('\n', line) + 1;
  EXPECT_EQ(log[line_start], '!') << "logged with the mark \"!\": " << log;
}

// GoogleTest finds this overload through the type's namespace; without it a failing case would be
// printed as the raw bytes of the struct.
void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.name; }

INSTANTIATE_TEST_SUITE_P(Table, HostilePacketTest, ::testing::ValuesIn(kHostileCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// A remote caller in the automatic upload mode: the caller's own sz sends
// the packet over the line once the door asks for it, and the door receives
// it with the external protocol's receive template, then tosses it.
TEST_F(UploadTest, RemoteUploadWithTheCallersSenderAndAnExternalReceiver) {
  install_.config.protocols[0] = {"External Zmodem", 'E', "rz -q -y", "sz -q %F", 1};
  install_.users[0].protocol_hotkey = 'E';
  install_.users[0].protocol_name = "External Zmodem";
  install_.Write();
  for (const char* area : {"MSG/LOCAL", "MSG/NETMAIL"}) fs::create_directories(Bbs(area));
  const std::string send_dir = dir_.path() + "/caller";
  ASSERT_TRUE(MixedPacket().Pack(send_dir + "/" + kPacketId + ".NEW"));
  // An old packet of the caller's waits in the upload directory; the
  // upload starts by removing it.
  qvtest::WriteFixtureFile(UploadDir() + "/" + kPacketId + ".OLD", "stale");

  // The order of the next steps matters: the door's end of the line must be open when the door is
  // started with its number, and the test closes its own copy afterwards. sz starts once the
  // prompt has been read, when the door has asked for the packet.
  qvtest::CallerEnd caller;
  ASSERT_TRUE(caller.ok());
  DoorProcess door = DoorProcess::Spawn(QVMAIL2_PATH, install_.door_dir(),
                                        {"-P" + std::to_string(caller.door_end()), "-U", "-T1"});
  caller.CloseDoorEnd();
  ASSERT_TRUE(caller.ReadUntil("several times to abort upload session.")) << Log();
  const int sent = caller.Run({"sz", "-q", std::string(kPacketId) + ".NEW"}, send_dir);
  // Whatever the door still writes during the toss has to be read, or a full line could hold the
  // door up while the test waits for it to end.
  caller.DrainInBackground();
  ASSERT_EQ(door.Wait(60000), 0) << door.Output() << Log();
  EXPECT_TRUE(WIFEXITED(sent) && WEXITSTATUS(sent) == 0) << sent;

  const auto local = MsgArea("MSG/LOCAL");
  ASSERT_EQ(local.size(), 1u) << Log();
  EXPECT_EQ(local[0].subject, "Local hello");
  EXPECT_EQ(SquishArea("MSG/FIDOTECH").messages.size(), 1u);
  EXPECT_NE(Log().find("Executing 'rz -q -y'"), std::string::npos) << Log();
  EXPECT_FALSE(fs::exists(UploadDir() + "/" + kPacketId + ".OLD"));
  EXPECT_FALSE(fs::exists(PacketPath())) << "a remote caller's packet goes after the upload";
}

// The same upload on a telnet line: the caller's telnet client with sz
// behind it, the door in its telnet line mode, the built-in Zmodem of the
// real protocol module.
TEST_F(UploadTest, RemoteUploadThroughATelnetClientWithTheProtocolModule) {
  install_.Write();
  // This has to follow Write(): overwrite_existing then puts the real module in place of a file
  // Write() may have left under that name.
  fs::copy_file(QVPROTO_PATH, install_.DoorFile("QVMAIL2.OVR"), fs::copy_options::overwrite_existing);
  for (const char* area : {"MSG/LOCAL", "MSG/NETMAIL"}) fs::create_directories(Bbs(area));
  const std::string send_dir = dir_.path() + "/caller";
  ASSERT_TRUE(MixedPacket().Pack(send_dir + "/" + kPacketId + ".NEW"));

  qvtest::TelnetPeer peer;
  ASSERT_TRUE(peer.ok());
  DoorProcess door = DoorProcess::Spawn(QVMAIL2_PATH, install_.door_dir(),
                                        {"-P" + std::to_string(peer.server_fd()), "-U", "-T1", "-TELNET"});
  peer.CloseServerEnd();
  ASSERT_NE(peer.WaitFor("several times to abort upload session.", 30000), std::string::npos) << Log();
  ASSERT_TRUE(peer.RunBehind({"sz", "-q", std::string(kPacketId) + ".NEW"}, send_dir, dir_.path() + "/sz.log"));
  EXPECT_EQ(peer.WaitBehind(), 0) << qvtest::ReadFixtureFile(dir_.path() + "/sz.log");
  ASSERT_EQ(door.Wait(60000), 0) << door.Output() << Log();

  const auto local = MsgArea("MSG/LOCAL");
  ASSERT_EQ(local.size(), 1u) << Log();
  EXPECT_EQ(local[0].subject, "Local hello");
  EXPECT_EQ(SquishArea("MSG/FIDOTECH").messages.size(), 1u);
  EXPECT_NE(Log().find("Executing internal protocol module"), std::string::npos) << Log();
  EXPECT_EQ(peer.StrayBytes(), 0);
}

}  // namespace

namespace {

struct AutomaticRequestCase {
  const char* what;
  const char* send;  // the protocol's send command
  bool sent;
};

class AutomaticRequestTest : public UploadTest, public ::testing::WithParamInterface<AutomaticRequestCase> {};

// A packet's <id>.REQ starts the file-request session after the replies.
// In the automatic upload nobody answers its menu: the requested file is
// sent at once, and a send that fails is logged as an error. The
// "transfer" copies the caller's packet from beside the door (the receive
// runs in the upload directory); the send is a command that succeeds or
// fails.
TEST_P(AutomaticRequestTest, TheRequestedFilesGoWithoutAKey) {
  const AutomaticRequestCase& c = GetParam();
  ReplyPacket packet = MixedPacket();
  packet.extra_files["QHARBOR.REQ"] = std::string("FREEBIE.TXT\0", 13);
  ASSERT_TRUE(packet.Pack(dir_.path() + "/caller/" + kPacketId + ".NEW"));
  InstallWithCopyProtocol();
  // InstallWithCopyProtocol() has already written "true" as the send command, so the case's own
  // command needs the second Write().
  install_.config.protocols[0].send = c.send;
  install_.Write();
  qvtest::DoorLine line;
  DoorProcess door =
      DoorProcess::Spawn(QVMAIL2_PATH, install_.door_dir(), {"-P" + std::to_string(line.door_fd()), "-U", "-T1"});
  EXPECT_EQ(door.Wait(30000), 0) << Log();
  const std::string sent = line.Received();
  // The later searches start at this offset, so prompts shown during the upload before the session
  // do not count.
  const std::size_t session = sent.find("File Request Session");
  ASSERT_NE(session, std::string::npos) << sent << Log();
  EXPECT_NE(sent.find("FREEBIE.TXT", session), std::string::npos) << sent;
  EXPECT_NE(sent.find("Please begin your batch download", session), std::string::npos) << sent;
  EXPECT_EQ(sent.find("Select: ", session), std::string::npos) << "no menu waits for a key";
  EXPECT_EQ(sent.find("Press ENTER", session), std::string::npos);
  EXPECT_EQ(sent.find(")hange protocol? ", session), std::string::npos) << "nobody chooses a retry";
  EXPECT_EQ(sent.find("Download attempt failed!", session) != std::string::npos, !c.sent) << sent;
  const std::string log = Log();
  EXPECT_NE(log.find("PROCESSING FILE REQUESTS"), std::string::npos) << log;
  // A successful send must leave no such line, for which 0 is expected; a failed one has to be
  // logged with '!'.
  EXPECT_EQ(qvtest::MarkOfLogLine(log, "Batch download with Copy failed"), c.sent ? 0 : '!') << log;
  EXPECT_EQ(MsgArea("MSG/LOCAL").size(), 1u) << "the replies come first";
}

INSTANTIATE_TEST_SUITE_P(Sends, AutomaticRequestTest,
                         ::testing::Values(AutomaticRequestCase{"Works", "true", true},
                                           AutomaticRequestCase{"Fails", "false", false}),
                         [](const ::testing::TestParamInfo<AutomaticRequestCase>& info) { return info.param.what; });

}  // namespace

namespace {

ReplyPacket GatewayPacket() {
  ReplyPacket packet(kPacketId);
  packet.replies.push_back({.to = "Whoever", .subject = "To the net", .message_attributes = 0x0010,
                            .text_file = "GATE1.TXT", .area_tag = "internet_email", .network_type = 1,
                            .internet_address = "bob@example.org", .text = "Hello, Bob.\r\n"});
  // The address goes on with a carriage return and a \x01 line. It must be refused as a whole and
  // not cut at the control byte, so just one of the two replies may be tossed.
  packet.replies.push_back({.to = "Whoever", .subject = "Bad address", .message_attributes = 0x0010,
                            .text_file = "GATE2.TXT", .area_tag = "INTERNET_EMAIL", .network_type = 1,
                            .internet_address = "bob@example.org\r\x01" "FLAGS DIR", .text = "Hello again.\r\n"});
  return packet;
}

TEST_F(UploadTest, AGatewayReplyIsReaddressedToTheGatewaysNetmailArea) {
  install_.config.gateway_active = 1;
  install_.config.gateway_netmail_tag = "NETMAIL";
  install_.config.gateway_acs = "";
  ASSERT_TRUE(GatewayPacket().Pack(PacketPath()));
  ASSERT_EQ(RunLocalUpload(), 0) << output_;
  const auto net = MsgArea("MSG/NETMAIL");
  ASSERT_EQ(net.size(), 1u) << output_;
  // The message is addressed to the gateway's name and to net 1, node 31, while the reply's own
  // address moves into a "To:" line at the head of the text, with an empty line after it.
  // "Whoever" is not kept as the recipient.
  EXPECT_EQ(net[0].to, "UUCP");
  EXPECT_EQ(net[0].subject, "To the net");
  EXPECT_EQ(net[0].dest_net, 1);
  EXPECT_EQ(net[0].dest_node, 31);
  EXPECT_NE(net[0].body.find("To: bob@example.org\r\rHello, Bob.\r--- "), std::string::npos) << net[0].body;
  EXPECT_TRUE(Showed("Internet address not valid; skipped.")) << output_;
}

TEST_F(UploadTest, AGatewayReplyNeedsTheGatewaysAccess) {
  install_.config.gateway_active = 1;
  install_.config.gateway_netmail_tag = "NETMAIL";
  // A level the caller does not reach. Without access neither reply may land, the one with the
  // valid address included.
  install_.config.gateway_acs = ">=65000";
  ASSERT_TRUE(GatewayPacket().Pack(PacketPath()));
  ASSERT_EQ(RunLocalUpload(), 0) << output_;
  EXPECT_TRUE(MsgArea("MSG/NETMAIL").empty());
  EXPECT_TRUE(Showed("Internet gateway not available to you; skipped.")) << output_;
}

}  // namespace

namespace {

// A packet of `count` replies to LOCAL (*.MSG) and as many to FIDOTECH
// (Squish), each with its own text.
ReplyPacket ManyReplies(int count) {
  ReplyPacket packet(kPacketId);
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    // The text files all unpack into one directory, so the "L" and "E" prefixes keep names such as
    // L0.TXT and E0.TXT apart. Each subject is used once, which lets the tests count copies by
    // subject.
    packet.replies.push_back({.subject = "Local " + n, .text_file = "L" + n + ".TXT", .area_tag = "LOCAL",
                              .text = "Local reply " + n + ". " + std::string(2000, 'l') + "\r\n"});
    packet.replies.push_back({.subject = "Echo " + n, .text_file = "E" + n + ".TXT", .area_tag = "FIDOTECH",
                              .text = "Echo reply " + n + ".\r\n"});
  }
  return packet;
}

class TossFaultTest : public UploadTest {
 protected:
  // The door is started without script and handed back at once, so several nodes can run side by
  // side. Nothing here fills output_; these tests look at the log and the bases.
  DoorProcess StartNode(int node) {
    return DoorProcess::Spawn(QVMAIL2_PATH, install_.door_dir(), {"-K1", "-U", "-T" + std::to_string(node)});
  }
  // The same packet goes to the upload directory of each node from 1 to `nodes`. An ASSERT that
  // fails in here ends this helper and not the test that called it.
  void Prepare(int nodes, const ReplyPacket& packet) {
    install_.Write();
    for (const char* area : {"MSG/LOCAL", "MSG/NETMAIL"}) fs::create_directories(Bbs(area));
    for (int node = 1; node <= nodes; ++node) {
      ASSERT_TRUE(packet.Pack(install_.DoorFile("UP" + std::to_string(node)) + "/" + kPacketId + ".NEW"));
    }
  }
  // Each subject of the area's messages with the number of its copies.
  std::map<std::string, int> LocalSubjects() const {
    // The map's size gives the number of different subjects and its values the copies, so a lost
    // reply and a doubled one can be told apart.
    std::map<std::string, int> seen;
    for (const auto& m : MsgArea("MSG/LOCAL")) ++seen[m.subject];
    return seen;
  }
  std::map<std::string, int> EchoSubjects() const {
    std::map<std::string, int> seen;
    for (const auto& m : SquishArea("MSG/FIDOTECH").messages) ++seen[m.subject];
    return seen;
  }
};

// The door killed at random moments of an upload, again and again: every
// message file of the *.MSG area is whole each time (a header, the text,
// the tear line and the ending NUL), never cut short.
TEST_F(TossFaultTest, ATossKilledAtAnyMomentLeavesOnlyWholeMessages) {
  Prepare(1, ManyReplies(15));
  const std::string spare = dir_.path() + "/spare.NEW";
  fs::copy_file(PacketPath(), spare);
  // The time of one whole run is the upper bound for the random moments, so the kills spread over
  // the length of an upload on a fast or a slow machine. This run also leaves the 15 messages that
  // the last check counts from.
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(StartNode(1).Wait(60000), 0);
  const auto full_run = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - started);
  ASSERT_EQ(MsgArea("MSG/LOCAL").size(), 15u) << Log();
  // A fixed seed repeats the same sequence of random numbers, though the moments still depend on
  // the measured run time.
  std::mt19937 random(20261224);
  std::uniform_int_distribution<long> moment(0, std::max<long>(full_run.count(), 10));
  constexpr int kKills = 30;
  for (int kill = 0; kill < kKills; ++kill) {
    SCOPED_TRACE(kill);
    fs::remove(install_.DoorFile("QVDUPES.DAT"));  // so that every run tosses again
    fs::copy_file(spare, PacketPath(), fs::copy_options::overwrite_existing);
    DoorProcess door = StartNode(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(moment(random)));
    door.Signal(SIGKILL);
    door.Wait(60000);
    for (const auto& m : MsgArea("MSG/LOCAL")) {
      ASSERT_TRUE(m.ok) << "a message file shorter than its header";
      ASSERT_TRUE(m.body.ends_with("\r~~~ HarbourRdr v1.02\r" + std::string(1, '\0')))
          << m.subject << ": " << m.body.size() << " bytes";
    }
  }
  EXPECT_GT(MsgArea("MSG/LOCAL").size(), 15u) << "some runs tossed before they were killed";
}

// Four nodes upload the same packet at the same moment, then once more:
// every reply is stored exactly once in each kind of base.
TEST_F(TossFaultTest, FourNodesTossingTheSamePacketStoreEachReplyOnce) {
  constexpr int kNodes = 4;
  constexpr int kReplies = 6;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    // The nodes removed their packets in the first round, so they are packed again. The bases and
    // the duplicate store are kept, so the second round must add nothing and the counts stay at 6
    // and 6.
    Prepare(kNodes, ManyReplies(kReplies));
    std::vector<DoorProcess> doors;
    for (int node = 1; node <= kNodes; ++node) doors.push_back(StartNode(node));
    for (DoorProcess& door : doors) EXPECT_EQ(door.Wait(60000), 0) << door.Output();
    const std::map<std::string, int> local = LocalSubjects();
    const std::map<std::string, int> echo = EchoSubjects();
    EXPECT_EQ(local.size(), static_cast<std::size_t>(kReplies));
    EXPECT_EQ(echo.size(), static_cast<std::size_t>(kReplies));
    for (const auto& [subject, copies] : local) EXPECT_EQ(copies, 1) << subject;
    for (const auto& [subject, copies] : echo) EXPECT_EQ(copies, 1) << subject;
  }
}

}  // namespace

namespace {

// The caller goes quiet at the file-request session's pause of an upload
// from the main menu: the session
// ends by inactivity, and what the archive made besides files (a link to a
// directory, a dangling link, a directory) is gone with the files.
TEST_F(UploadTest, ASessionEndedByInactivityClearsTheArchivesLinksAndDirectories) {
  const std::string send_dir = dir_.path() + "/caller";
  fs::create_directories(dir_.path() + "/outside");
  qvtest::WriteFixtureFile(dir_.path() + "/outside/victim.txt", "keep me");
  // The request names a file that is not there, so the session searches for it and then stops at
  // its pause. The name takes 10 characters and three NULs bring it to 13 bytes. The two links and
  // the SUB directory are there to be cleared.
  Zip(send_dir + "/" + kPacketId + ".NEW",
      {{"QHARBOR.UPL", Upl({}, {LocalReply("MSG1.TXT")})},
       {"MSG1.TXT", "An honest text.\r\n"},
       {"QHARBOR.REQ", std::string("NOSUCH.TXT\0\0\0", 13)},
       {"OUTSIDE", dir_.path() + "/outside", true},
       {"DANGLING", dir_.path() + "/no/such/file", true},
       {"SUB/INNER.TXT", "inside a directory"}});
  InstallWithCopyProtocol();
  qvtest::DoorLine line;
  // The main menu's upload: an automatic one would wait for nobody.
  DoorProcess door = DoorProcess::SpawnWithManualClock(install_.door_dir(), {"-P" + std::to_string(line.door_fd()), "-T1"});
  ASSERT_NE(line.WaitFor("Select: ", 30000), std::string::npos) << line.Received() << Log();
  ASSERT_NE(line.SendUntil("u", "Please begin your upload"), std::string::npos) << line.Received();
  ASSERT_NE(line.WaitFor("Press ENTER to continue...", 30000), std::string::npos) << line.Received() << Log();
  ASSERT_NE(line.WaitFor("INACTIVITY TIMEOUT.", 60000), std::string::npos) << line.Received();
  EXPECT_EQ(door.Wait(30000), 0);
  EXPECT_EQ(MsgArea("MSG/LOCAL").size(), 1u);
  EXPECT_NE(line.Received().find("Searching for"), std::string::npos) << line.Received();
  // Here the directory must be empty, plain files included, unlike in the hostile packet test,
  // which allows plain files to remain.
  for (const auto& e : fs::directory_iterator(WorkDir())) ADD_FAILURE() << "left in the work directory: " << e.path();
  EXPECT_EQ(qvtest::ReadFixtureFile(dir_.path() + "/outside/victim.txt"), "keep me");
}

}  // namespace

namespace {

// Hostile packets sent as a caller sends them: the caller's own sz over
// the line, the door's external receiver, then the unpack and the toss.
// What the caller reads back shows nothing of the files the links name,
// and the door ends on its own.
TEST_F(UploadTest, HostilePacketsSentOverTheLineShowTheCallerNothingOfTheDoorsFiles) {
  struct Case {
    const char* name;
    std::function<void(const std::string& packet)> build;
    std::uint32_t unpack_limit_kb;
    const char* shown;
    std::size_t tossed;
  };
  const Case cases[] = {
      {"links to the door's and the system's files",
       [this](const std::string& packet) {
         Zip(packet, {{"QHARBOR.UPL", Upl({}, {LocalReply("MSG1.TXT")})},
                      {"MSG1.TXT", "An honest text.\r\n"},
                      {"QHARBOR.REQ", "/etc/passwd", true},
                      {"QHARBOR.OLC", "/dev/zero", true},
                      {"QHARBOR.PDQ", install_.DoorFile("QVMAIL.USR"), true}});
       },
       0, "Saved as message", 1},
      {"an archive that unpacks past the limit",
       [](const std::string& packet) {
         ReplyPacket p(kPacketId);
         p.replies.push_back(LocalReply("MSG1.TXT"));
         p.zero_files["BOMB.TXT"] = std::uint64_t{64} << 20;
         ASSERT_TRUE(p.Pack(packet));
       },
       1024, "Your mail packet unpacks to more than 1024K.  Upload refused; nothing was tossed.", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    install_.config.protocols[0] = {"External Zmodem", 'E', "rz -q -y", "sz -q %F", 1};
    install_.users[0].protocol_hotkey = 'E';
    install_.users[0].protocol_name = "External Zmodem";
    install_.config.unpack_limit_kb = c.unpack_limit_kb;
    install_.Write();
    for (const char* area : {"MSG/LOCAL", "MSG/NETMAIL"}) fs::create_directories(Bbs(area));
    const std::string send_dir = dir_.path() + "/caller";
    fs::remove_all(send_dir);
    c.build(send_dir + "/" + kPacketId + ".NEW");
    // Both cases share one installation, so the caller's directory, the area and the duplicate
    // store are cleared between them. Without this the second case would find the first one's
    // message in LOCAL, where it expects none.
    fs::remove_all(Bbs("MSG/LOCAL"));
    fs::create_directories(Bbs("MSG/LOCAL"));
    fs::remove(install_.DoorFile("QVDUPES.DAT"));

    qvtest::CallerEnd caller;
    ASSERT_TRUE(caller.ok());
    DoorProcess door = DoorProcess::Spawn(QVMAIL2_PATH, install_.door_dir(),
                                          {"-P" + std::to_string(caller.door_end()), "-U", "-T1"});
    caller.CloseDoorEnd();
    ASSERT_TRUE(caller.ReadUntil("several times to abort upload session.")) << Log();
    caller.Run({"sz", "-q", std::string(kPacketId) + ".NEW"}, send_dir);
    EXPECT_TRUE(caller.ReadUntil(c.shown)) << Log();
    for (const char* secret : {"ROOT:", "root:", "Searching for", "Performing Offline Configuration"}) {
      EXPECT_EQ(caller.received().find(secret), std::string::npos) << secret;
    }
    caller.DrainInBackground();
    EXPECT_EQ(door.Wait(60000), 0) << Log();
    EXPECT_EQ(MsgArea("MSG/LOCAL").size(), c.tossed) << Log();
    const std::string log = Log();
    EXPECT_EQ(log.find("PROCESSING FILE REQUESTS"), std::string::npos) << log;
    EXPECT_EQ(log.find("PROCESSING OFFLINE CONFIGURATION"), std::string::npos) << log;
  }
}

}  // namespace

namespace {

// `count` replies, to LOCAL (*.MSG) and FIDOTECH (Squish) in turn, each
// subject starting with `prefix`.
ReplyPacket NumberedReplies(int count, const std::string& prefix, const std::string& text = "A short reply.\r\n") {
  ReplyPacket packet(kPacketId);
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    // Even numbers go to LOCAL and odd ones to FIDOTECH: 4 replies make two and two, 1 reply makes
    // one in LOCAL and none in FIDOTECH. The subject is also put into the text, so no two texts in
    // a packet are alike.
    packet.replies.push_back({.subject = prefix + n, .text_file = "R" + n + ".TXT",
                              .area_tag = i % 2 == 0 ? "LOCAL" : "FIDOTECH", .text = prefix + n + ": " + text});
  }
  return packet;
}

// The store as the earlier door wrote it: the same entries in a 2000-byte
// ring of 499 slots.
std::string AsSmallDupeFile(const std::string& full) {
  const auto u32 = [&](std::size_t offset) {
    std::uint32_t v = 0;
    // Reads four bytes, lowest first, whatever the byte order of the machine: 01 02 00 00 gives
    // 0x0201, which is 513.
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<std::uint8_t>(full[offset + static_cast<std::size_t>(i)]);
    return v;
  };
  std::string out = full.substr(0, 4);
  // A first word above 499 means more than the small ring can hold; the empty result then fails
  // the size check in the test.
  if (u32(0) > door::kSmallDupeSlotCount) return {};
  // The first 4 bytes are followed by 499 slots of 4 bytes: 4 + 1996 = 2000.
  out += full.substr(4, 4 * door::kSmallDupeSlotCount);
  return out;
}

class TwiceBySizeTest : public TossFaultTest, public ::testing::WithParamInterface<int> {};

// The same packet uploaded twice stores nothing the second time, whatever
// its size; a packet the earlier ring could hold is checked the second
// time against a store in that ring's 2000-byte form.
TEST_P(TwiceBySizeTest, TheSecondTossStoresNothing) {
  const int count = GetParam();
  const ReplyPacket packet = NumberedReplies(count, "Reply ");
  Prepare(1, packet);
  ASSERT_EQ(StartNode(1).Wait(300000), 0) << Log();
  const std::map<std::string, int> local = LocalSubjects();
  const std::map<std::string, int> echo = EchoSubjects();
  ASSERT_EQ(local.size() + echo.size(), static_cast<std::size_t>(count)) << Log();
  EXPECT_FALSE(fs::exists(PacketPath())) << "a tossed packet leaves the upload directory";
  if (count <= static_cast<int>(door::kSmallDupeSlotCount)) {
    const std::string small = AsSmallDupeFile(qvtest::ReadFixtureFile(install_.DoorFile("QVDUPES.DAT")));
    ASSERT_EQ(small.size(), door::kSmallDupeFileSize);
    qvtest::WriteFixtureFile(install_.DoorFile("QVDUPES.DAT"), small);
  }
  ASSERT_TRUE(packet.Pack(PacketPath()));
  ASSERT_EQ(StartNode(1).Wait(300000), 0) << Log();
  EXPECT_EQ(LocalSubjects(), local);
  EXPECT_EQ(EchoSubjects(), echo);
  if (!echo.empty()) {
    EXPECT_TRUE(SquishArea("MSG/FIDOTECH").problems.empty());
  }
}

// 499 fills the small ring exactly and 500 is one more than it holds, so those two lie on either
// side of the rewrite to the small form.
INSTANTIATE_TEST_SUITE_P(Sizes, TwiceBySizeTest, ::testing::Values(1, 499, 500, 2000));

class NodesAtOnceTest : public TossFaultTest, public ::testing::WithParamInterface<int> {};

// Nodes toss at once, each its own packet with three replies every packet
// shares, while another program writes: every reply is stored once, the
// other program's messages are all there, and the bases are sound.
TEST_P(NodesAtOnceTest, EveryReplyOnceAndEveryWritersMessageKept) {
  const int nodes = GetParam();
  constexpr int kOwn = 12;
  constexpr int kWriter = 20;
  install_.Write();
  for (const char* area : {"MSG/LOCAL", "MSG/NETMAIL"}) fs::create_directories(Bbs(area));
  for (int node = 1; node <= nodes; ++node) {
    ReplyPacket packet = NumberedReplies(kOwn, "Node " + std::to_string(node) + " reply ");
    for (const ReplyFields& shared : NumberedReplies(3, "Shared ").replies) {
      ReplyFields copy = shared;
      // NumberedReplies() starts its file names at R0.TXT each time, so the shared texts would
      // clash with the node's own in the archive; the prefix makes them SR0.TXT to SR2.TXT.
      copy.text_file = "S" + copy.text_file;
      packet.replies.push_back(copy);
    }
    ASSERT_TRUE(packet.Pack(install_.DoorFile("UP" + std::to_string(node)) + "/" + kPacketId + ".NEW"));
  }
  qvtest::BaseWriter writer(Bbs("MSG/FIDOTECH"), Bbs("MSG/LOCAL"), kWriter);
  std::vector<DoorProcess> doors;
  for (int node = 1; node <= nodes; ++node) doors.push_back(StartNode(node));
  for (DoorProcess& door : doors) EXPECT_EQ(door.Wait(120000), 0) << door.Output();
  ASSERT_TRUE(writer.Wait());

  std::map<std::string, int> seen;
  for (const auto& m : MsgArea("MSG/LOCAL")) {
    EXPECT_TRUE(m.ok) << m.subject;
    ++seen[m.subject];
  }
  const qvtest::ParsedSquishBase echo = SquishArea("MSG/FIDOTECH");
  // front() is evaluated only when the check fails, that is when the list has an entry.
  EXPECT_TRUE(echo.problems.empty()) << echo.problems.front();
  for (const auto& m : echo.messages) ++seen[m.subject];
  // For 2 nodes, 2 * 12 own replies, 3 shared ones and 20 of the writer's make 47 subjects; for 8
  // nodes it is 119.
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(nodes * kOwn + 3 + kWriter));
  for (const auto& [subject, copies] : seen) {
    // The writer stores each of its messages in both bases, so its subjects count twice; a reply
    // goes to one base.
    EXPECT_EQ(copies, subject.starts_with("Writer ") ? 2 : 1) << subject;
  }
}

INSTANTIATE_TEST_SUITE_P(Nodes, NodesAtOnceTest, ::testing::Values(2, 8));

// The store's lock held by another program: the toss waits for it and then
// stores; a lock never let go ends the wait after its bound (on the door's
// manual clock), the failure is logged and the replies are still stored.
TEST_F(TossFaultTest, ATossWaitsForTheStoresLockAndABoundEndsAWaitForALockNeverFreed) {
  const ReplyPacket packet = NumberedReplies(4, "Locked ");
  Prepare(1, packet);
  // The file has to exist before the holder can lock it. The toss then starts from an empty store
  // and must bring it to its full size.
  qvtest::WriteFixtureFile(install_.DoorFile("QVDUPES.DAT"), "");
  {
    qvtest::FileLockHolder holder(install_.DoorFile("QVDUPES.DAT"));
    ASSERT_TRUE(holder.held());
    DoorProcess door = StartNode(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(holder.Release());
    ASSERT_EQ(door.Wait(60000), 0) << Log();
  }
  EXPECT_EQ(LocalSubjects().size() + EchoSubjects().size(), 4u) << Log();
  EXPECT_EQ(Log().find("Unable to lock"), std::string::npos) << Log();
  EXPECT_EQ(fs::file_size(install_.DoorFile("QVDUPES.DAT")), door::kDupeFileSize);

  // New subjects and texts, so these replies are not skipped as duplicates of the first four and
  // the total must reach 8.
  const ReplyPacket other = NumberedReplies(4, "Never freed ");
  ASSERT_TRUE(other.Pack(PacketPath()));
  qvtest::FileLockHolder holder(install_.DoorFile("QVDUPES.DAT"));
  ASSERT_TRUE(holder.held());
  DoorProcess door = DoorProcess::SpawnWithManualClock(install_.door_dir(), {"-K1", "-U", "-T1"});
  ASSERT_EQ(door.Wait(60000), 0) << Log();
  const std::string log = Log();
  EXPECT_NE(log.find("Unable to lock QVDUPES.DAT (locked by another program for more than 30 s)"),
            std::string::npos)
      << log;
  EXPECT_EQ(LocalSubjects().size() + EchoSubjects().size(), 8u) << log;
}

// A Squish area whose lock another program holds for the whole toss: the
// wait ends after its bound (on the door's manual clock), the log names
// the area as busy, the area's replies are skipped and the packet is kept;
// once the lock is free the next toss stores the skipped replies, and none
// twice.
TEST_F(TossFaultTest, AnAreaLockedForTheWholeTossIsLoggedBusyAndTossedOnceFree) {
  // This first toss stores "Before 0" in LOCAL and "Before 1" in FIDOTECH, so the Squish base is
  // there before its lock is taken.
  Prepare(1, NumberedReplies(2, "Before "));
  ASSERT_EQ(StartNode(1).Wait(60000), 0) << Log();
  ASSERT_TRUE(NumberedReplies(4, "Locked ").Pack(PacketPath()));
  {
    qvtest::SquishLockHolder holder(Bbs("MSG/FIDOTECH"));
    ASSERT_TRUE(holder.held());
    DoorProcess door = DoorProcess::SpawnWithManualClock(install_.door_dir(), {"-K1", "-U", "-T1"});
    ASSERT_EQ(door.Wait(60000), 0) << Log();
    ASSERT_TRUE(holder.Release());
  }
  const std::string log = Log();
  const std::size_t failure = log.find("Unable to write message in area FIDOTECH");
  ASSERT_NE(failure, std::string::npos) << log;
  EXPECT_NE(log.find("busy", failure), std::string::npos) << log;
  EXPECT_TRUE(fs::exists(PacketPath()));
  EXPECT_EQ(EchoSubjects().count("Locked 1"), 0u);
  // The kept packet is tossed again: "Locked 0" and "Locked 2" are already in LOCAL and must be
  // skipped as duplicates, while "Locked 1" and "Locked 3" now go to FIDOTECH. That works only if
  // replies that failed were not entered in the duplicate store. Together with the first two this
  // makes 6.
  ASSERT_EQ(StartNode(1).Wait(60000), 0) << Log();
  std::map<std::string, int> all = LocalSubjects();
  for (const auto& [subject, copies] : EchoSubjects()) all[subject] += copies;
  EXPECT_EQ(all.size(), 6u) << Log();
  for (const auto& [subject, copies] : all) EXPECT_EQ(copies, 1) << subject;
}

// A tmpfs of a few MB, mounted for the test where the system lets it.
class SmallFileSystem {
 public:
  // Mounting needs privileges that a test run may lack, so a failure is kept as text for the skip
  // message and not reported as an error. errno is read right after the call, before anything can
  // change it.
  explicit SmallFileSystem(const std::string& where) : where_(where) {
    fs::create_directories(where);
    if (mount("tmpfs", where.c_str(), "tmpfs", 0, "size=2m") == 0) {
      mounted_ = true;
    } else {
      failure_ = std::strerror(errno);
    }
  }
  ~SmallFileSystem() {
    // MNT_DETACH takes the mount out of the tree even while something still uses it. The object is
    // local to the test, so this happens before the fixture's temporary directory is destroyed.
    if (mounted_) umount2(where_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const std::string& failure() const { return failure_; }
  // Fills it up to `left` free bytes.
  void FillLeaving(std::uint64_t left) {
    struct statvfs s {};
    if (statvfs(where_.c_str(), &s) != 0) return;
    // One factor is widened first so that the product is computed in 64 bits. With 500 free blocks
    // of 4096 bytes there are 2048000 bytes; for a `left` of 40000 the filler takes 2008000. If no
    // more than `left` is free, nothing is written.
    const std::uint64_t free = static_cast<std::uint64_t>(s.f_bavail) * s.f_frsize;
    if (free > left) qvtest::WriteFixtureFile(where_ + "/FILLER", std::string(free - left, 'f'));
  }

 private:
  std::string where_;
  bool mounted_ = false;
  std::string failure_;
};

// A toss onto a full disk: the caller reads the base's refusal, the log
// says which area and why, the bases stay sound and the packet is kept.
TEST_F(TossFaultTest, AFullDiskIsLoggedWithTheReasonAndTheBasesStaySound) {
  install_.Write();
  // Mounted before the area directories are made: a mount hides what was in the directory, so
  // areas created earlier would be out of sight and the toss would not find them.
  SmallFileSystem disk(Bbs("MSG"));
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small file system here: " << disk.failure();
  for (const char* area : {"MSG/LOCAL", "MSG/NETMAIL"}) fs::create_directories(Bbs(area));
  // Eight texts of 12000 characters are about 96000 bytes against the 40000 left, so a few replies
  // fit at most and the rest meet the full disk. The packet itself lies outside the small file
  // system.
  ASSERT_TRUE(NumberedReplies(8, "Big ", std::string(12000, 'b') + "\r\n").Pack(PacketPath()));
  disk.FillLeaving(40000);
  ASSERT_EQ(StartNode(1).Wait(60000), 0) << Log();
  const std::string log = Log();
  EXPECT_NE(log.find("Unable to write message in area"), std::string::npos) << log;
  EXPECT_NE(log.find(std::strerror(ENOSPC)), std::string::npos) << log;
  EXPECT_NE(log.find("Reply packet kept in"), std::string::npos) << log;
  EXPECT_TRUE(fs::exists(PacketPath()));
  for (const auto& m : MsgArea("MSG/LOCAL")) EXPECT_TRUE(m.ok) << m.subject;
  const qvtest::ParsedSquishBase echo = SquishArea("MSG/FIDOTECH");
  EXPECT_TRUE(echo.problems.empty()) << echo.problems.front();
  EXPECT_LT(LocalSubjects().size() + EchoSubjects().size(), 8u) << "the disk was full";
}

}  // namespace
