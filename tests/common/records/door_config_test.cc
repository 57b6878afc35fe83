/*
 * Checks the codec of the door's 8192-byte configuration record and the functions that load and
 * save its file. A table of cases stores one field at a time in a zeroed image, decodes it, checks
 * the member and encodes it back, which pins each offset in both directions. The file tests set
 * two loaders against each other: the door's refuses a file of the wrong size or BBS type, while
 * the one for editing accepts both, and a save then writes a file that the door takes. Further
 * tests cover the rules on top of the fields, such as default limits, the default archiver and the
 * bits of the internal protocols.
 */
#include "common/records/door_config.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "platform/bytes/byte_field.h"
#include "tests/support/common/temp_dir.h"
#include "tests/support/records/records_fixtures.h"

namespace {

using records::DoorConfig;
using Image = std::array<std::uint8_t, records::kDoorConfigSize>;

void PutText(Image& image, std::size_t offset, std::size_t size, const std::string& text) {
  bytes::PutText(image.data() + offset, size, text);
}

// One field: where it lies, what the test stores there, and how the decoded
// record shows it.
struct FieldCase {
  // The name is given to SCOPED_TRACE, so a failure tells which field is misplaced.
  const char* name;
  std::function<void(Image&)> store;
  std::function<void(const DoorConfig&)> check;
};

// Offsets and widths are written out as numbers and not taken from the codec, so a shifted layout
// shows up as a failure. A new field needs an entry here with the offset it has on disk.
std::vector<FieldCase> ConfigFields() {
  using bytes::PutS32;
  using bytes::PutU16;
  using bytes::PutU32;
  return {
      {"bbs name", [](Image& i) { PutText(i, 0, 71, "Quiet Harbour BBS"); },
       [](const DoorConfig& c) { EXPECT_EQ(c.bbs_name, "Quiet Harbour BBS"); }},
      {"sysop name", [](Image& i) { PutText(i, 71, 31, "Ann Sysop"); },
       [](const DoorConfig& c) { EXPECT_EQ(c.sysop_name, "Ann Sysop"); }},
      {"default origin", [](Image& i) { PutText(i, 133, 65, "Harbour origin"); },
       [](const DoorConfig& c) { EXPECT_EQ(c.default_origin, "Harbour origin"); }},
      {"packet id", [](Image& i) { PutText(i, 198, 9, "HARBOUR"); },
       [](const DoorConfig& c) { EXPECT_EQ(c.packet_id, "HARBOUR"); }},
      {"address",
       [](Image& i) {
         // Four 16-bit words in the order zone, net, node and point, here 1:234/56.7. All four
         // values differ, so swapped words would be noticed.
         PutU16(i.data() + 216, 1);
         PutU16(i.data() + 218, 234);
         PutU16(i.data() + 220, 56);
         PutU16(i.data() + 222, 7);
       },
       [](const DoorConfig& c) { EXPECT_EQ(c.address, (support::FidoAddress{1, 234, 56, 7})); }},
      {"log file", [](Image& i) { PutText(i, 224, 61, "C:\\QV\\QVMAX%N.LOG"); },
       [](const DoorConfig& c) { EXPECT_EQ(c.log_file, "C:\\QV\\QVMAX%N.LOG"); }},
      {"work", [](Image& i) { PutText(i, 285, 61, "W\\"); },
       [](const DoorConfig& c) { EXPECT_EQ(c.work_directory, "W\\"); }},
      {"download", [](Image& i) { PutText(i, 346, 61, "D\\"); },
       [](const DoorConfig& c) { EXPECT_EQ(c.download_directory, "D\\"); }},
      {"upload", [](Image& i) { PutText(i, 407, 61, "U\\"); },
       [](const DoorConfig& c) { EXPECT_EQ(c.upload_directory, "U\\"); }},
      {"swap", [](Image& i) { PutText(i, 468, 61, "S\\"); },
       [](const DoorConfig& c) { EXPECT_EQ(c.swap_directory, "S\\"); }},
      {"echotoss", [](Image& i) { PutText(i, 529, 61, "ECHOTOSS.LOG"); },
       [](const DoorConfig& c) { EXPECT_EQ(c.echotoss_path, "ECHOTOSS.LOG"); }},
      {"local work", [](Image& i) { PutText(i, 590, 61, "LW\\"); },
       [](const DoorConfig& c) { EXPECT_EQ(c.local_work_directory, "LW\\"); }},
      {"local download", [](Image& i) { PutText(i, 651, 61, "LD\\"); },
       [](const DoorConfig& c) { EXPECT_EQ(c.local_download_directory, "LD\\"); }},
      {"local upload", [](Image& i) { PutText(i, 712, 61, "LU\\"); },
       [](const DoorConfig& c) { EXPECT_EQ(c.local_upload_directory, "LU\\"); }},
      {"bulletins",
       [](Image& i) {
         // The names are 13 bytes apart, enough for an 8.3 file name and its NUL. The fifth starts
         // at 773 + 52 = 825 and ends at 838, right where the message limit begins.
         PutText(i, 773, 13, "READER1.NWS");
         PutText(i, 773 + 4 * 13, 13, "LAST.NWS");
       },
       [](const DoorConfig& c) {
         EXPECT_EQ(c.bulletin_files[0], "READER1.NWS");
         EXPECT_EQ(c.bulletin_files[4], "LAST.NWS");
       }},
      {"message limit", [](Image& i) { PutU16(i.data() + 838, 0xFFFF); },
       [](const DoorConfig& c) { EXPECT_EQ(c.message_limit, 0xFFFF); }},
      {"request files", [](Image& i) { i[840] = 5; }, [](const DoorConfig& c) { EXPECT_EQ(c.max_request_files, 5); }},
      {"new files days", [](Image& i) { i[841] = 30; }, [](const DoorConfig& c) { EXPECT_EQ(c.new_files_days, 30); }},
      {"packet limits",
       [](Image& i) {
         // Signed 32-bit entries, so -1 must come back as -1. Entry 14 lies at 842 + 56 = 898 and
         // ends at 902, where the message limits start.
         PutS32(i.data() + 842, -1);
         PutS32(i.data() + 842 + 14 * 4, 777);
       },
       [](const DoorConfig& c) {
         EXPECT_EQ(c.max_packet_kb[0], -1);
         EXPECT_EQ(c.max_packet_kb[14], 777);
       }},
      {"message limits",
       [](Image& i) {
         // Entry 12 lies at 902 + 48 = 950. Checking the first entry and a late one shows both the
         // start and the spacing of the table.
         PutS32(i.data() + 902, 3000);
         PutS32(i.data() + 902 + 12 * 4, 50);
       },
       [](const DoorConfig& c) {
         EXPECT_EQ(c.max_messages[0], 3000);
         EXPECT_EQ(c.max_messages[12], 50);
       }},
      {"options", [](Image& i) { PutU32(i.data() + 962, 0x000000D5); },
       [](const DoorConfig& c) { EXPECT_EQ(c.options, 0xD5u); }},
      {"swap methods", [](Image& i) { i[966] = 0x04; }, [](const DoorConfig& c) { EXPECT_EQ(c.swap_methods, 0x04); }},
      {"direct video", [](Image& i) { i[967] = 1; }, [](const DoorConfig& c) { EXPECT_EQ(c.direct_video, 1); }},
      {"log classes",
       [](Image& i) {
         // One byte per class, from 968 to 973. Class 1 is left at zero so that the check also
         // catches a value that spreads to its neighbour.
         i[968] = 1;
         i[973] = 1;
       },
       [](const DoorConfig& c) {
         EXPECT_EQ(c.log_classes[0], 1);
         EXPECT_EQ(c.log_classes[1], 0);
         EXPECT_EQ(c.log_classes[5], 1);
       }},
      {"unlisted cost", [](Image& i) { PutU16(i.data() + 974, 100); },
       [](const DoorConfig& c) { EXPECT_EQ(c.unlisted_cost, 100); }},
      {"forced attributes", [](Image& i) { PutU16(i.data() + 976, 0x1081); },
       [](const DoorConfig& c) { EXPECT_EQ(c.forced_netmail_attributes, 0x1081); }},
      {"archiver 7",
       [](Image& i) {
         // An entry takes 4 + 25 + 1 + 79 + 79 + 1 = 189 bytes, so entry 7 starts at 978 + 1323 =
         // 2301. It ends at 2490, which is where the protocol table begins.
         const std::size_t a = 978 + 7 * 189;
         PutText(i, a + 0, 4, "ZIP");
         PutText(i, a + 4, 25, "Zip archives");
         i[a + 29] = 'Z';
         PutText(i, a + 30, 79, "zip -j @F @I");
         PutText(i, a + 109, 79, "unzip -o @F -d @I");
         i[a + 188] = 1;
       },
       [](const DoorConfig& c) {
         const auto& a = c.archivers[7];
         EXPECT_EQ(a.name, "ZIP");
         EXPECT_EQ(a.description, "Zip archives");
         EXPECT_EQ(a.hotkey, 'Z');
         EXPECT_EQ(a.compress_command, "zip -j @F @I");
         EXPECT_EQ(a.decompress_command, "unzip -o @F -d @I");
         EXPECT_EQ(a.default_flag, 1);
         EXPECT_TRUE(a.InUse());
         // Entry 6 is still all zeros, and a zero hotkey marks a free slot.
         EXPECT_FALSE(c.archivers[6].InUse());
       }},
      {"protocol 9",
       [](Image& i) {
         // An entry takes 41 + 1 + 79 + 79 + 1 = 201 bytes, so entry 9 starts at 2490 + 1809 =
         // 4299 and ends at 4500, the offset of the internal protocol bits.
         const std::size_t p = 2490 + 9 * 201;
         PutText(i, p + 0, 41, "Outside Zmodem");
         i[p + 41] = 'O';
         PutText(i, p + 42, 79, "rz %P");
         PutText(i, p + 121, 79, "sz %F");
         i[p + 200] = 0x01;
       },
       [](const DoorConfig& c) {
         const auto& p = c.protocols[9];
         EXPECT_EQ(p.description, "Outside Zmodem");
         EXPECT_EQ(p.hotkey, 'O');
         EXPECT_EQ(p.receive_command, "rz %P");
         EXPECT_EQ(p.send_command, "sz %F");
         EXPECT_TRUE(p.IsBatch());
       }},
      {"internal protocols", [](Image& i) { PutU16(i.data() + 4500, 0x00FF); },
       [](const DoorConfig& c) { EXPECT_EQ(c.internal_protocols, 0x00FF); }},
      {"internal hotkeys",
       [](Image& i) {
         // Eight hotkeys, one byte each, at 4502 to 4509; the first and the last are set.
         i[4502] = 'Z';
         i[4509] = '8';
       },
       [](const DoorConfig& c) {
         EXPECT_EQ(c.internal_hotkeys[0], 'Z');
         EXPECT_EQ(c.internal_hotkeys[7], '8');
       }},
      {"default protocol", [](Image& i) { i[4518] = 'Z'; },
       [](const DoorConfig& c) { EXPECT_EQ(c.default_protocol_hotkey, 'Z'); }},
      {"gateway",
       [](Image& i) {
         // The point of the gateway address, the word at 4624, is left at zero, and the check
         // expects it as the 0 in the fourth place.
         i[4519] = 1;
         PutText(i, 4520, 6, "INET");
         PutText(i, 4526, 21, "INTERNET_EMAIL");
         PutText(i, 4547, 50, "Internet E-Mail Gateway Messages");
         PutText(i, 4597, 21, "NETMAIL");
         PutU16(i.data() + 4618, 1);
         PutU16(i.data() + 4620, 1);
         PutU16(i.data() + 4622, 31);
         PutText(i, 4626, 36, "UUCP");
         PutText(i, 4662, 32, "To: @T@");
         PutU16(i.data() + 4694, 0x0081);
         PutU16(i.data() + 4696, 0x0001);
         PutU16(i.data() + 4698, 25);
       },
       [](const DoorConfig& c) {
         EXPECT_EQ(c.gateway_active, 1);
         EXPECT_EQ(c.gateway_area_number, "INET");
         EXPECT_EQ(c.gateway_area_tag, "INTERNET_EMAIL");
         EXPECT_EQ(c.gateway_description, "Internet E-Mail Gateway Messages");
         EXPECT_EQ(c.gateway_netmail_tag, "NETMAIL");
         EXPECT_EQ(c.gateway_address, (support::FidoAddress{1, 1, 31, 0}));
         EXPECT_EQ(c.gateway_to_name, "UUCP");
         EXPECT_EQ(c.gateway_first_line, "To: @T@");
         EXPECT_EQ(c.gateway_attributes, 0x0081);
         EXPECT_EQ(c.gateway_options, 0x0001);
         EXPECT_EQ(c.gateway_cost, 25);
       }},
      {"unpack limit", [](Image& i) { PutU32(i.data() + 8188, 2048); },
       [](const DoorConfig& c) {
         // The record keeps the limit in kilobytes and UnpackLimitBytes turns it into bytes: 2048
         // becomes 2097152. The field fills the last four bytes of the record, 8188 to 8191.
         EXPECT_EQ(c.unpack_limit_kb, 2048u);
         EXPECT_EQ(records::UnpackLimitBytes(c), 2048u * 1024);
       }},
      {"bbs type", [](Image& i) { PutText(i, 6144, 16, "Maximus 3.0"); },
       [](const DoorConfig& c) { EXPECT_EQ(c.bbs_type, "Maximus 3.0"); }},
      {"max.prm", [](Image& i) { PutText(i, 6160, 61, "C:\\MAX\\MAX.PRM"); },
       [](const DoorConfig& c) { EXPECT_EQ(c.max_prm_path, "C:\\MAX\\MAX.PRM"); }},
      {"flag files",
       [](Image& i) {
         // Three 13-byte names in a row, local, net and echo, that end at 6260 where the access
         // strings begin.
         PutText(i, 6221, 13, "LOCAL.FLG");
         PutText(i, 6234, 13, "NET.FLG");
         PutText(i, 6247, 13, "ECHO.FLG");
       },
       [](const DoorConfig& c) {
         EXPECT_EQ(c.local_flag_file, "LOCAL.FLG");
         EXPECT_EQ(c.net_flag_file, "NET.FLG");
         EXPECT_EQ(c.echo_flag_file, "ECHO.FLG");
       }},
      {"access strings",
       [](Image& i) {
         // All access strings are 41 bytes wide and lie in one run: entry 11 starts at 6260 + 451
         // = 6711 and ends at 6752, the first bulletin string. The fifth bulletin string starts at
         // 6916 and ends at 6957, where the gateway's own string follows.
         PutText(i, 6260, 41, ">=65000");
         PutText(i, 6260 + 11 * 41, 41, "Sysop");
         PutText(i, 6752, 41, "0");
         PutText(i, 6752 + 4 * 41, 41, ">=100");
         PutText(i, 6957, 41, "Sysop|=20");
       },
       [](const DoorConfig& c) {
         EXPECT_EQ(c.acs[records::kAcsSeeAllPrivate], ">=65000");
         EXPECT_EQ(c.acs[records::kAcsAttribute8000], "Sysop");
         EXPECT_EQ(c.bulletin_acs[0], "0");
         EXPECT_EQ(c.bulletin_acs[4], ">=100");
         EXPECT_EQ(c.gateway_acs, "Sysop|=20");
       }},
  };
}

// Each case gets a fresh zeroed image, so the comparison at the end also fails if the codec writes
// a non-zero byte outside the field under test.
TEST(DoorConfigTest, EveryFieldDecodesFromItsOffsetAndEncodesBackThere) {
  for (const FieldCase& field : ConfigFields()) {
    SCOPED_TRACE(field.name);
    Image image{};
    field.store(image);
    DoorConfig config;
    records::DecodeDoorConfig(image.data(), config);
    field.check(config);
    // Encoded over a zeroed raw image, the decoded record gives back
    // exactly those bytes: the field lands where it came from.
    config.raw.fill(0);
    Image out{};
    records::EncodeDoorConfig(config, out.data());
    EXPECT_EQ(out, image);
  }
}

TEST(DoorConfigTest, RoundTripKeepsReservedAndUnusedBytes) {
  Image image;
  // Multiplying by the odd number 7 gives 256 different values in a row before the pattern
  // repeats, so bytes copied from a slightly wrong offset would not match.
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7 + 3);
  // Text fields need their NUL to survive a round trip unchanged; every
  // byte after it must come back too.
  DoorConfig config;
  records::DecodeDoorConfig(image.data(), config);
  Image out{};
  records::EncodeDoorConfig(config, out.data());
  // Most of these are the ends of gaps between fields: 102 and 132 lie between the sysop name and
  // the origin, 207 and 215 between the packet id and the address, 4510 and 4517 behind the
  // internal hotkeys. Bytes 4700 and 8191 belong to the line mode and the unpack limit, which must
  // bring back odd values unchanged too.
  for (std::size_t offset : {102u, 132u, 207u, 215u, 4510u, 4517u, 4700u, 6143u, 6998u, 8191u}) {
    EXPECT_EQ(out[offset], image[offset]) << "offset " << offset;
  }
}

