// The reply files read from bytes a caller's reader wrote, and the text
// files and the gateway's rewriting on real files.
#include "door/reply/reply_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/support/common/temp_dir.h"
#include "tests/support/reply/reply_packet.h"

namespace door {
namespace {

namespace fs = std::filesystem;

class ReplyFilesTest : public ::testing::Test {
 protected:
  ReplyFilesTest() : chdir_(dir_.path()) {}

  // Replaces any earlier file of that name. Tests that reuse T.UPL get the new bytes through the
  // newly opened file.
  dosfs::File OpenBytes(const std::string& name, const std::string& bytes) {
    dir_.WriteFile(name, bytes);
    return dosfs::File::Open(name, dosfs::kRead);
  }

  // The records of an <id>.UPL made of `header` and `replies`.
  std::vector<UplRecord> ReadUpl(const qvtest::UplHeaderFields& header, const std::vector<qvtest::ReplyFields>& replies,
                                 bool* header_ok = nullptr) {
    // Records are built with the length the header announces, so header and records agree; tests
    // that need a mismatch put the bytes together themselves.
    std::string bytes = qvtest::BuildUplHeader(header);
    for (const auto& r : replies) bytes += qvtest::BuildUplRecord(r, header.record_length);
    dosfs::File file = OpenBytes("T.UPL", bytes);
    UplHeader read;
    const bool ok = ReadUploadHeader(file, ReplyFormat::kUpl, read);
    if (header_ok != nullptr) *header_ok = ok;
    // A refused header leaves this list empty because the loop never starts. The single record is
    // reused for each read and copied into the list.
    std::vector<UplRecord> out;
    UplRecord record;
    while (ok && ReadUploadRecord(file, read, ReplyFormat::kUpl, record)) out.push_back(record);
    return out;
  }

