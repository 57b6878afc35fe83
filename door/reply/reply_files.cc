/*
 * Reads reply records from an uploaded packet and brings three on-disk layouts into one. The UPI
 * and NET readers copy their fields into an image laid out like a UPL record, and DecodeUplRecord
 * then fills the members from that image, so later code sees a single form. ReadUploadHeader has
 * to run before ReadUploadRecord, because it supplies the record length and leaves the file at the
 * first record; ReadNetRecord needs no header. The rest finds and opens the text files that
 * records name, and rewrites a record or its text for delivery through a gateway.
 */
#include "door/reply/reply_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "common/support/text_helpers.h"
#include "door/packet/packet_password.h"
#include "platform/bytes/byte_field.h"

namespace door {

namespace fs = std::filesystem;

namespace {

// The fields that the older formats share with the reply layout, byte for
// byte: from, to and subject.
constexpr std::size_t kSharedNamesSize = upl_field::kSubject + upl_field::kSubjectSize;

// Reads exactly `size` bytes; false at the end or at a piece cut short.
bool ReadExactly(dosfs::File& file, std::uint8_t* buffer, std::size_t size) {
  // A read error (negative) and a short count both differ from the wanted size, so callers cannot
  // tell a clean end from a truncated last record.
  return file.Read(buffer, size) == static_cast<std::int64_t>(size);
}

// Neither range is checked here: offset plus size must fit in both buffers, which callers ensure
// by taking them from the layout constants.
void CopyField(std::uint8_t* image, std::size_t to, const std::uint8_t* source, std::size_t from, std::size_t size) {
  std::memcpy(image + to, source + from, size);
}

}  // namespace

// Works in two passes: the text is cut at the first byte below 0x20, then refused whole if a
// remaining byte is a control character once its top bit is dropped. So "1.2\r\nX" gives "1.2",
// while a 0x9B anywhere before the cut (0x1B without the top bit) gives an empty string.
std::string ReaderHeaderText(std::string_view raw) {
  std::string text;
  for (const char c : raw) {
    if (static_cast<unsigned char>(c) < 0x20) break;
    text += c;
  }
  for (const char c : text) {
    const unsigned low = static_cast<unsigned char>(c) & 0x7Fu;
    if (low < 0x20 || low == 0x7F) return {};
  }
  return text;
}

// Rewinds first, so it can be called at any file position. On success the file stands at the first
// record; on failure the header may be partly filled and must not be used.
bool ReadUploadHeader(dosfs::File& file, ReplyFormat format, UplHeader& header) {
  header = UplHeader{};
  if (file.Seek(0, SEEK_SET) != 0) return false;
  if (format == ReplyFormat::kUpi) {
    std::array<std::uint8_t, upi_field::kHeaderSize> image{};
    if (!ReadExactly(file, image.data(), image.size())) return false;
    // The shift is undone before the control character check, since the check has to judge the
    // characters that will be shown and not the stored ones.
    header.version = ReaderHeaderText(UnshiftPacketText(bytes::GetText(image.data() + upi_field::kVersion,
                                                                       upi_field::kVersionSize)));
    // No seek is needed for this format: exactly the fixed header was read from offset 0, so the
    // records come next.
    header.header_length = upi_field::kHeaderSize;
    header.record_length = upi_field::kRecordSize;
    header.tear_name = kDefaultTearName;
    return true;
  }
  namespace f = upl_header_field;
  std::array<std::uint8_t, f::kSize> image{};
  if (!ReadExactly(file, image.data(), image.size())) return false;
  header.version = ReaderHeaderText(UnshiftPacketText(bytes::GetText(image.data() + f::kVersion, f::kVersionSize)));
  header.reader_name = bytes::GetText(image.data() + f::kReaderName, f::kReaderNameSize);
  header.header_length = bytes::GetU16(image.data() + f::kHeaderLength);
  header.record_length = bytes::GetU16(image.data() + f::kRecordLength);
  header.tear_name = ReaderHeaderText(bytes::GetText(image.data() + f::kTearName, f::kTearNameSize));
  if (header.tear_name.empty()) header.tear_name = kDefaultTearName;
  // With a length of zero, reading a record would consume nothing and the file would never
  // advance.
  if (header.record_length == 0) return false;
  // The records start where the header says, which need not be right after the f::kSize bytes read
  // here.
  return file.Seek(header.header_length, SEEK_SET) == header.header_length;
}

// Works one way, from image to members. Calling it again discards changes made to the members
// alone, such as those of ReaddressToGateway.
void DecodeUplRecord(UplRecord& record) {
  namespace f = upl_field;
  const std::uint8_t* image = record.image.data();
  record.from = bytes::GetText(image + f::kFrom, f::kNameSize);
  record.to = bytes::GetText(image + f::kTo, f::kNameSize);
  record.subject = bytes::GetText(image + f::kSubject, f::kSubjectSize);
  record.destination = {bytes::GetU16(image + f::kZone), bytes::GetU16(image + f::kNet),
                        bytes::GetU16(image + f::kNode), bytes::GetU16(image + f::kPoint)};
  record.message_attributes = bytes::GetU16(image + f::kMessageAttributes);
  record.netmail_attributes = bytes::GetU16(image + f::kNetmailAttributes);
  record.written = bytes::GetU32(image + f::kWritten);
  record.text_file = bytes::GetText(image + f::kTextFile, f::kTextFileSize);
  record.area_tag = bytes::GetText(image + f::kAreaTag, f::kAreaTagSize);
  record.network_type = bytes::GetU8(image + f::kNetworkType);
  record.internet_address = bytes::GetText(image + f::kInternetAddress, f::kInternetAddressSize);
}

bool ReadUploadRecord(dosfs::File& file, const UplHeader& header, ReplyFormat format, UplRecord& record) {
  record = UplRecord{};
  if (format == ReplyFormat::kUpi) {
    std::array<std::uint8_t, upi_field::kRecordSize> raw{};
    if (!ReadExactly(file, raw.data(), raw.size())) return false;
    std::uint8_t* image = record.image.data();
    // From, to and subject lie at the same offsets in both layouts, so one copy from offset 0
    // takes all three; the later fields have moved and are copied one by one.
    CopyField(image, 0, raw.data(), 0, kSharedNamesSize);
    bytes::PutU32(image + upl_field::kWritten, bytes::GetU32(raw.data() + upi_field::kWritten));
    CopyField(image, upl_field::kTextFile, raw.data(), upi_field::kTextFile, upl_field::kTextFileSize);
    CopyField(image, upl_field::kAreaTag, raw.data(), upi_field::kAreaTag, upl_field::kAreaTagSize);
    // The private bit is the only flag carried over, translated to the reply format's own bit.
    const bool is_private = (bytes::GetU16(raw.data() + upi_field::kFlags) & upi_field::kFlagPrivate) != 0;
    bytes::PutU16(image + upl_field::kMessageAttributes, is_private ? kReplyPrivate : 0);
    DecodeUplRecord(record);
    return true;
  }
  if (header.record_length == 0) return false;
  // The length comes from a 16-bit header field, which bounds this allocation to 65,535 bytes.
  std::vector<std::uint8_t> raw(header.record_length);
  if (!ReadExactly(file, raw.data(), raw.size())) return false;
  // The whole record is read even when it is longer than the image, so the next read starts at the
  // next record. The surplus is dropped; a shorter record leaves the end of the image as
  // UplRecord{} set it.
  std::memcpy(record.image.data(), raw.data(), std::min(raw.size(), record.image.size()));
  DecodeUplRecord(record);
  return true;
}

// Reads at the current position and advances one fixed-size record. The image is filled in UPL
// layout, fields without a counterpart keeping their initial value.
bool ReadNetRecord(dosfs::File& file, UplRecord& record) {
  namespace n = net_field;
  record = UplRecord{};
  std::array<std::uint8_t, n::kRecordSize> raw{};
  if (!ReadExactly(file, raw.data(), raw.size())) return false;
  std::uint8_t* image = record.image.data();
  CopyField(image, 0, raw.data(), 0, kSharedNamesSize);
  bytes::PutU16(image + upl_field::kZone, bytes::GetU16(raw.data() + n::kZone));
  bytes::PutU16(image + upl_field::kNet, bytes::GetU16(raw.data() + n::kNet));
  bytes::PutU16(image + upl_field::kNode, bytes::GetU16(raw.data() + n::kNode));
  bytes::PutU16(image + upl_field::kPoint, bytes::GetU16(raw.data() + n::kPoint));
  const std::uint16_t netmail = bytes::GetU16(raw.data() + n::kNetmailAttributes);
  // Every record of this format is marked as netmail. The private bit is mirrored into the message
  // attributes, while the full netmail word is kept separately below.
  bytes::PutU16(image + upl_field::kMessageAttributes,
                static_cast<std::uint16_t>(kReplyNetmail | ((netmail & n::kPrivate) ? kReplyPrivate : 0)));
  bytes::PutU16(image + upl_field::kNetmailAttributes, netmail);
  bytes::PutU32(image + upl_field::kWritten, bytes::GetU32(raw.data() + n::kWritten));
  CopyField(image, upl_field::kTextFile, raw.data(), n::kTextFile, upl_field::kTextFileSize);
  CopyField(image, upl_field::kAreaTag, raw.data(), n::kAreaTag, upl_field::kAreaTagSize);
  DecodeUplRecord(record);
  return true;
}

// Name "Reader" and version "2.1" give "\r\n--- Reader v2.1\r\n" for echomail and the same with
// "~~~" for local mail. ReadUploadHeader has filtered both texts, so neither can add a line of its
// own.
TearLines BuildTearLines(const UplHeader& header) {
  const std::string body = header.tear_name + " v" + header.version + "\r\n";
  return {.echomail = "\r\n--- " + body, .local = "\r\n~~~ " + body};
}

// Twelve characters are 8 + dot + 3, but only the total is checked, not the shape. Refusing a
// leading dot also rules out "." and "..", and refusing separators and colons keeps the name
// inside the directory it is joined to.
bool IsPlainTextFileName(std::string_view name) {
  constexpr std::size_t kMaxDosName = 12;
  if (name.empty() || name.size() > kMaxDosName || name.front() == '.') return false;
  for (const char c : name) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || dosfs::IsDosSeparator(c) || c == ':' || c == '*' || c == '?') return false;
  }
  return true;
}