TEST(DoorConfigTest, LineModeLivesInTheFirstUnusedByteAfterTheGateway) {
  Image image{};
  image[4700] = records::kLineModeTelnet;
  DoorConfig config;
  records::DecodeDoorConfig(image.data(), config);
  EXPECT_EQ(config.line_mode, records::kLineModeTelnet);
  // Plain mode is stored as 0, the same value the byte has in a zeroed record. Since the image
  // held the Telnet value before, this also shows that the member wins over the raw copy when
  // encoding.
  config.line_mode = records::kLineModePlain;
  Image out{};
  records::EncodeDoorConfig(config, out.data());
  EXPECT_EQ(out[4700], 0);
  EXPECT_EQ(out[4701], 0);
}

TEST(DoorConfigTest, TextsAreCutToTheirFieldAndNulPadded) {
  DoorConfig config;
  // The temporary image is gone after this statement. That does no harm, because the record keeps
  // its own copy of the bytes in raw.
  records::DecodeDoorConfig(Image{}.data(), config);
  config.packet_id = "MUCHTOOLONGID";
  // With 0xAA in all raw bytes, a NUL written by the codec can be told from a byte it left alone.
  // Packet id takes bytes 198 to 206, so 8 characters and a NUL are what fits.
  config.raw.fill(0xAA);
  Image out{};
  records::EncodeDoorConfig(config, out.data());
  EXPECT_EQ(bytes::GetText(out.data() + 198, 9), "MUCHTOOL");
  EXPECT_EQ(out[206], 0);
  EXPECT_EQ(out[207], 0xAA);  // the reserved field behind it is untouched
}