  qvtest::TempDir dir_;
  qvtest::ScopedChdir chdir_;
};

// Checks the plain version text after reading, then both tear lines made from the header: echomail
// gets the "---" form, local mail the "~~~" form.
TEST_F(ReplyFilesTest, UplHeaderFieldsAndTheVersionShiftUndone) {
  const qvtest::UplHeaderFields fields{.version = "2.10", .reader_name = "Harbour Reader", .tear_name = "HRdr"};
  dosfs::File file = OpenBytes("T.UPL", qvtest::BuildUplHeader(fields));
  UplHeader header;
  ASSERT_TRUE(ReadUploadHeader(file, ReplyFormat::kUpl, header));
  EXPECT_EQ(header.version, "2.10");
  EXPECT_EQ(header.reader_name, "Harbour Reader");
  EXPECT_EQ(header.record_length, 320);
  EXPECT_EQ(header.tear_name, "HRdr");
  const TearLines lines = BuildTearLines(header);
  EXPECT_EQ(lines.echomail, "\r\n--- HRdr v2.10\r\n");
  EXPECT_EQ(lines.local, "\r\n~~~ HRdr v2.10\r\n");
}

TEST_F(ReplyFilesTest, AnEmptyTearNameBecomesTheDoorsName) {
  dosfs::File file = OpenBytes("T.UPL", qvtest::BuildUplHeader({.version = "1.0", .tear_name = ""}));
  UplHeader header;
  ASSERT_TRUE(ReadUploadHeader(file, ReplyFormat::kUpl, header));
  EXPECT_EQ(BuildTearLines(header).echomail, "\r\n--- Quorvane v1.0\r\n");
}

// Two steps are tested: a text is first cut at a control byte such as CR, then refused whole if
// what remains is not printable. A refused name becomes the default name, a refused version
// becomes empty. Bytes are judged with bit 7 cleared as well: 0x8D would become 0x0D and is
// refused, while 0xE9 would become 0x69, a letter, and stays.
TEST_F(ReplyFilesTest, TearTextsStopAtAControlByteAndMustStayPrintable) {
  struct Case {
    std::string tear_name, version, expected_name, expected_version;
  };
  const Case cases[] = {
      {"Rdr\r\n\x01MSGID: 1:2/3 1", "1.0", "Rdr", "1.0"},
      {"Rdr", "1.0\r\x01PID: X", "Rdr", "1.0"},
      {"R\x7F", "1.0", kDefaultTearName, "1.0"},
      // 0x81 would be a ^A once an area clears bit 7.
      {"R\x81", "1.0", kDefaultTearName, "1.0"},
      {"R\x82", "\x8D", "Quorvane", ""},
      {"Caf\xE9", "1.0", "Caf\xE9", "1.0"},
  };
  for (const Case& c : cases) {
    dosfs::File file = OpenBytes("T.UPL", qvtest::BuildUplHeader({.version = c.version, .tear_name = c.tear_name}));
    UplHeader header;
    ASSERT_TRUE(ReadUploadHeader(file, ReplyFormat::kUpl, header));
    EXPECT_EQ(header.tear_name, c.expected_name) << c.tear_name;
    EXPECT_EQ(header.version, c.expected_version) << c.version;
  }
}

// The header's record length decides where the next record starts, both above and below the 320
// bytes that the fields take up.
TEST_F(ReplyFilesTest, RecordLengthsOtherThan320) {
  const qvtest::ReplyFields first{.subject = "First", .text_file = "MSG1.TXT", .internet_address = "REPLY: 1:2/3 abc"};
  const qvtest::ReplyFields second{.subject = "Second", .text_file = "MSG2.TXT"};
  auto records = ReadUpl({.record_length = 400}, {first, second});
  ASSERT_EQ(records.size(), 2u) << "80 bytes skipped after each record";
  EXPECT_EQ(records[0].subject, "First");
  EXPECT_EQ(records[0].internet_address, "REPLY: 1:2/3 abc");
  EXPECT_EQ(records[1].subject, "Second");
  EXPECT_EQ(records[1].text_file, "MSG2.TXT");

  // With 200 bytes per record the second one starts 200 bytes after the first. Reading a fixed 320
  // would take the second record's bytes for the tail of the first, internet address included.
  records = ReadUpl({.record_length = 200}, {first, second});
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].subject, "Second");
  EXPECT_EQ(records[0].area_tag, "LOCAL");
  EXPECT_EQ(records[0].internet_address, "") << "beyond the record's 200 bytes all is zero";
  for (std::size_t i = 200; i < kUplRecordSize; ++i) ASSERT_EQ(records[0].image[i], 0) << i;
}

// Gives the fields values that differ from one another, so a field read from a wrong offset shows
// up as a mismatch.
TEST_F(ReplyFilesTest, UplRecordFieldsAtTheirOffsets) {
  const qvtest::ReplyFields reply{.from = "Ann", .to = "Bob", .subject = "Netmail", .destination = {2, 250, 9, 4},
                                  .message_attributes = 0x0012, .netmail_attributes = 0x1400, .written = 1766001234,
                                  .text_file = "M.TXT", .area_tag = "NETMAIL", .network_type = 1,
                                  .internet_address = "bob@example.org"};
  const auto records = ReadUpl({}, {reply});
  ASSERT_EQ(records.size(), 1u);
  const UplRecord& r = records[0];
  EXPECT_EQ(r.from, "Ann");
  EXPECT_EQ(r.to, "Bob");
  EXPECT_EQ(r.destination, (support::FidoAddress{2, 250, 9, 4}));
  EXPECT_EQ(r.message_attributes, 0x0012);
  EXPECT_EQ(r.netmail_attributes, 0x1400);
  EXPECT_EQ(r.written, 1766001234u);
  EXPECT_EQ(r.text_file, "M.TXT");
  EXPECT_EQ(r.area_tag, "NETMAIL");
  EXPECT_EQ(r.network_type, kNetworkInternet);
  EXPECT_EQ(r.internet_address, "bob@example.org");
  const std::string image(r.image.begin(), r.image.end());
  // The image has to keep the raw bytes, not a rebuilt form, since it is compared with the built
  // record byte for byte.
  EXPECT_EQ(image, qvtest::BuildUplRecord(reply)) << "the image is the record's 320 bytes";
}

