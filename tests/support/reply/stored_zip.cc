/*
 * Assembles a zip archive in memory from a list of entries, without compression. One pass over the
 * entries appends a local header, name and data to `body` and the matching directory record to
 * `central`. The two are then joined and closed by the end record, which tells a reader where the
 * directory starts. Numbers are written low byte first.
 */
#include "tests/support/reply/stored_zip.h"

#include <array>
#include <cstdint>

namespace qvtest {

namespace {

// Each table entry holds the effect of one byte value, worked out bit by bit; the table is built
// once, on the first call. The register starts as all ones and is inverted at the end, as zip's
// CRC-32 requires, so empty data gives 0.
std::uint32_t Crc32(const std::string& data) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const unsigned char b : data) crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

void Put16(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint16_t kVersionNeeded = 10;
// The high byte, 3, means Unix and tells an unpacker that the external attributes carry a Unix
// mode; without it a link entry could be unpacked as a plain file.
constexpr std::uint16_t kMadeByUnix = (3 << 8) | 30;
constexpr std::uint32_t kModeFile = 0100644;
constexpr std::uint32_t kModeLink = 0120777;
constexpr std::uint16_t kDosTime = 0x6000, kDosDate = 0x5B8C;  // 12:00, a day in 2025

}  // namespace

std::string BuildStoredZip(const std::vector<ZipEntry>& entries) {
  std::string body, central;
  for (const ZipEntry& e : entries) {
    // Taken before the local header is appended, because the directory record must point at that
    // header's first byte.
    const std::uint32_t offset = static_cast<std::uint32_t>(body.size());
    const std::uint32_t crc = Crc32(e.data);
    const std::uint32_t size = static_cast<std::uint32_t>(e.data.size());
    Put32(body, kLocalSignature);
    Put16(body, kVersionNeeded);
    Put16(body, 0);  // flags
    Put16(body, 0);  // stored
    Put16(body, kDosTime);
    Put16(body, kDosDate);
    Put32(body, crc);
    // Compressed and uncompressed size are equal, since the data is stored as it is.
    Put32(body, size);
    Put32(body, size);
    Put16(body, static_cast<std::uint32_t>(e.name.size()));
    Put16(body, 0);
    body += e.name;
    body += e.data;

    Put32(central, kCentralSignature);
    Put16(central, kMadeByUnix);
    Put16(central, kVersionNeeded);
    Put16(central, 0);
    Put16(central, 0);
    Put16(central, kDosTime);
    Put16(central, kDosDate);
    Put32(central, crc);
    Put32(central, size);
    Put32(central, size);
    Put16(central, static_cast<std::uint32_t>(e.name.size()));
    Put16(central, 0);  // extra
    Put16(central, 0);  // comment
    Put16(central, 0);  // disk
    Put16(central, 0);  // internal attributes
    // The Unix mode belongs in the upper 16 bits: 0100644 is 0x81A4, stored as 0x81A40000.
    Put32(central, (e.symlink ? kModeLink : kModeFile) << 16);
    Put32(central, offset);
    central += e.name;
  }
  std::string out = body + central;
  Put32(out, kEndSignature);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, static_cast<std::uint32_t>(entries.size()));
  Put16(out, static_cast<std::uint32_t>(entries.size()));
  Put32(out, static_cast<std::uint32_t>(central.size()));
  // The directory follows `body` directly, so the size of `body` is also the directory's offset.
  Put32(out, static_cast<std::uint32_t>(body.size()));
  Put16(out, 0);
  return out;
}

}  // namespace qvtest