TEST(DoorConfigTest, AnUnsetUnpackLimitIsTheDefault) {
  DoorConfig config;
  // A limit of 0 stands for the default and not for "nothing may be unpacked". The expected
  // product is widened to 64 bits before multiplying: 65536 * 1024 = 67108864.
  EXPECT_EQ(records::UnpackLimitBytes(config), std::uint64_t{records::kDefaultUnpackLimitKb} * 1024);
  EXPECT_EQ(records::kDefaultUnpackLimitKb, 64u * 1024) << "64 MiB";
}

TEST(DoorConfigTest, DefaultArchiverIsTheLastFlaggedEntryElseTheFirst) {
  DoorConfig config;
  // With no entry flagged the answer is index 0, so callers get a valid index even from an empty
  // table. With entries 2 and 5 both flagged, the later one is chosen.
  EXPECT_EQ(records::DefaultArchiverIndex(config), 0u);
  config.archivers[2].default_flag = 1;
  config.archivers[5].default_flag = 1;
  EXPECT_EQ(records::DefaultArchiverIndex(config), 5u);
}

// Only the door's answer depends on the size; the load for editing has to succeed in all three
// cases, so it has no column.
struct SizeCase {
  std::size_t size;
  records::ConfigLoad door_result;
};

TEST(DoorConfigTest, DoorRefusesAnyOtherSizeWhileSetupLoadsAndSavesEight192) {
  for (const SizeCase& c : {SizeCase{8191, records::ConfigLoad::kWrongSize},
                            SizeCase{8192, records::ConfigLoad::kOk},
                            SizeCase{8193, records::ConfigLoad::kWrongSize}}) {
    SCOPED_TRACE(c.size);
    qvtest::TempDir dir;
    std::string bytes_on_disk(c.size, '\0');
    // The door checks the BBS type as well, so a valid one is stored here to leave the size as the
    // only ground for a refusal.
    bytes_on_disk.replace(6144, 11, "Maximus 3.0");
    bytes_on_disk[0] = 'Q';
    // This byte lies past the record, where a save has to drop it.
    if (c.size > 8192) bytes_on_disk[8192] = 'X';
    const std::string path = dir.WriteFile("QVMAIL.PRM", bytes_on_disk);

    DoorConfig door;
    EXPECT_EQ(records::LoadDoorConfigFile(path, door), c.door_result);

    DoorConfig setup;
    ASSERT_TRUE(records::ReadConfigForEditing(path, setup));
    EXPECT_EQ(setup.bbs_name, "Q");
    // Saving brings the file to exactly 8192 bytes, whether the old one was a byte short or a byte
    // long. This is how a file that the door refuses gets repaired.
    ASSERT_TRUE(records::SaveConfigFile(path, setup));
    const std::string saved = dir.ReadFile("QVMAIL.PRM");
    ASSERT_EQ(saved.size(), 8192u);
    // Only 8191 bytes are compared, because the shortest of the three files has no more than that.
    EXPECT_EQ(saved.substr(0, 8191), bytes_on_disk.substr(0, 8191));
    EXPECT_EQ(records::LoadDoorConfigFile(path, door), records::ConfigLoad::kOk);
  }
}

