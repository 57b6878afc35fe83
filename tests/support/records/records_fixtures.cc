/*
 * Each builder starts from a zeroed image of fixed size, places its fields at absolute offsets and
 * ends with Finish, which applies the pokes and copies the bytes out. Whatever no call writes
 * therefore stays zero. The Put helpers lay out one element of a repeated group, and the loops
 * that call them supply its position. Field writes are not range-checked, so offsets and sizes
 * have to stay inside the image.
 */
#include "tests/support/records/records_fixtures.h"

#include "platform/bytes/byte_field.h"

namespace qvtest {

namespace {

// A zeroed image that the field writers below fill in.
class Image {
 public:
  explicit Image(std::size_t size) : bytes_(size, 0) {}
  std::uint8_t* At(std::size_t offset) { return bytes_.data() + offset; }
  void Text(std::size_t offset, std::size_t size, const std::string& text) { bytes::PutText(At(offset), size, text); }
  void U8(std::size_t offset, std::uint8_t v) { bytes_[offset] = v; }
  void Char(std::size_t offset, char c) { bytes_[offset] = static_cast<std::uint8_t>(c); }
  void U16(std::size_t offset, std::uint16_t v) { bytes::PutU16(At(offset), v); }
  void U32(std::size_t offset, std::uint32_t v) { bytes::PutU32(At(offset), v); }
  void S32(std::size_t offset, std::int32_t v) { bytes::PutS32(At(offset), v); }
  void Address(std::size_t offset, const FixtureAddress& a) {
    // Four words make 8 bytes: the address at 216 ends just before the log file at 224.
    for (std::size_t i = 0; i < a.size(); ++i) U16(offset + 2 * i, a[i]);
  }
  std::string Finish(const BytePokes& pokes) {
    // Pokes go in list order, so a later one wins at the same offset. An offset beyond the image
    // throws std::out_of_range.
    for (const auto& [offset, value] : pokes) bytes_.at(offset) = value;
    return std::string(bytes_.begin(), bytes_.end());
  }

