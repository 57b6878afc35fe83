// A message-base test's world: drive M: on a fresh directory, the layer's
// context pointed at a captured output and a fixed clock, and areas of
// both kinds described as the door would describe them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "door/msgbase/area_descriptor.h"
#include "door/msgbase/fti_record.h"
#include "tests/support/common/temp_dir.h"

namespace qvtest {

// 15 Mar 2024 12:00:00 local time, as seconds since 1970.
std::int64_t FixedNow();
// A local time as seconds since 1970.
std::int64_t LocalTime(int year, int month, int day, int hour, int minute, int second);
// The packed DOS stamp (date low, time high) of a time.
std::uint32_t PackedStamp(std::int64_t time);

// A reply from "Caller Name" to "Ada Sender", written an hour before FixedNow.
door::ReplyFields SampleReply();

// The text that the read for the packet of the area's base kind appends to
// an empty buffer; none when the read fails.
std::optional<std::string> ReadForPacket(std::int32_t number, const door::AreaDescriptor& area, door::FtiRecord& fti,
                                         bool& personal);

class MsgBaseTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // An area "M:\<dir>" of base type 1 (*.MSG) or 2 (Squish), with the
  // attribute word (0x08 netmail, 0x10 echomail), address 1:234/56.point.
  door::AreaDescriptor Area(const std::string& dir, std::uint16_t base_type, std::uint16_t attributes,
                            std::uint16_t point = 0);
  // Accepts everything but mail from "Twit"; personal when addressed to
  // "Caller Name" (any case).
  void SetCallerMatch(door::AreaDescriptor& area);

  TempDir dir_;
  ScopedEnv drive_{"QV_DRIVE_M", dir_.path().c_str()};
  std::string output_;  // colours as "{n}"
};

}  // namespace qvtest
