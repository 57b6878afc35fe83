/*
 * Checks that the area override codec reads each field from a fixed offset of a 1024-byte record
 * and writes it back to the same place. The tests put bytes into an image, decode it, and compare
 * the encoded result with the image byte for byte. A decoded record also carries the raw image it
 * came from, and encoding lays the fields over that, so bytes outside the fields survive an edit.
 */
#include "common/records/area_override.h"

#include <gtest/gtest.h>

#include <array>

#include "platform/bytes/byte_field.h"
#include "tests/support/records/records_fixtures.h"

namespace {

using Image = std::array<std::uint8_t, records::kAreaOverrideSize>;

TEST(AreaOverrideTest, FieldsDecodeFromTheirOffsetsAndEncodeBack) {
  Image image{};
  bytes::PutU16(image.data() + 0, records::kOverrideDefaultArea | records::kOverrideForced);
  bytes::PutText(image.data() + 2, 40, "HARB");
  bytes::PutText(image.data() + 42, 40, "HARBOUR_CHAT");
  bytes::PutText(image.data() + 82, 61, "Harbour chatter");
  bytes::PutText(image.data() + 143, 62, "Harbour origin");
  bytes::PutText(image.data() + 205, 41, ">=10");
  bytes::PutText(image.data() + 246, 41, ">=20");
  // The last field starts at 246 and is 41 bytes wide, so the fields end at 287. These two marks
  // are the first and last byte of the tail, which no field decodes.
  image[287] = 0x77;  // unused tail
  image[1023] = 0x88;

  records::AreaOverride o;
  records::DecodeAreaOverride(image.data(), o);
  EXPECT_EQ(o.flags, 0x0006);
  EXPECT_EQ(o.area_number, "HARB");
  EXPECT_EQ(o.tag, "HARBOUR_CHAT");
  EXPECT_EQ(o.description, "Harbour chatter");
  EXPECT_EQ(o.origin, "Harbour origin");
  EXPECT_EQ(o.read_acs, ">=10");
  EXPECT_EQ(o.write_acs, ">=20");

  Image out{};
  records::EncodeAreaOverride(o, out.data());
  EXPECT_EQ(out, image);
}

TEST(AreaOverrideTest, FieldWithoutNulIsReadBoundedAndLongTextsAreCut) {
  Image image{};
  // All 40 bytes are filled, so decoding has to stop at the field's width and gives 40 characters.
  // Encoding reserves the last byte for a NUL, which is why 39 come back below.
  for (std::size_t i = 2; i < 42; ++i) image[i] = 'N';  // area number fills its field
  records::AreaOverride o;
  records::DecodeAreaOverride(image.data(), o);
  EXPECT_EQ(o.area_number, std::string(40, 'N'));
  EXPECT_EQ(o.tag, "");

  // The origin field covers bytes 143 to 204: 61 characters fit and the NUL takes byte 204. Text
  // written past that would run into the read ACS at 205.
  o.origin = std::string(100, 'O');
  Image out{};
  records::EncodeAreaOverride(o, out.data());
  EXPECT_EQ(bytes::GetText(out.data() + 143, 62), std::string(61, 'O'));
  EXPECT_EQ(out[204], 0);
  EXPECT_EQ(out[205], 0);  // the read ACS behind it stays empty
  EXPECT_EQ(bytes::GetText(out.data() + 2, 40), std::string(39, 'N'));
}

}  // namespace

namespace {

// Over a zeroed raw image the fields alone give the builder's bytes; over
// the raw image they were read from, the unused tail comes back too.
TEST(AreaOverrideTest, ByteBuilderRecordEncodesBackFromItsFieldsAndKeepsTheTail) {
  qvtest::OverrideFields fields;
  fields.flags = records::kOverrideLeftOut | records::kOverrideCarriedFlag;
  fields.write_acs = ">=50";
  const std::string plain = qvtest::BuildAreaOverride(fields);
  fields.pokes = {{287, 0x11}, {1023, 0x22}};
  const std::string with_tail = qvtest::BuildAreaOverride(fields);

  records::AreaOverride o;
  records::DecodeAreaOverride(qvtest::ImageBytes(with_tail), o);
  EXPECT_EQ(o.flags, 0x0018);
  EXPECT_EQ(o.tag, "HARBOUR_CHAT");
  EXPECT_EQ(o.write_acs, ">=50");

  Image out{};
  records::EncodeAreaOverride(o, out.data());
  EXPECT_EQ(std::string(out.begin(), out.end()), with_tail);
  o.raw.fill(0);
  records::EncodeAreaOverride(o, out.data());
  EXPECT_EQ(std::string(out.begin(), out.end()), plain);
}

}  // namespace