TEST(DoorConfigTest, OtherBbsTypeIsRefusedByTheDoorAndRestoredBySave) {
  qvtest::TempDir dir;
  std::string bytes_on_disk(8192, '\0');
  bytes_on_disk.replace(6144, 10, "Other 1.00");
  const std::string path = dir.WriteFile("QVMAIL.PRM", bytes_on_disk);
  DoorConfig config;
  EXPECT_EQ(records::LoadDoorConfigFile(path, config), records::ConfigLoad::kWrongBbsType);
  // The record is filled in even though the load was refused, so a caller can still show the type
  // it found.
  EXPECT_EQ(config.bbs_type, "Other 1.00");
  // The record in memory still says "Other 1.00" at this point, so it is the save that puts the
  // supported type into the file.
  ASSERT_TRUE(records::SaveConfigFile(path, config));
  EXPECT_EQ(records::LoadDoorConfigFile(path, config), records::ConfigLoad::kOk);
  // The explicit length of 16 is needed: built from the literal alone, the string would stop at
  // the first NUL and the padding would not be compared.
  EXPECT_EQ(dir.ReadFile("QVMAIL.PRM").substr(6144, 16), std::string("Maximus 3.0\0\0\0\0\0", 16));
}

TEST(DoorConfigTest, MissingFileIsReportedToBothPrograms) {
  qvtest::TempDir dir;
  DoorConfig config;
  // The door gets a result of its own for a missing file, apart from wrong size and wrong type,
  // while the load for editing only says that it failed.
  EXPECT_EQ(records::LoadDoorConfigFile(dir / "NONE.PRM", config), records::ConfigLoad::kCannotOpen);
  EXPECT_FALSE(records::ReadConfigForEditing(dir / "NONE.PRM", config));
}

}  // namespace

