// One reply of a reply packet in the door's working form, whichever reply
// format it came in.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "common/support/fido_address.h"
#include "door/msgbase/area_descriptor.h"

namespace door {

inline constexpr std::size_t kUplRecordSize = 320;

// Message attributes.
inline constexpr std::uint16_t kReplyInactive = 0x0001;
// kReplyPrivate (0x0002) comes with the message-base layer's reply view.
inline constexpr std::uint16_t kReplyNetmail = 0x0010;

// Network types.
inline constexpr std::uint8_t kNetworkFido = 0;
inline constexpr std::uint8_t kNetworkInternet = 1;

struct UplRecord {
  // The record's first 320 bytes in the reply-record layout (a record read
  // from the older formats is encoded into it); the duplicate check hashes
  // exactly these bytes.
  std::array<std::uint8_t, kUplRecordSize> image{};
  // The fields, each read bounded from the image.
  std::string from;
  std::string to;
  std::string subject;
  support::FidoAddress destination;
  std::uint16_t message_attributes = 0;
  std::uint16_t netmail_attributes = 0;
  std::uint32_t written = 0;  // seconds since 1970
  std::string text_file;
  std::string area_tag;
  std::uint8_t network_type = kNetworkFido;
  // The internet address of a gateway reply; otherwise it may hold the
  // "REPLY: " line naming the message this one answers.
  std::string internet_address;
};

}  // namespace door