// Each text given is longer than its field, so no NUL ends it. The expected lengths are the field
// widths, and a read past one would bring in bytes of the next field.
TEST_F(ReplyFilesTest, UnterminatedFieldsStopAtTheirEnd) {
  const qvtest::ReplyFields reply{.from = std::string(40, 'F'), .subject = std::string(80, 'S'),
                                  .text_file = std::string(20, 'N'), .area_tag = std::string(30, 'A'),
                                  .internet_address = std::string(120, 'I')};
  const auto records = ReadUpl({}, {reply});
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].from, std::string(36, 'F'));
  EXPECT_EQ(records[0].subject, std::string(72, 'S'));
  EXPECT_EQ(records[0].text_file, std::string(13, 'N'));
  EXPECT_EQ(records[0].area_tag, std::string(21, 'A'));
  EXPECT_EQ(records[0].internet_address, std::string(100, 'I'));
  // The reader passes on a name that fills all 13 bytes as it stands; it is the name check that
  // turns it down.
  EXPECT_FALSE(IsPlainTextFileName(records[0].text_file));
}

TEST_F(ReplyFilesTest, DamagedHeadersAndRecordsAreRefusedOrEndTheFile) {
  bool ok = true;
  EXPECT_TRUE(ReadUpl({.record_length = 0}, {{}}, &ok).empty());
  EXPECT_FALSE(ok) << "a record length of 0 would never move on";

  // A huge record length with a file that holds one 320-byte record: cut
  // short. A header length beyond the file: no records.
  UplHeader header;
  UplRecord record;
  // The header is cut to 256 bytes, so the file has 576 in both cases. With a length of 65535 the
  // 320 bytes left are not a full record, and with a header length of 60000 the records would
  // begin past the end. The header itself is accepted each time; only the record read fails.
  for (const qvtest::UplHeaderFields& fields : {qvtest::UplHeaderFields{.record_length = 65535},
                                                qvtest::UplHeaderFields{.header_length = 60000}}) {
    dosfs::File file =
        OpenBytes("T.UPL", qvtest::BuildUplHeader(fields).substr(0, 256) + qvtest::BuildUplRecord({}));
    ASSERT_TRUE(ReadUploadHeader(file, ReplyFormat::kUpl, header));
    EXPECT_FALSE(ReadUploadRecord(file, header, ReplyFormat::kUpl, record));
  }

  std::string bytes = qvtest::BuildUplHeader({});
  // 200 bytes are less than the 256 of a header.
  bytes.resize(200);
  dosfs::File file = OpenBytes("T.UPL", bytes);
  EXPECT_FALSE(ReadUploadHeader(file, ReplyFormat::kUpl, header)) << "a truncated header";

  // One whole record and then 100 bytes of another: the first must still be delivered before the
  // short one ends the file.
  bytes = qvtest::BuildUplHeader({}) + qvtest::BuildUplRecord({}) + qvtest::BuildUplRecord({}).substr(0, 100);
  file = OpenBytes("T.UPL", bytes);
  ASSERT_TRUE(ReadUploadHeader(file, ReplyFormat::kUpl, header));
  EXPECT_TRUE(ReadUploadRecord(file, header, ReplyFormat::kUpl, record));
  EXPECT_FALSE(ReadUploadRecord(file, header, ReplyFormat::kUpl, record)) << "a record cut short ends the file";
}