namespace {

// The fixture builder lays out every field on its own; the codec must read
// its preset configuration and write back the same bytes from the fields
// alone.
TEST(DoorConfigTest, PresetConfigurationMatchesTheByteBuilderBothWays) {
  qvtest::ConfigFields fields;
  // Entries behind the first of each table are filled too, so that a wrong entry size, which entry
  // 0 cannot show, makes the comparison fail.
  fields.protocols[3] = {"Outside Batch", 'O', "rx %F", "sx %F", 0x01};
  fields.archivers[1] = {"TST", "Test packer", 'T', "pack @F @I", "unpack @F", 0};
  const std::string built = qvtest::BuildDoorConfig(fields);
  ASSERT_EQ(built.size(), records::kDoorConfigSize);

  DoorConfig config;
  records::DecodeDoorConfig(qvtest::ImageBytes(built), config);
  EXPECT_EQ(config.bbs_type, records::kBbsTypeText);
  EXPECT_EQ(config.work_directory, "C:\\QV\\WORK%N\\");
  EXPECT_EQ(config.max_packet_kb[12], -1);
  EXPECT_EQ(config.max_messages[13], 0);
  EXPECT_EQ(config.archivers[0].compress_command, "ZIP.EXE -j @F @I");
  EXPECT_EQ(config.archivers[1].hotkey, 'T');
  EXPECT_EQ(config.protocols[3].send_command, "sx %F");
  EXPECT_EQ(config.acs[records::kAcsImmediate], ">=65000");
  EXPECT_EQ(config.gateway_address, (support::FidoAddress{1, 1, 31, 0}));

  // Without the raw bytes the encoder has only the members to work from, so a field that is
  // decoded but not encoded comes out as zeros and breaks the comparison.
  config.raw.fill(0);
  Image out{};
  records::EncodeDoorConfig(config, out.data());
  EXPECT_EQ(std::string(out.begin(), out.end()), built);
}

TEST(DoorConfigTest, ArchiverIsInUseUnlessItsHotkeyIsZeroOrBlank) {
  // The first element spells out std::pair so that the compiler can deduce the type of the list;
  // the plain braces after it are then converted to that type.
  for (const auto& [hotkey, in_use] : {std::pair{'\0', false}, {' ', false}, {'Z', true}, {'7', true}}) {
    records::ArchiverEntry entry;
    entry.hotkey = hotkey;
    // The hotkey is printed as a number, since a NUL or a blank would be unreadable in the failure
    // message.
    EXPECT_EQ(entry.InUse(), in_use) << static_cast<int>(hotkey);
  }
}

// Each slot has its own bit, and a new configuration stores each slot's
// default hotkey at its own place.
TEST(DoorConfigTest, InternalProtocolSlotsFollowTheirBitsAndPresetHotkeys) {
  DoorConfig preset;
  records::DecodeDoorConfig(qvtest::ImageBytes(qvtest::BuildDoorConfig({})), preset);
  std::uint16_t all_bits = 0;
  for (const records::InternalProtocolSlot& s : records::kInternalProtocolSlots) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(preset.internal_hotkeys[s.slot], s.default_hotkey);
    // The bits of earlier slots are collected in all_bits, so a bit used twice is caught at the
    // second slot that claims it.
    EXPECT_EQ(all_bits & s.bit, 0);
    all_bits = static_cast<std::uint16_t>(all_bits | s.bit);

    DoorConfig only;
    // With a single bit set, exactly one slot may report itself enabled. Trying all slots against
    // all bits catches a mix-up of slot number and bit position.
    only.internal_protocols = s.bit;
    for (std::size_t slot = 0; slot < records::kInternalProtocolCount; ++slot) {
      EXPECT_EQ(records::InternalProtocolEnabled(only, slot), slot == s.slot) << slot;
    }
  }
  // A new configuration switches on all slots of the table and sets no bit that lacks a slot.
  EXPECT_EQ(all_bits, preset.internal_protocols);
  // This is why code must take the bit from the table and not compute it as 1 << slot, which would
  // give 0x02 here.
  EXPECT_EQ(records::kInternalProtocolSlots[1].bit, 0x04);  // Ymodem-G is not the next bit up
  EXPECT_EQ(records::kInternalProtocolSlots[7].screen_letter, 'B');
  // The count is one past the last slot. Such a number must give false even though the preset has
  // all slots enabled.
  EXPECT_FALSE(records::InternalProtocolEnabled(preset, records::kInternalProtocolCount));
}

TEST(DoorConfigTest, SetupLoadOfAShortFileReadsTheMissingBytesAsZero) {
  qvtest::TempDir dir;
  qvtest::ConfigFields fields;
  fields.gateway_acs = "Sysop";  // starts 3 bytes before the cut
  std::string built = qvtest::BuildDoorConfig(fields);
  // The cut at 6960 falls inside the gateway access string, which begins at 6957. The BBS type at
  // 6144 lies before it and must load in full.
  const std::string path = dir.WriteFile("QVMAIL.PRM", built.substr(0, 6960));
  DoorConfig config;
  ASSERT_TRUE(records::ReadConfigForEditing(path, config));
  EXPECT_EQ(config.bbs_type, records::kBbsTypeText);
  EXPECT_EQ(config.gateway_acs, "Sys");  // 6957..6959 were in the file, the rest reads as NULs
  // The last byte of the raw copy was not in the file. It has to be 0 because a later save writes
  // the raw bytes out.
  EXPECT_EQ(config.raw[8191], 0);
}

}  // namespace