// Compares names without case, as DOS does, and returns the spelling found on disk. The directory
// is joined to it as is, so it must be empty or end in a separator.
std::optional<std::string> FindReplyTextFile(const std::string& directory, std::string_view name) {
  if (!IsPlainTextFileName(name)) return std::nullopt;
  const std::string linux_directory = directory.empty() ? "." : dosfs::ResolveDosPath(directory);
  if (linux_directory.empty()) return std::nullopt;
  // Listed without following links: a link the archive made is no file of
  // the packet, whatever it points at.
  std::vector<std::string> matches;
  std::error_code error;
  for (fs::directory_iterator it(linux_directory, error); !error && it != fs::directory_iterator();
       it.increment(error)) {
    std::string found = it->path().filename().string();
    if (!support::EqualsNoCase(found, name)) continue;
    std::error_code status_error;
    if (fs::is_regular_file(it->symlink_status(status_error)) && !status_error) matches.push_back(std::move(found));
  }
  if (matches.empty()) return std::nullopt;
  // Listing order is unspecified, so sorting makes the choice repeatable when names differ only in
  // case: "MSG.TXT" wins over "msg.txt".
  std::sort(matches.begin(), matches.end());
  return directory + matches.front();
}

dosfs::File OpenReplyTextFile(const std::string& path) {
  dosfs::File file = dosfs::File::Open(path, dosfs::kRead | dosfs::kNoFollow);
  struct stat st {};
  // Checked on the open descriptor and not on the path, because the name could have come to mean
  // something else since the search.
  if (file.IsOpen() && (fstat(file.Descriptor(), &st) != 0 || !S_ISREG(st.st_mode))) file.Close();
  return file;
}

