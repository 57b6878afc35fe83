// One message header of the mail packet's <id>.FTI: 186 bytes, filled by
// the message-base layer (all but the two text fields, which the packet
// writer sets when it appends the text).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace door {

inline constexpr std::size_t kFtiRecordSize = 186;

namespace fti {
inline constexpr std::size_t kFrom = 0;
inline constexpr std::size_t kTo = 36;
inline constexpr std::size_t kSubject = 72;
inline constexpr std::size_t kDate = 144;
inline constexpr std::size_t kNumber = 164;
inline constexpr std::size_t kReplyTo = 166;
inline constexpr std::size_t kReplyAt = 168;
inline constexpr std::size_t kTextOffset = 170;
inline constexpr std::size_t kTextLength = 174;
inline constexpr std::size_t kFlags = 178;
inline constexpr std::size_t kOriginZone = 180;
inline constexpr std::size_t kOriginNet = 182;
inline constexpr std::size_t kOriginNode = 184;  // the last field, up to kFtiRecordSize
inline constexpr std::size_t kNameSize = 36;
inline constexpr std::size_t kSubjectSize = 72;
inline constexpr std::size_t kDateSize = 20;
}  // namespace fti

// A text field of the record held as the file holds it: at most Size - 1
// characters, NUL-padded to Size bytes. Filling one costs no allocation and
// encoding it is a copy of the whole field.
template <std::size_t Size>
class FtiText {
 public:
  FtiText() = default;
  FtiText& operator=(std::string_view text) {
    length_ = std::min(text.size(), Size - 1);
    std::memset(bytes_, 0, Size);
    if (length_ != 0) std::memcpy(bytes_, text.data(), length_);  // an empty view may have no data
    return *this;
  }
  void clear() { *this = std::string_view(); }

  std::string_view view() const { return std::string_view(bytes_, length_); }
  operator std::string_view() const { return view(); }
  std::size_t size() const { return length_; }
  bool empty() const { return length_ == 0; }
  // All Size bytes of the field, its padding included.
  const char* field() const { return bytes_; }

  bool operator==(const FtiText&) const = default;
  friend bool operator==(const FtiText& a, std::string_view b) { return a.view() == b; }

 private:
  char bytes_[Size] = {};
  std::size_t length_ = 0;
};

struct FtiRecord {
  FtiText<fti::kNameSize> from;
  FtiText<fti::kNameSize> to;
  FtiText<fti::kSubjectSize> subject;
  FtiText<fti::kDateSize> date;
  std::uint16_t number = 0;
  std::uint16_t reply_to = 0;
  std::uint16_t reply_at = 0;
  std::int32_t text_offset = 0;  // in <id>.DAT
  std::int32_t text_length = 0;  // the leading blank included
  std::uint16_t flags = 0;
  std::uint16_t origin_zone = 0;
  std::uint16_t origin_net = 0;
  std::uint16_t origin_node = 0;
};

// Empties the record.
void ClearFtiRecord(FtiRecord& record);

// Fills the record's names, cut to their fields.
void SetFtiNames(FtiRecord& record, std::string_view from, std::string_view to, std::string_view subject);
// Fills its date, cut to its field.
void SetFtiDate(FtiRecord& record, std::string_view date);

// Writes the record into kFtiRecordSize bytes at `p`.
void EncodeFtiRecord(const FtiRecord& record, std::uint8_t* p);
// Reads it back.
void DecodeFtiRecord(const std::uint8_t* p, FtiRecord& record);

}  // namespace door
