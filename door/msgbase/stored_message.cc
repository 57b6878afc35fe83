/*
 * Converts a message header between its stored bytes and StoredMessageHeader. Both directions use
 * the same msghdr offsets and sizes, so a change to a field's place or width reaches both, while a
 * new field needs a line in each. Neither function takes a length: the caller must supply a buffer
 * that covers the whole header.
 */
#include "door/msgbase/stored_message.h"

#include <cstring>

#include "platform/bytes/byte_field.h"

namespace door {

void DecodeStoredMessageHeader(const std::uint8_t* p, StoredMessageHeader& out) {
  using namespace msghdr;
  out.from = bytes::GetText(p + kFrom, kNameSize);
  out.to = bytes::GetText(p + kTo, kNameSize);
  out.subject = bytes::GetText(p + kSubject, kSubjectSize);
  out.date = bytes::GetText(p + kDate, kDateSize);
  // Each number is read at its own offset from p, so the order of these lines does not matter.
  out.times_read = bytes::GetU16(p + kTimesRead);
  out.dest_node = bytes::GetU16(p + kDestNode);
  out.orig_node = bytes::GetU16(p + kOrigNode);
  out.cost = bytes::GetU16(p + kCost);
  out.orig_net = bytes::GetU16(p + kOrigNet);
  out.dest_net = bytes::GetU16(p + kDestNet);
  out.written_date = bytes::GetU16(p + kWrittenDate);
  out.written_time = bytes::GetU16(p + kWrittenTime);
  out.arrived_date = bytes::GetU16(p + kArrivedDate);
  out.arrived_time = bytes::GetU16(p + kArrivedTime);
  out.reply_to = bytes::GetU16(p + kReplyTo);
  out.attributes = bytes::GetU16(p + kAttributes);
  out.next_reply = bytes::GetU16(p + kNextReply);
}

void EncodeStoredMessageHeader(const StoredMessageHeader& in, std::uint8_t* p) {
  using namespace msghdr;
  // Must come first, as it would wipe fields already stored. It leaves zeros in bytes that no
  // field covers, so decoding a header and encoding it again does not preserve what stood there.
  std::memset(p, 0, kStoredMessageHeaderSize);
  bytes::PutText(p + kFrom, kNameSize, in.from);
  bytes::PutText(p + kTo, kNameSize, in.to);
  bytes::PutText(p + kSubject, kSubjectSize, in.subject);
  bytes::PutText(p + kDate, kDateSize, in.date);
  bytes::PutU16(p + kTimesRead, in.times_read);
  bytes::PutU16(p + kDestNode, in.dest_node);
  bytes::PutU16(p + kOrigNode, in.orig_node);
  bytes::PutU16(p + kCost, in.cost);
  bytes::PutU16(p + kOrigNet, in.orig_net);
  bytes::PutU16(p + kDestNet, in.dest_net);
  bytes::PutU16(p + kWrittenDate, in.written_date);
  bytes::PutU16(p + kWrittenTime, in.written_time);
  bytes::PutU16(p + kArrivedDate, in.arrived_date);
  bytes::PutU16(p + kArrivedTime, in.arrived_time);
  bytes::PutU16(p + kReplyTo, in.reply_to);
  bytes::PutU16(p + kAttributes, in.attributes);
  bytes::PutU16(p + kNextReply, in.next_reply);
}

}  // namespace door
