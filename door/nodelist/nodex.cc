#include "door/nodelist/nodex.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "common/support/text_helpers.h"
#include "indexlib/index_library.h"
#include "platform/bytes/byte_field.h"
#include "platform/fs/dos_fs.h"

namespace door {

namespace {

// The pool the lookup starts when the door has not started the library.
constexpr std::int16_t kLookupBufferCount = 5;
constexpr std::int16_t kLookupBufferSize = 512;

constexpr unsigned kBase = 40;

// Stops the Index library at the end of a lookup that started it, and only
// then: the door keeps its own indexes open in it during the session.
class IndexLibraryForLookup {
 public:
  IndexLibraryForLookup() {
    if (indexlib::GetIndexBufferCount() == 0) {
      started_ = indexlib::InitIndexLibrary(kLookupBufferCount, kLookupBufferSize) == 1;
    }
  }
  ~IndexLibraryForLookup() {
    // A library that only read has nothing to write back at its exit.
    if (started_) static_cast<void>(indexlib::ExitIndexLibrary());
  }
  IndexLibraryForLookup(const IndexLibraryForLookup&) = delete;
  IndexLibraryForLookup& operator=(const IndexLibraryForLookup&) = delete;

 private:
  bool started_ = false;
};

// The record offset for the address: the exact key, or for a point that is
// not listed as such its boss node's key; none otherwise.
std::optional<std::int32_t> FindNodexOffset(const NodeLookup& lookup) {
  IndexLibraryForLookup library;
  indexlib::IndexHandle* index =
      indexlib::OpenIndexReadOnly(lookup.directory + "NODEX.NDX", CompareNodexKey);
  if (index == nullptr) return std::nullopt;
  std::array<std::uint8_t, kNodexPointKeyLength> key{};
  bytes::PutU16(key.data() + 0, lookup.zone);
  bytes::PutU16(key.data() + 2, lookup.net);
  bytes::PutU16(key.data() + 4, lookup.node);
  bytes::PutU16(key.data() + 6, lookup.point);
  std::int32_t value = 0;
  const auto length = static_cast<std::int16_t>(lookup.point != 0 ? kNodexPointKeyLength
                                                                  : kNodexNodeKeyLength);
  int found = indexlib::FindIndexKey(index, key.data(), length, &value);
  if (lookup.point != 0 && found != indexlib::kFindExact) {
    found = indexlib::FindIndexKey(index, key.data(),
                                   static_cast<std::int16_t>(kNodexNodeKeyLength), &value);
  }
  // A read-only handle writes nothing at its close.
  static_cast<void>(indexlib::CloseIndex(index));
  if (found != indexlib::kFindExact || value < 0) return std::nullopt;
  return value;
}

// The name of the record at `offset` when its head is whole, names the
// address and is followed by all of its packed text; none otherwise.
std::optional<std::string> ReadNodexRecord(const NodeLookup& lookup, std::int64_t offset,
                                           std::uint16_t& cost) {
  dosfs::File data = dosfs::File::Open(lookup.directory + "NODEX.DAT", dosfs::kRead);
  if (!data.IsOpen()) return std::nullopt;
  std::array<std::uint8_t, kNodexHeadSize> head{};
  if (data.ReadAt(head.data(), head.size(), offset) != static_cast<std::int64_t>(head.size())) {
    return std::nullopt;
  }
  if (bytes::GetU16(head.data() + nodex_head::kZone) != lookup.zone ||
      bytes::GetU16(head.data() + nodex_head::kNet) != lookup.net ||
      bytes::GetU16(head.data() + nodex_head::kNode) != lookup.node) {
    return std::nullopt;
  }
  const std::int64_t packed_at = offset + static_cast<std::int64_t>(kNodexHeadSize) +
                                 head[nodex_head::kFirstFieldLength] +
                                 head[nodex_head::kSecondFieldLength];
  const std::size_t packed_length = head[nodex_head::kPackedLength];
  std::array<std::uint8_t, 256> packed{};
  if (data.ReadAt(packed.data(), packed_length, packed_at) !=
      static_cast<std::int64_t>(packed_length)) {
    return std::nullopt;
  }
  const std::size_t characters =
      std::min<std::size_t>(head[nodex_head::kNameLength], kNodeSystemNameMax);
  std::string name = UnpackNodexName(packed.data(), packed_length).substr(0, characters);
  cost = bytes::GetU16(head.data() + nodex_head::kCost);
  return name;
}

}  // namespace

int CompareNodexKey(const std::uint8_t* a, std::int16_t length_a, const std::uint8_t* b,
                    std::int16_t length_b) {
  const int words = std::min(length_a, length_b) / 2;
  for (int i = 0; i < words; ++i) {
    const std::uint16_t word_a = bytes::GetU16(a + 2 * i);
    const std::uint16_t word_b = bytes::GetU16(b + 2 * i);
    if (word_a != word_b) return word_a < word_b ? -1 : 1;
  }
  if (length_a == length_b) return 0;
  return length_a < length_b ? -1 : 1;
}

std::string UnpackNodexName(const std::uint8_t* packed, std::size_t packed_length) {
  std::string text;
  for (std::size_t at = 0; at + 2 <= packed_length; at += 2) {
    unsigned word = bytes::GetU16(packed + at);
    char characters[3];
    for (int digit = 2; digit >= 0; --digit) {
      const unsigned d = word % kBase;
      word /= kBase;
      characters[digit] = d < kNodexAlphabet.size() ? kNodexAlphabet[d] : ' ';
    }
    text.append(characters, 3);
  }
  return text;
}

void LookupNodex(NodeLookup& lookup) {
  const std::optional<std::int32_t> offset = FindNodexOffset(lookup);
  if (!offset) return;
  std::uint16_t cost = 0;
  std::optional<std::string> name = ReadNodexRecord(lookup, *offset, cost);
  if (!name) return;
  if (support::HasOnlyUpperLetters(*name)) support::CapitalizeWords(*name);
  lookup.system_name = std::move(*name);
  lookup.cost = cost;
  lookup.listed = 1;
}

}  // namespace door
