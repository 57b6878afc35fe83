/*
 * Converts message headers between an FtiRecord in memory and their fixed-offset bytes. The
 * setters here touch only the texts; the numbers are assigned directly in the record. Each text
 * already sits in memory padded as it will be written, so encoding comes down to whole-field
 * copies and integer puts.
 */
#include "door/msgbase/fti_record.h"

#include "platform/bytes/byte_field.h"

namespace door {

namespace {

// Size is deduced from the field's type, so the copy cannot disagree with the text's width: the
// 72-byte subject put at 72 ends at 144, where the date starts.
template <std::size_t Size>
void PutField(std::uint8_t* p, const FtiText<Size>& text) {
  std::memcpy(p, text.field(), Size);
}

}  // namespace

// Clearing a text zeroes its whole field, so a reused record carries no tail of an earlier, longer
// text into the encoded bytes.
void ClearFtiRecord(FtiRecord& record) {
  record.from.clear();
  record.to.clear();
  record.subject.clear();
  record.date.clear();
  record.number = record.reply_to = record.reply_at = 0;
  record.text_offset = record.text_length = 0;
  record.flags = record.origin_zone = record.origin_net = record.origin_node = 0;
}

void SetFtiNames(FtiRecord& record, std::string_view from, std::string_view to, std::string_view subject) {
  record.from = from;
  record.to = to;
  record.subject = subject;
}

void SetFtiDate(FtiRecord& record, std::string_view date) { record.date = date; }

// The fields cover all kFtiRecordSize bytes and the texts are NUL-padded,
// so no byte is left to clear first.
void EncodeFtiRecord(const FtiRecord& r, std::uint8_t* p) {
  PutField(p + fti::kFrom, r.from);
  PutField(p + fti::kTo, r.to);
  PutField(p + fti::kSubject, r.subject);
  PutField(p + fti::kDate, r.date);
  bytes::PutU16(p + fti::kNumber, r.number);
  bytes::PutU16(p + fti::kReplyTo, r.reply_to);
  bytes::PutU16(p + fti::kReplyAt, r.reply_at);
  bytes::PutS32(p + fti::kTextOffset, r.text_offset);
  bytes::PutS32(p + fti::kTextLength, r.text_length);
  bytes::PutU16(p + fti::kFlags, r.flags);
  bytes::PutU16(p + fti::kOriginZone, r.origin_zone);
  bytes::PutU16(p + fti::kOriginNet, r.origin_net);
  bytes::PutU16(p + fti::kOriginNode, r.origin_node);
}

void DecodeFtiRecord(const std::uint8_t* p, FtiRecord& r) {
  // The limit is one less than the field, 35 of 36 bytes for a name, which leaves the last byte to
  // the NUL.
  r.from = bytes::GetText(p + fti::kFrom, fti::kNameSize - 1);
  r.to = bytes::GetText(p + fti::kTo, fti::kNameSize - 1);
  r.subject = bytes::GetText(p + fti::kSubject, fti::kSubjectSize - 1);
  r.date = bytes::GetText(p + fti::kDate, fti::kDateSize - 1);
  r.number = bytes::GetU16(p + fti::kNumber);
  r.reply_to = bytes::GetU16(p + fti::kReplyTo);
  r.reply_at = bytes::GetU16(p + fti::kReplyAt);
  r.text_offset = bytes::GetS32(p + fti::kTextOffset);
  r.text_length = bytes::GetS32(p + fti::kTextLength);
  r.flags = bytes::GetU16(p + fti::kFlags);
  r.origin_zone = bytes::GetU16(p + fti::kOriginZone);
  r.origin_net = bytes::GetU16(p + fti::kOriginNet);
  r.origin_node = bytes::GetU16(p + fti::kOriginNode);
}

}  // namespace door