// The same two read functions serve this format, chosen by ReplyFormat::kUpi. Its header yields no
// reader name and no tear name, so the default tear name is used, and the record length is
// reported as 184.
TEST_F(ReplyFilesTest, UpiRecordsBecomeReplyRecords) {
  const qvtest::ReplyFields priv{.from = "Ann", .subject = "Private one", .message_attributes = 0x0002,
                                 .written = 1766000099, .text_file = "A.TXT", .area_tag = "LOCAL"};
  const qvtest::ReplyFields pub{.subject = "Public one", .text_file = "B.TXT", .area_tag = "FIDOTECH"};
  dosfs::File file = OpenBytes("T.UPI", qvtest::BuildUpiHeader("3.5") + qvtest::BuildUpiRecord(priv) +
                                            qvtest::BuildUpiRecord(pub));
  UplHeader header;
  ASSERT_TRUE(ReadUploadHeader(file, ReplyFormat::kUpi, header));
  EXPECT_EQ(header.version, "3.5");
  EXPECT_EQ(header.record_length, 184);
  EXPECT_EQ(header.reader_name, "");
  EXPECT_EQ(header.tear_name, kDefaultTearName);
  UplRecord record;
  ASSERT_TRUE(ReadUploadRecord(file, header, ReplyFormat::kUpi, record));
  EXPECT_EQ(record.from, "Ann");
  EXPECT_EQ(record.subject, "Private one");
  EXPECT_EQ(record.message_attributes, kReplyPrivate);
  EXPECT_EQ(record.written, 1766000099u);
  EXPECT_EQ(record.text_file, "A.TXT");
  EXPECT_EQ(record.area_tag, "LOCAL");
  // The image is the reply layout, so the duplicate check sees the same
  // bytes as for a <id>.UPL record of the same reply.
  EXPECT_EQ(std::string(record.image.begin(), record.image.end()), qvtest::BuildUplRecord(priv));
  // The record still holds the first reply at this point, so the 0 below shows that the private
  // flag is set anew for each record and does not linger.
  ASSERT_TRUE(ReadUploadRecord(file, header, ReplyFormat::kUpi, record));
  EXPECT_EQ(record.message_attributes, 0);
  EXPECT_EQ(record.area_tag, "FIDOTECH");
  EXPECT_FALSE(ReadUploadRecord(file, header, ReplyFormat::kUpi, record));
}

// This file has no header, so the first record is read straight from the start.
TEST_F(ReplyFilesTest, NetRecordsBecomeNetmailReplies) {
  const qvtest::ReplyFields net{.to = "Sysop", .subject = "Hello", .destination = {2, 250, 9, 1},
                                .netmail_attributes = 0x0203, .written = 1766000555, .text_file = "N1.TXT",
                                .area_tag = "NETMAIL"};
  dosfs::File file =
      OpenBytes("T.NET", qvtest::BuildNetRecord(net) + qvtest::BuildNetRecord({.netmail_attributes = 0}));
  UplRecord record;
  ASSERT_TRUE(ReadNetRecord(file, record));
  EXPECT_EQ(record.to, "Sysop");
  EXPECT_EQ(record.destination, (support::FidoAddress{2, 250, 9, 1}));
  // The message attributes are derived from the netmail attributes: 0x0203 gives netmail and
  // private, while the 0 of the second record gives netmail alone.
  EXPECT_EQ(record.message_attributes, kReplyNetmail | kReplyPrivate);
  EXPECT_EQ(record.netmail_attributes, 0x0203);
  EXPECT_EQ(record.written, 1766000555u);
  EXPECT_EQ(record.text_file, "N1.TXT");
  EXPECT_EQ(record.area_tag, "NETMAIL");
  ASSERT_TRUE(ReadNetRecord(file, record));
  EXPECT_EQ(record.message_attributes, kReplyNetmail);
  EXPECT_FALSE(ReadNetRecord(file, record));
}