 private:
  std::vector<std::uint8_t> bytes_;
};

// One element is 189 bytes, its last byte at 188; the stride in BuildDoorConfig has to match.
void PutArchiver(Image& image, std::size_t at, const ArchiverFields& a) {
  image.Text(at + 0, 4, a.name);
  image.Text(at + 4, 25, a.description);
  image.Char(at + 29, a.hotkey);
  image.Text(at + 30, 79, a.compress);
  image.Text(at + 109, 79, a.decompress);
  image.U8(at + 188, a.default_flag);
}

// One element is 201 bytes, with the flags in the last.
void PutProtocol(Image& image, std::size_t at, const ProtocolFields& p) {
  image.Text(at + 0, 41, p.description);
  image.Char(at + 41, p.hotkey);
  image.Text(at + 42, 79, p.receive);
  image.Text(at + 121, 79, p.send);
  image.U8(at + 200, p.flags);
}

// Entries are 5 bytes, a flag byte and then an unaligned CRC. All 512 of them cover 812 to 3371 of
// the caller's record.
void PutSelection(Image& image, std::size_t index, const SelectionFields& s) {
  image.U8(812 + 5 * index, s.flags);
  image.U32(812 + 5 * index + 1, s.tag_crc);
}

}  // namespace

std::string BuildDoorConfig(const ConfigFields& c) {
  Image image(kConfigFixtureSize);
  image.Text(0, 71, c.bbs_name);
  image.Text(71, 31, c.sysop_name);
  image.Text(133, 65, c.default_origin);
  image.Text(198, 9, c.packet_id);
  image.Address(216, c.address);
  image.Text(224, 61, c.log_file);
  image.Text(285, 61, c.work_directory);
  image.Text(346, 61, c.download_directory);
  image.Text(407, 61, c.upload_directory);
  image.Text(468, 61, c.swap_directory);
  image.Text(529, 61, c.echotoss_path);
  image.Text(590, 61, c.local_work_directory);
  image.Text(651, 61, c.local_download_directory);
  image.Text(712, 61, c.local_upload_directory);
  for (std::size_t i = 0; i < 5; ++i) {
    // A bulletin's file name and its access string lie in separate tables and are paired by index.
    // The names end at 838, where the message limit begins; the access strings end at 6957, where
    // the gateway's begins.
    image.Text(773 + 13 * i, 13, c.bulletin_files[i]);
    image.Text(6752 + 41 * i, 41, c.bulletin_acs[i]);
  }
  image.U16(838, c.message_limit);
  image.U8(840, c.max_request_files);
  image.U8(841, c.new_files_days);
  for (std::size_t i = 0; i < 15; ++i) {
    // Two parallel tables of fifteen 32-bit values: the first ends at 902 and the second at 962,
    // where the options follow.
    image.S32(842 + 4 * i, c.max_packet_kb[i]);
    image.S32(902 + 4 * i, c.max_messages[i]);
  }
  image.U32(962, c.options);
  image.U8(966, c.swap_methods);
  image.U8(967, c.direct_video);
  for (std::size_t i = 0; i < 6; ++i) image.U8(968 + i, c.log_classes[i]);
  image.U16(974, c.unlisted_cost);
  image.U16(976, c.forced_netmail_attributes);
  // Eight archivers end at 978 + 8 * 189 = 2490, where the protocols start; ten protocols end at
  // 2490 + 10 * 201 = 4500.
  for (std::size_t i = 0; i < 8; ++i) PutArchiver(image, 978 + 189 * i, c.archivers[i]);
  for (std::size_t i = 0; i < 10; ++i) PutProtocol(image, 2490 + 201 * i, c.protocols[i]);
  image.U16(4500, c.internal_protocols);
  // The hotkeys take 4502 to 4509; the bytes from there to 4517 stay zero.
  for (std::size_t i = 0; i < 8; ++i) image.Char(4502 + i, c.internal_hotkeys[i]);
  image.Char(4518, c.default_protocol_hotkey);
  image.U8(4519, c.gateway_active);
  image.Text(4520, 6, c.gateway_area_number);
  image.Text(4526, 21, c.gateway_area_tag);
  image.Text(4547, 50, c.gateway_description);
  image.Text(4597, 21, c.gateway_netmail_tag);
  image.Address(4618, c.gateway_address);
  image.Text(4626, 36, c.gateway_to_name);
  image.Text(4662, 32, c.gateway_first_line);
  image.U16(4694, c.gateway_attributes);
  image.U16(4696, c.gateway_options);
  image.U16(4698, c.gateway_cost);
  image.U8(4700, c.line_mode);
  image.Text(kConfigFixtureBbsTypeField, 16, c.bbs_type);
  image.Text(6160, 61, c.max_prm_path);
  image.Text(6221, 13, c.local_flag_file);
  image.Text(6234, 13, c.net_flag_file);
  image.Text(6247, 13, c.echo_flag_file);
  // Twelve strings of 41 bytes end at 6752, right where the bulletin access strings begin.
  for (std::size_t i = 0; i < 12; ++i) image.Text(6260 + 41 * i, 41, c.acs[i]);
  image.Text(6957, 41, c.gateway_acs);
  // These are the last four bytes of the 8192-byte image.
  image.U32(8188, c.unpack_limit_kb);
  return image.Finish(c.pokes);
}

std::string BuildDoorUser(const DoorUserFields& u) {
  Image image(kDoorUserFixtureSize);
  image.U8(0, u.deletion_mark);
  image.Text(1, 37, u.login_name);
  image.Text(38, 37, u.alias);
  image.Text(75, 21, u.password);
  image.U8(96, u.password_kind);
  image.U16(97, u.options);
  for (std::size_t i = 0; i < 3; ++i) {
    image.U8(99 + i, u.auto_macros[i]);
    // The three macros run from 125 to 364, up against the archiver hotkey.
    image.Text(125 + 80 * i, 80, u.macros[i]);
  }
  image.U8(102, u.expert);
  image.U8(103, u.hotkeys);
  image.U8(104, u.extended_info);
  image.U8(105, u.graphics_off);
  image.S32(106, u.max_packet_bytes);
  image.S32(110, u.last_session);
  image.S32(114, u.last_download);
  image.S32(118, u.packet_day);
  // The cast keeps the bit pattern of a negative counter: -1 is stored as 0xFFFF.
  image.U16(122, static_cast<std::uint16_t>(u.extension_counter));
  image.U8(124, u.packets_today);
  image.Char(365, u.archiver_hotkey);
  image.Text(366, 4, u.archiver_name);
  image.Char(370, u.protocol_hotkey);
  image.Text(371, 21, u.protocol_name);
  for (std::size_t i = 0; i < 10; ++i) {
    // Keywords end at 602 and filters at 812, where the selection entries begin.
    image.Text(392 + 21 * i, 21, u.keywords[i]);
    image.Text(602 + 21 * i, 21, u.filters[i]);
  }
  // `next` runs through all four steps, so each of the 512 entries is written once. With two
  // selections and one entry behind the mark, 0 and 1 are the selections, 2 is the mark, 3 is the
  // extra entry and 4 to 511 are filler.
  std::size_t next = 0;
  for (; next < u.selections.size() && next < 512; ++next) PutSelection(image, next, u.selections[next]);
  // A list of 512 fills the table, leaving no room for a mark or for anything behind it; further
  // selections are dropped.
  if (next < 512) PutSelection(image, next++, {0, kSelectionFixtureEndMark});
  for (std::size_t i = 0; i < u.behind_end_mark.size() && next < 512; ++i) {
    PutSelection(image, next++, u.behind_end_mark[i]);
  }
  // The filler has to be written out, because a zeroed entry would carry CRC 0 instead of all
  // ones.
  for (; next < 512; ++next) PutSelection(image, next, {0, kSelectionFixtureEndMark});
  return image.Finish(u.pokes);
}

std::string BuildDoorUserFile(const std::vector<DoorUserFields>& users) {
  std::string file;
  // Every record has the same size, so caller i starts at 4096 * i.
  for (const DoorUserFields& u : users) file += BuildDoorUser(u);
  return file;
}

std::string BuildAreaOverride(const OverrideFields& o) {
  Image image(kOverrideFixtureSize);
  image.U16(0, o.flags);
  image.Text(2, 40, o.area_number);
  image.Text(42, 40, o.tag);
  image.Text(82, 61, o.description);
  image.Text(143, 62, o.origin);
  image.Text(205, 41, o.read_acs);
  // The named fields end at 287; the rest of the 1024 bytes is zero unless poked.
  image.Text(246, 41, o.write_acs);
  return image.Finish(o.pokes);
}

// The pointer borrows from the string, so the image must stay alive and unchanged while a decoder
// reads it.
const std::uint8_t* ImageBytes(const std::string& image) {
  return reinterpret_cast<const std::uint8_t*>(image.data());
}

}  // namespace qvtest
