// The mail packet read back as an offline reader would, from the layout
// alone (every offset written here, none taken from the door's writer), so
// that a test holds the writer to the bytes the readers expect.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qvtest {

struct ReadInfHeader {
  std::uint8_t version = 0;
  std::vector<std::string> reader_files;  // five
  std::string reserved_66_75;             // the ten bytes after them, raw
  std::string name, alias;
  std::string stored_password;  // as stored (shifted), up to its NUL
  std::uint8_t password_kind = 0;
  std::uint16_t zone = 0, net = 0, node = 0, point = 0;
  std::string sysop, bbs_name;
  std::uint8_t max_request_files = 0;
  std::uint16_t caller_flags = 0;
  std::vector<std::string> keywords, filters, macros;
  std::uint16_t netmail_attributes = 0, credit = 0, debit = 0;
  std::uint8_t may_forward = 0;
  std::uint16_t header_length = 0, area_length = 0, mix_length = 0, fti_length = 0;
  std::uint8_t fixed[3] = {0, 0, 0};
  std::string packet_id;
  std::uint8_t new_files_kind = 0;
  std::uint8_t auto_macros[3] = {0, 0, 0};
  std::uint16_t max_packet_kb = 0;
  bool zero_gaps = false;  // 301..306 and 1002..1229 are all zero
};

struct ReadInfArea {
  std::string id, tag, description;
  std::uint16_t flags = 0;
  std::uint8_t network_type = 0;
};

struct ReadMix {
  std::string id;
  std::uint16_t count = 0, personal = 0;
  std::int32_t fti_offset = 0;
};

struct ReadFti {
  std::string from, to, subject, date;
  std::uint16_t number = 0, reply_to = 0, reply_at = 0;
  std::int32_t text_offset = 0, text_length = 0;
  std::uint16_t attributes = 0, zone = 0, net = 0, node = 0;
};

struct ReadPacket {
  bool ok = false;
  std::string error;  // what did not fit the layout
  ReadInfHeader header;
  std::vector<ReadInfArea> areas;
  std::vector<ReadMix> mix;
  std::vector<ReadFti> fti;
  std::string dat;
};

// Reads <id>.INF, .MIX, .FTI and .DAT from a Linux directory. Lengths that
// are no whole number of records fail with `error` set.
ReadPacket ReadPacketFiles(const std::string& directory, const std::string& packet_id);

// The text of one header in <id>.DAT (empty when it lies outside).
std::string MessageText(const ReadPacket& packet, const ReadFti& header);

}  // namespace qvtest