// A refused name, a missing file and a failed open all yield a file that is not open, so IsOpen is
// the one test needed.
dosfs::File OpenPacketFile(const std::string& directory, std::string_view name) {
  const std::optional<std::string> path = FindReplyTextFile(directory, name);
  return path ? OpenReplyTextFile(*path) : dosfs::File();
}

bool IsAcceptableInternetAddress(std::string_view address) {
  if (address.empty()) return false;
  return std::none_of(address.begin(), address.end(), [](char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return u <= 0x20 || u == 0x7F;
  });
}

// Goes through the text once, left to right; the first listed token that matches wins. Inserted
// values are not scanned again, so an address containing "@N@" stays as written.
std::string ExpandTokens(std::string_view text, std::initializer_list<TextToken> tokens) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    const std::string_view rest = text.substr(at);
    // An empty token would match everywhere without advancing, so it is skipped to keep the loop
    // finite.
    const auto token = std::find_if(tokens.begin(), tokens.end(),
                                    [&](const TextToken& t) { return !t.first.empty() && rest.starts_with(t.first); });
    if (token != tokens.end()) {
      out += token->second;
      at += token->first.size();
    } else {
      out += text[at++];
    }
  }
  return out;
}

// Template "To: @T@" with address "X" gives "To: X\r\n\r\n": the end of the line, then an empty
// line before the message text.
std::string GatewayHeaderText(std::string_view header_template, std::string_view address) {
  return ExpandTokens(header_template, {{"@N@", "\r\n"}, {"@T@", address}}) + "\r\n\r\n";
}

