// A caller's reply packet built byte for byte: <id>.UPL (or the older
// <id>.UPI with <id>.NET), one text file per reply and any extra files,
// written into a directory and packed with the real zip into <id>.NEW.
//
//   qvtest::ReplyPacket packet("QHARBOR");
//   packet.replies.push_back({.to = "Bob", .subject = "Hi", .area_tag = "LOCAL",
//                             .text_file = "MSG1.TXT", .text = "Hello\r\n"});
//   packet.Pack(dir / "UP1/QHARBOR.NEW");
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qvtest {

// The reader's version text is stored with this per-byte shift.
inline constexpr int kReplyVersionShift = 10;

struct ReplyAddress {
  std::uint16_t zone = 0, net = 0, node = 0, point = 0;
};

struct ReplyFields {
  std::string from = "John Smith";
  std::string to = "All";
  std::string subject = "A reply";
  ReplyAddress destination{};
  std::uint16_t message_attributes = 0;  // 0x0001 inactive, 0x0002 private, 0x0010 netmail
  std::uint16_t netmail_attributes = 0;
  std::uint32_t written = 1766000000;
  std::string text_file = "MSG1.TXT";
  std::string area_tag = "LOCAL";
  std::uint8_t network_type = 0;  // 1: internet
  std::string internet_address{};
  std::string text = "Hello there.\r\n";
  bool write_text = true;  // false: the record names a file the packet lacks
};

struct UplHeaderFields {
  std::string version = "1.02";
  std::string reader_name = "Harbour Reader";
  std::uint16_t header_length = 256;
  std::uint16_t record_length = 320;
  std::string tear_name = "HarbourRdr";
};

// One fixed text field: the bytes of `text` cut to `size`, NUL-padded.
void PutField(std::string& image, std::size_t offset, std::size_t size, const std::string& text);
void PutWord(std::string& image, std::size_t offset, std::uint16_t value);
void PutLong(std::string& image, std::size_t offset, std::uint32_t value);

// The stored form of a version text (each byte lowered by the shift).
std::string ShiftedVersion(const std::string& version);

std::string BuildUplHeader(const UplHeaderFields& header);
// A record of `record_length` bytes: the 320-byte layout cut or zero-padded.
std::string BuildUplRecord(const ReplyFields& reply, std::size_t record_length = 320);
std::string BuildUpiHeader(const std::string& version);
std::string BuildUpiRecord(const ReplyFields& reply);  // private from 0x0002
std::string BuildNetRecord(const ReplyFields& reply);  // private from netmail attribute 0x0001

class ReplyPacket {
 public:
  explicit ReplyPacket(std::string packet_id) : packet_id(std::move(packet_id)) {}

  // Writes the reply files, the text files and the extra files into
  // `directory` (made when missing); returns the names written.
  std::vector<std::string> WriteFiles(const std::string& directory) const;
  // Writes the files into a scratch directory beside `archive` and packs them
  // with "zip -j -q"; false when zip fails.
  bool Pack(const std::string& archive) const;

  std::string packet_id;
  bool old_format = false;  // <id>.UPI, and <id>.NET for the netmail replies
  UplHeaderFields header{};
  std::vector<ReplyFields> replies;
  std::vector<ReplyFields> net_replies;  // old format only
  std::map<std::string, std::string> extra_files;
  // Files of that many zero bytes, written sparse: a packet that unpacks to
  // far more than it holds, at little cost to the test.
  std::map<std::string, std::uint64_t> zero_files;
};

}  // namespace qvtest