TEST(ReplyTextNameTest, OnlyPlainNames) {
  for (const char* good : {"MSG1.TXT", "a", "REPLY.001", "x.y"}) EXPECT_TRUE(IsPlainTextFileName(good)) << good;
  // Covers each way a name could point elsewhere or at several files: both kinds of slash, a drive
  // colon, a leading dot and wildcards. Empty names, control characters and names too long for the
  // DOS form are refused too.
  for (const char* bad : {"", "../MSG.TXT", "..", ".hidden", "/etc/passwd", "sub/MSG.TXT", "sub\\MSG.TXT", "C:MSG.TXT",
                          "*.TXT", "MSG?.TXT", "A\rB", "A\x01", "TOOLONGNAME.TXT"}) {
    EXPECT_FALSE(IsPlainTextFileName(bad)) << bad;
  }
}

// The search ignores case and returns the name as it is on disk, which is the form the open call
// is then given.
TEST_F(ReplyFilesTest, TextFilesAreFoundCaseBlindAndOpenedOnlyAsRegularFiles) {
  fs::create_directories(dir_ / "WORK");
  dir_.WriteFile("WORK/msg1.txt", "hello");
  dir_.WriteFile("secret", "the sysop's own file");
  fs::create_symlink(dir_ / "secret", dir_ / "WORK/LINK.TXT");
  fs::create_directories(dir_ / "WORK/DIR.TXT");
  const std::string work = "WORK\\";
  const auto found = FindReplyTextFile(work, "MSG1.TXT");
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(*found, "WORK\\msg1.txt");
  EXPECT_TRUE(OpenReplyTextFile(*found).IsOpen());
  EXPECT_FALSE(FindReplyTextFile(work, "DIR.TXT").has_value());
  EXPECT_FALSE(FindReplyTextFile(work, "..\\secret").has_value());
  EXPECT_FALSE(FindReplyTextFile(work, "link.txt").has_value()) << "a link is no file of the packet";
  // The link is refused by the open call on its own, even when the search is skipped and its exact
  // name is given.
  EXPECT_FALSE(OpenReplyTextFile("WORK\\LINK.TXT").IsOpen()) << "and is never opened";
  EXPECT_FALSE(OpenPacketFile(work, "LINK.TXT").IsOpen());
  EXPECT_TRUE(OpenPacketFile(work, "Msg1.Txt").IsOpen());
}

TEST(ExpandTokensTest, OnePassLeftToRight) {
  EXPECT_EQ(ExpandTokens("unzip @F -d @I", {{"@F", "/up/P.NEW"}, {"@I", "/work"}}), "unzip /up/P.NEW -d /work");
  // The first value contains the other token. A second pass would turn "@I@I" into "nono".
  EXPECT_EQ(ExpandTokens("@F@F", {{"@F", "@I"}, {"@I", "no"}}), "@I@I") << "a value is not expanded again";
  // @T@ stands for the address and @N@ for a line end. The address "a@N@b" keeps its own @N@ as
  // text, so an address cannot start a new header line. The final "\r\n\r\n" ends the last line
  // and adds the blank line before the message.
  EXPECT_EQ(GatewayHeaderText("To: @T@@N@Via: gate", "a@N@b"), "To: a@N@b\r\nVia: gate\r\n\r\n");
}

TEST(InternetAddressTest, BlanksAndControlsAreRefused) {
  EXPECT_TRUE(IsAcceptableInternetAddress("bob@example.org"));
  // The literal is split after \x01 because F is a hex digit and would otherwise be read as part
  // of the escape.
  for (const char* bad : {"", "bob @example.org", "bob@example.org\r\n\x01" "FLAGS DIR", "a\tb", "x\x7F"}) {
    EXPECT_FALSE(IsAcceptableInternetAddress(bad)) << bad;
  }
}

// Adds a gateway configuration and a reply whose text lies in WORK. The record says g1.txt and the
// file is G1.TXT, so the rewriting has to find it case-blind.
class GatewayMessageTest : public ReplyFilesTest {
 protected:
  GatewayMessageTest() {
    fs::create_directories(dir_ / "WORK");
    dir_.WriteFile("WORK/G1.TXT", "The text itself.\r\n");
    config_.gateway_first_line = "To: @T@";
    config_.gateway_to_name = "UUCP";
    config_.gateway_netmail_tag = "NETMAIL";
    config_.gateway_address = {1, 1, 31, 0};
    config_.gateway_attributes = 0x0081;
    record_.text_file = "g1.txt";
    record_.to = "Whoever";
    record_.area_tag = "INTERNET_EMAIL";
    record_.internet_address = "bob@example.org";
  }
  records::DoorConfig config_;
  UplRecord record_;
};

