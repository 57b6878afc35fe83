// The reply records of a reply packet: <id>.UPL, or the older pair <id>.UPI
// and <id>.NET, read into UplRecord; the tear lines built from the reply
// header; the reply text files found and opened; and the internet gateway's
// rewriting of a reply's text. Everything here comes from the caller's
// machine: every field is read bounded, and a text file is taken only by a
// plain name, as a regular file, without following links.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/records/door_config.h"
#include "door/reply/reply_toss.h"
#include "door/reply/upl_record.h"
#include "platform/fs/dos_fs.h"

namespace door {

// <id>.UPL header.
namespace upl_header_field {
inline constexpr std::size_t kSize = 256;  // what is read before the records
inline constexpr std::size_t kVersion = 10, kVersionSize = 20;
inline constexpr std::size_t kReaderName = 32, kReaderNameSize = 80;
inline constexpr std::size_t kHeaderLength = 112;  // u16
inline constexpr std::size_t kRecordLength = 114;  // u16
inline constexpr std::size_t kTearName = 204, kTearNameSize = kSize - kTearName;
}  // namespace upl_header_field

// <id>.UPL record (the reply-record layout of UplRecord::image).
namespace upl_field {
inline constexpr std::size_t kFrom = 0, kNameSize = 36;
inline constexpr std::size_t kTo = 36;
inline constexpr std::size_t kSubject = 72, kSubjectSize = 72;
inline constexpr std::size_t kZone = 144, kNet = 146, kNode = 148, kPoint = 150;  // u16 each
inline constexpr std::size_t kMessageAttributes = 152;                           // u16
inline constexpr std::size_t kNetmailAttributes = 154;                           // u16
inline constexpr std::size_t kWritten = 156;                                     // u32
inline constexpr std::size_t kTextFile = 164, kTextFileSize = 13;
inline constexpr std::size_t kAreaTag = 177, kAreaTagSize = 21;
inline constexpr std::size_t kNetworkType = 219;  // u8
inline constexpr std::size_t kInternetAddress = 220, kInternetAddressSize = 100;
}  // namespace upl_field

// <id>.UPI: a header, then fixed records.
namespace upi_field {
inline constexpr std::size_t kHeaderSize = 55;
inline constexpr std::size_t kVersion = 9, kVersionSize = kHeaderSize - kVersion;
inline constexpr std::size_t kRecordSize = 184;
inline constexpr std::size_t kWritten = 144;  // u32; from, to and subject as in <id>.UPL
inline constexpr std::size_t kTextFile = 148;
inline constexpr std::size_t kAreaTag = 161;
inline constexpr std::size_t kFlags = 182;  // u16
inline constexpr std::uint16_t kFlagPrivate = 0x40;
}  // namespace upi_field

// <id>.NET: fixed records, no header.
namespace net_field {
inline constexpr std::size_t kRecordSize = 232;
inline constexpr std::size_t kNode = 166, kNet = 174;  // u16; from, to and subject as in <id>.UPL
inline constexpr std::size_t kNetmailAttributes = 186;  // u16
inline constexpr std::size_t kTextFile = 190;
inline constexpr std::size_t kAreaTag = 203;
inline constexpr std::size_t kZone = 224, kPoint = 226;  // u16
inline constexpr std::size_t kWritten = 228;             // u32
inline constexpr std::uint16_t kPrivate = 0x0001;
}  // namespace net_field

// The tear-line name of a reader that gives none.
inline constexpr char kDefaultTearName[] = "Quorvane";
// The gateway's temporary file in the work directory.
inline constexpr char kGatewayTempFile[] = "_QV_MSG_.TMP";
// The gateway's copy buffer.
inline constexpr std::size_t kGatewayCopyChunk = 16384;
// Gateway option: a short internet address becomes the to name.
inline constexpr std::uint16_t kGatewayAddressAsToName = 0x01;
inline constexpr std::size_t kGatewayToNameMax = 35;

enum class ReplyFormat { kUpl, kUpi };

struct UplHeader {
  std::string version;  // shift undone; printable or empty
  std::string reader_name;
  std::uint16_t header_length = 0;
  std::uint16_t record_length = 0;
  std::string tear_name;  // printable; kDefaultTearName when the reader gave none
};

// Reads the header at the start of `file` and leaves the file at the first
// record. False when the file is shorter than the header or (<id>.UPL) its
// record length is 0, which would never move on.
bool ReadUploadHeader(dosfs::File& file, ReplyFormat format, UplHeader& header);

// Reads the next record into `record`: of <id>.UPL the record's first 320
// bytes (a shorter record leaves the rest zero, the bytes of a longer one are
// skipped); of <id>.UPI its 184 bytes, encoded into the reply layout. False
// at the end of the file or at a record cut short.
bool ReadUploadRecord(dosfs::File& file, const UplHeader& header, ReplyFormat format, UplRecord& record);

// Reads the next <id>.NET record, encoded into the reply layout as netmail;
// false at the end or at a record cut short.
bool ReadNetRecord(dosfs::File& file, UplRecord& record);

// Fills the fields of `record` from its image, each bounded to its field.
void DecodeUplRecord(UplRecord& record);

// Texts that the caller's reader put into the reply header and that end up
// in message texts: cut at the first byte below 0x20, and empty unless every
// byte left stays printable also with bit 7 cleared (an area without
// high-bit characters clears it).
std::string ReaderHeaderText(std::string_view raw);

// The two tear lines of a packet: "\r\n--- name vversion\r\n" for echomail
// and netmail areas, "\r\n~~~ name vversion\r\n" for local areas.
TearLines BuildTearLines(const UplHeader& header);

// A record's text file name is taken only as a plain name: not empty, at
// most 12 characters, no separator, drive, wildcard, control character or
// leading ".".
bool IsPlainTextFileName(std::string_view name);

// The path ("<directory><name as on disk>") of the regular file of
// `directory` whose name equals `name` case-blind; none for a name that is
// not plain or when there is no such file. A symbolic link is never such a
// file, whatever it points at; of several matches the byte-wise smallest
// name wins.
std::optional<std::string> FindReplyTextFile(const std::string& directory, std::string_view name);

// Opens a reply text file read-only, refusing a symbolic link and anything
// that is not a regular file (a closed File then).
dosfs::File OpenReplyTextFile(const std::string& path);

// Finds (FindReplyTextFile) and opens (OpenReplyTextFile) a file of an
// unpacked packet; closed when there is no such regular file.
dosfs::File OpenPacketFile(const std::string& directory, std::string_view name);

// Replaces every token of `tokens` in `text` in one pass from left to
// right, so a value that holds a token is never expanded again.
using TextToken = std::pair<std::string_view, std::string_view>;
std::string ExpandTokens(std::string_view text, std::initializer_list<TextToken> tokens);

// True when an internet address may be sent through the gateway: not empty,
// and no blanks or control characters.
bool IsAcceptableInternetAddress(std::string_view address);

// The gateway's header before the text: the template with "@N@" a line end
// and "@T@" the internet address, then an empty line.
std::string GatewayHeaderText(std::string_view header_template, std::string_view address);

// Readdresses an internet reply to the gateway's netmail area: to name,
// destination, netmail attributes (private added when they have 0x0001) and
// area tag from the configuration.
void ReaddressToGateway(UplRecord& record, const records::DoorConfig& config);

// Rewrites the text file "<directory><text file>" of an internet reply: with
// option kGatewayAddressAsToName and an address of at most 35 characters the
// address becomes the to name; otherwise the gateway's header is put before
// the text. The text (its first kReplyTextMax bytes, all the tosser reads)
// is copied into kGatewayTempFile, created afresh and
// exclusively, which then takes the text file's name. A text that cannot be
// opened or copied stays as it is.
void PrepareGatewayMessage(UplRecord& record, const records::DoorConfig& config, const std::string& directory);

}  // namespace door