// Leaves internet_address alone, as PrepareGatewayMessage still needs it. If both are applied,
// this one goes first, or it would overwrite the address placed in the to name.
void ReaddressToGateway(UplRecord& record, const records::DoorConfig& config) {
  record.to = config.gateway_to_name;
  record.destination = config.gateway_address;
  record.netmail_attributes = config.gateway_attributes;
  // Only adds the private flag; a reply already marked private stays so when the bit is clear.
  if (config.gateway_attributes & 0x0001) record.message_attributes |= kReplyPrivate;
  record.area_tag = config.gateway_netmail_tag;
}

// Passes the address on in one of two ways: in the to name, if the option is on and it fits, or
// else in header lines put before the text. Nothing is reported back; if the text cannot be found
// or opened, record and text stay unchanged.
void PrepareGatewayMessage(UplRecord& record, const records::DoorConfig& config, const std::string& directory) {
  if ((config.gateway_options & kGatewayAddressAsToName) && record.internet_address.size() <= kGatewayToNameMax) {
    record.to = record.internet_address;
    return;
  }
  const std::optional<std::string> text_path = FindReplyTextFile(directory, record.text_file);
  if (!text_path) return;
  dosfs::File text = OpenReplyTextFile(*text_path);
  if (!text.IsOpen()) return;
  // The archive may have planted anything under the temporary name: it goes
  // first, and the new file must be ours.
  const std::string temp_path = directory + kGatewayTempFile;
  // When it stays, the exclusive open below fails.
  static_cast<void>(dosfs::RemoveFile(temp_path));
  dosfs::File temp = dosfs::File::Open(temp_path, dosfs::kWrite | dosfs::kCreate | dosfs::kExclusive |
                                                      dosfs::kNoFollow, 0600);
  if (!temp.IsOpen()) return;
  const std::string header = GatewayHeaderText(config.gateway_first_line, record.internet_address);
  bool ok = temp.Write(header.data(), header.size());
  std::vector<std::uint8_t> buffer(kGatewayCopyChunk);
  // No more than the tosser reads of a text: the rest would only fill the
  // disk.
  std::int64_t left = kReplyTextMax;
  while (ok && left > 0) {
    const std::int64_t got = text.Read(buffer.data(), static_cast<std::size_t>(std::min<std::int64_t>(
                                                          left, static_cast<std::int64_t>(buffer.size()))));
    // A read error abandons the copy, so a partial text never replaces the original; a plain end
    // of file leaves ok set.
    if (got < 0) ok = false;
    if (got <= 0) break;
    ok = temp.Write(buffer.data(), static_cast<std::size_t>(got));
    left -= got;
  }
  text.Close();
  temp.Close();
  // The rename replaces the text in one step, so a failure keeps the old one.
  if (!ok || !dosfs::RenameFile(temp_path, *text_path)) static_cast<void>(dosfs::RemoveFile(temp_path));
}

}  // namespace door
