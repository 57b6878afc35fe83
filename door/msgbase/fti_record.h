// One message header of the mail packet's <id>.FTI: 186 bytes, filled by
// the message-base layer (all but the two text fields, which the packet
// writer sets when it appends the text).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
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

struct FtiRecord {
  std::string from;     // at most 35 characters
  std::string to;       // at most 35
  std::string subject;  // at most 71
  std::string date;     // at most 19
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

// Empties the record; its texts keep their room, so that a record reused
// from message to message costs no allocation.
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