TEST_F(GatewayMessageTest, TheHeaderGoesBeforeTheText) {
  // Readdressing changes only the record; the text file is rewritten by the second call, which
  // takes the caller's address from internet_address.
  ReaddressToGateway(record_, config_);
  EXPECT_EQ(record_.to, "UUCP");
  EXPECT_EQ(record_.area_tag, "NETMAIL");
  EXPECT_EQ(record_.destination, (support::FidoAddress{1, 1, 31, 0}));
  EXPECT_EQ(record_.netmail_attributes, 0x0081);
  EXPECT_EQ(record_.message_attributes & kReplyPrivate, kReplyPrivate);
  PrepareGatewayMessage(record_, config_, "WORK\\");
  EXPECT_EQ(dir_.ReadFile("WORK/G1.TXT"), "To: bob@example.org\r\n\r\nThe text itself.\r\n");
  // The temporary file used for the rewriting must be gone once the text has its header.
  EXPECT_FALSE(fs::exists(dir_ / (std::string("WORK/") + kGatewayTempFile)));
}

// The limit is 35 characters. An address of 35 becomes the To name and the text stays untouched;
// one of 36 leaves the To name alone and goes into the header line instead.
TEST_F(GatewayMessageTest, AShortAddressBecomesTheToNameOnlyWhenAllowed) {
  config_.gateway_options = kGatewayAddressAsToName;
  record_.internet_address = std::string(35, 'a');
  PrepareGatewayMessage(record_, config_, "WORK\\");
  EXPECT_EQ(record_.to, std::string(35, 'a'));
  EXPECT_EQ(dir_.ReadFile("WORK/G1.TXT"), "The text itself.\r\n");

  // Put back because the first run replaced the name with the address.
  record_.to = "UUCP";
  record_.internet_address = std::string(36, 'a');
  PrepareGatewayMessage(record_, config_, "WORK\\");
  EXPECT_EQ(record_.to, "UUCP");
  EXPECT_EQ(dir_.ReadFile("WORK/G1.TXT"), "To: " + std::string(36, 'a') + "\r\n\r\nThe text itself.\r\n");
}

TEST_F(GatewayMessageTest, APlantedTemporaryFileLinkWritesNothingOutside) {
  dir_.WriteFile("victim", "keep me");
  // The link sits under the name of the temporary file. Writing through it would change victim,
  // and moving it into place would leave G1.TXT as a link, so both are checked.
  fs::create_symlink(dir_ / "victim", dir_ / (std::string("WORK/") + kGatewayTempFile));
  PrepareGatewayMessage(record_, config_, "WORK\\");
  EXPECT_EQ(dir_.ReadFile("victim"), "keep me");
  EXPECT_EQ(dir_.ReadFile("WORK/G1.TXT"), "To: bob@example.org\r\n\r\nThe text itself.\r\n");
  EXPECT_FALSE(fs::is_symlink(dir_ / "WORK/G1.TXT"));
}

// When the reply's text is a link, no header is added: neither the link nor the file it points to
// may change.
TEST_F(GatewayMessageTest, ATextThatIsALinkStaysAsItIs) {
  dir_.WriteFile("victim", "keep me");
  fs::remove(dir_ / "WORK/G1.TXT");
  fs::create_symlink(dir_ / "victim", dir_ / "WORK/G1.TXT");
  PrepareGatewayMessage(record_, config_, "WORK\\");
  EXPECT_EQ(dir_.ReadFile("victim"), "keep me");
  EXPECT_TRUE(fs::is_symlink(dir_ / "WORK/G1.TXT"));
}

}  // namespace
}  // namespace door
