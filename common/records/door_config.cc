/*
 * Turns the door's 8192-byte configuration record into a DoorConfig and back, and loads and saves
 * that record as a file. Both directions work from the same offsets, so a field added to the
 * decoder needs its twin in the encoder, or edits to it are lost on save. Decoding keeps a copy of
 * the whole image in raw and encoding starts from that copy, which carries bytes without a field
 * through a load, edit and save. Two loaders share the decoder: a strict one that reports why a
 * file is refused, and a lenient one for editing that accepts short files and does not check the
 * BBS type.
 */
#include "common/records/door_config.h"

#include <cstring>

#include "platform/bytes/byte_field.h"
#include "platform/fs/dos_fs.h"

namespace records {

namespace {

using namespace config_field;

// Four u16 values in 8 bytes, in the order zone, net, node, point. PutAddress writes the same
// order, so the two must change together.
support::FidoAddress GetAddress(const std::uint8_t* p) {
  return {bytes::GetU16(p), bytes::GetU16(p + 2), bytes::GetU16(p + 4), bytes::GetU16(p + 6)};
}

void PutAddress(std::uint8_t* p, const support::FidoAddress& a) {
  bytes::PutU16(p, a.zone);
  bytes::PutU16(p + 2, a.net);
  bytes::PutU16(p + 4, a.node);
  bytes::PutU16(p + 6, a.point);
}

// Path fields share one width of 61 bytes, so the offset alone selects the field: the log file at
// 224 ends where the work directory begins, at 285.
std::string GetPath(const std::uint8_t* image, std::size_t offset) {
  return bytes::GetText(image + offset, kPathSize);
}

void PutPath(std::uint8_t* image, std::size_t offset, const std::string& text) {
  bytes::PutText(image + offset, kPathSize, text);
}

}  // namespace

// The field names are pulled in inside the function because archiver_field and protocol_field both
// define kDescription, kHotkey and kCommandSize; opening both for the whole file would make those
// names ambiguous. Offsets count from the start of the entry, not of the record.
void DecodeArchiverEntry(const std::uint8_t* image, ArchiverEntry& out) {
  using namespace archiver_field;
  out.name = bytes::GetText(image + kName, kNameSize);
  out.description = bytes::GetText(image + kDescription, kDescriptionSize);
  // A byte above 127 may become a negative char here; the cast back to u8 in the encoder restores
  // the same byte.
  out.hotkey = static_cast<char>(image[kHotkey]);
  out.compress_command = bytes::GetText(image + kCompress, kCommandSize);
  out.decompress_command = bytes::GetText(image + kDecompress, kCommandSize);
  out.default_flag = image[kDefaultFlag];
}

// Writes the fields of one 189-byte entry: the decompress command at 109 runs 79 bytes up to the
// flag at 188, the last byte.
void EncodeArchiverEntry(const ArchiverEntry& in, std::uint8_t* image) {
  using namespace archiver_field;
  bytes::PutText(image + kName, kNameSize, in.name);
  bytes::PutText(image + kDescription, kDescriptionSize, in.description);
  image[kHotkey] = static_cast<std::uint8_t>(in.hotkey);
  bytes::PutText(image + kCompress, kCommandSize, in.compress_command);
  bytes::PutText(image + kDecompress, kCommandSize, in.decompress_command);
  image[kDefaultFlag] = in.default_flag;
}

// Same scheme as the archiver entry, but with 201 bytes: the send command at 121 ends just before
// the flags at 200.
void DecodeProtocolEntry(const std::uint8_t* image, ProtocolEntry& out) {
  using namespace protocol_field;
  out.description = bytes::GetText(image + kDescription, kDescriptionSize);
  out.hotkey = static_cast<char>(image[kHotkey]);
  out.receive_command = bytes::GetText(image + kReceive, kCommandSize);
  out.send_command = bytes::GetText(image + kSend, kCommandSize);
  out.flags = image[kFlags];
}

void EncodeProtocolEntry(const ProtocolEntry& in, std::uint8_t* image) {
  using namespace protocol_field;
  bytes::PutText(image + kDescription, kDescriptionSize, in.description);
  image[kHotkey] = static_cast<std::uint8_t>(in.hotkey);
  bytes::PutText(image + kReceive, kCommandSize, in.receive_command);
  bytes::PutText(image + kSend, kCommandSize, in.send_command);
  image[kFlags] = in.flags;
}

// Assigns each field of `out`, so nothing of an earlier configuration survives in it. Values are
// taken as stored, without range checks.
void DecodeDoorConfig(const std::uint8_t* image, DoorConfig& out) {
  // EncodeDoorConfig starts from this copy; without it the bytes between the known fields would be
  // lost on the next save.
  std::memcpy(out.raw.data(), image, kDoorConfigSize);
  out.bbs_name = bytes::GetText(image + kBbsName, kBbsNameSize);
  out.sysop_name = bytes::GetText(image + kSysopName, kSysopNameSize);
  out.default_origin = bytes::GetText(image + kDefaultOrigin, kDefaultOriginSize);
  out.packet_id = bytes::GetText(image + kPacketId, kPacketIdSize);
  out.address = GetAddress(image + kAddress);
  out.log_file = GetPath(image, kLogFile);
  out.work_directory = GetPath(image, kWorkDirectory);
  out.download_directory = GetPath(image, kDownloadDirectory);
  out.upload_directory = GetPath(image, kUploadDirectory);
  out.swap_directory = GetPath(image, kSwapDirectory);
  out.echotoss_path = GetPath(image, kEchoTossPath);
  out.local_work_directory = GetPath(image, kLocalWorkDirectory);
  out.local_download_directory = GetPath(image, kLocalDownloadDirectory);
  out.local_upload_directory = GetPath(image, kLocalUploadDirectory);
  // A bulletin's file name and its access string lie in separate tables and belong together by
  // index: bulletin 2 has its name at 773 + 2 * 13 = 799 and its access string at 6752 + 2 * 41 =
  // 6834.
  for (std::size_t i = 0; i < kBulletinCount; ++i) {
    out.bulletin_files[i] = bytes::GetText(image + kBulletinFiles + i * kBulletinFileSize, kBulletinFileSize);
    out.bulletin_acs[i] = bytes::GetText(image + kBulletinAcs + i * kAcsSize, kAcsSize);
  }
  out.message_limit = bytes::GetU16(image + kMessageLimit);
  out.max_request_files = image[kMaxRequestFiles];
  out.new_files_days = image[kNewFilesDays];
  // Two parallel tables of 15 four-byte values, one behind the other: 842 + 15 * 4 = 902, where
  // the second begins.
  for (std::size_t i = 0; i < kSpeedClassCount; ++i) {
    out.max_packet_kb[i] = bytes::GetS32(image + kMaxPacketKb + 4 * i);
    out.max_messages[i] = bytes::GetS32(image + kMaxMessages + 4 * i);
  }
  out.options = bytes::GetU32(image + kOptions);
  out.swap_methods = image[kSwapMethods];
  out.direct_video = image[kDirectVideo];
  for (std::size_t i = 0; i < kLogClassCount; ++i) out.log_classes[i] = image[kLogClasses + i];
  out.unlisted_cost = bytes::GetU16(image + kUnlistedCost);
  out.forced_netmail_attributes = bytes::GetU16(image + kForcedNetmailAttributes);
  // Entry i starts at 978 + i * 189. The eight entries end at 2490, exactly where the protocols
  // begin, so neither the entry size nor the count can grow without overwriting them.
  for (std::size_t i = 0; i < kArchiverCount; ++i) {
    DecodeArchiverEntry(image + kArchivers + i * kArchiverEntrySize, out.archivers[i]);
  }
  // Ten entries of 201 bytes fill 2490 up to 4500, the offset of the internal protocol bits.
  for (std::size_t i = 0; i < kProtocolCount; ++i) {
    DecodeProtocolEntry(image + kProtocols + i * kProtocolEntrySize, out.protocols[i]);
  }
  out.internal_protocols = bytes::GetU16(image + kInternalProtocols);
  for (std::size_t i = 0; i < kInternalProtocolCount; ++i) {
    out.internal_hotkeys[i] = static_cast<char>(image[kInternalHotkeys + i]);
  }
  out.default_protocol_hotkey = static_cast<char>(image[kDefaultProtocolHotkey]);
  out.gateway_active = image[kGatewayActive];
  out.gateway_area_number = bytes::GetText(image + kGatewayAreaNumber, kGatewayAreaNumberSize);
  out.gateway_area_tag = bytes::GetText(image + kGatewayAreaTag, kGatewayAreaTagSize);
  out.gateway_description = bytes::GetText(image + kGatewayDescription, kGatewayDescriptionSize);
  out.gateway_netmail_tag = bytes::GetText(image + kGatewayNetmailTag, kGatewayNetmailTagSize);
  out.gateway_address = GetAddress(image + kGatewayAddress);
  out.gateway_to_name = bytes::GetText(image + kGatewayToName, kGatewayToNameSize);
  out.gateway_first_line = bytes::GetText(image + kGatewayFirstLine, kGatewayFirstLineSize);
  out.gateway_attributes = bytes::GetU16(image + kGatewayAttributes);
  out.gateway_options = bytes::GetU16(image + kGatewayOptions);
  out.gateway_cost = bytes::GetU16(image + kGatewayCost);
  // A stored 0 stays 0 here and goes back as 0 on save; UnpackLimitBytes puts in the default when
  // the limit is used.
  out.unpack_limit_kb = bytes::GetU32(image + kUnpackLimitKb);
  out.line_mode = image[kLineMode];
  out.bbs_type = bytes::GetText(image + kBbsType, kBbsTypeSize);
  out.max_prm_path = GetPath(image, kMaxPrmPath);
  out.local_flag_file = bytes::GetText(image + kLocalFlagFile, kFlagFileSize);
  out.net_flag_file = bytes::GetText(image + kNetFlagFile, kFlagFileSize);
  out.echo_flag_file = bytes::GetText(image + kEchoFlagFile, kFlagFileSize);
  // Twelve strings of 41 bytes end at 6260 + 492 = 6752, where the bulletins' access strings
  // start.
  for (std::size_t i = 0; i < kAcsStringCount; ++i) {
    out.acs[i] = bytes::GetText(image + kAcsStrings + i * kAcsSize, kAcsSize);
  }
  out.gateway_acs = bytes::GetText(image + kGatewayAcs, kAcsSize);
}

void EncodeDoorConfig(const DoorConfig& in, std::uint8_t* image) {
  // Must come first, since it fills the whole image and would wipe out any field written before
  // it. A DoorConfig that was never decoded has a zeroed raw, so its unused bytes become zero.
  std::memcpy(image, in.raw.data(), kDoorConfigSize);
  bytes::PutText(image + kBbsName, kBbsNameSize, in.bbs_name);
  bytes::PutText(image + kSysopName, kSysopNameSize, in.sysop_name);
  bytes::PutText(image + kDefaultOrigin, kDefaultOriginSize, in.default_origin);
  bytes::PutText(image + kPacketId, kPacketIdSize, in.packet_id);
  PutAddress(image + kAddress, in.address);
  PutPath(image, kLogFile, in.log_file);
  PutPath(image, kWorkDirectory, in.work_directory);
  PutPath(image, kDownloadDirectory, in.download_directory);
  PutPath(image, kUploadDirectory, in.upload_directory);
  PutPath(image, kSwapDirectory, in.swap_directory);
  PutPath(image, kEchoTossPath, in.echotoss_path);
  PutPath(image, kLocalWorkDirectory, in.local_work_directory);
  PutPath(image, kLocalDownloadDirectory, in.local_download_directory);
  PutPath(image, kLocalUploadDirectory, in.local_upload_directory);
  for (std::size_t i = 0; i < kBulletinCount; ++i) {
    bytes::PutText(image + kBulletinFiles + i * kBulletinFileSize, kBulletinFileSize, in.bulletin_files[i]);
    bytes::PutText(image + kBulletinAcs + i * kAcsSize, kAcsSize, in.bulletin_acs[i]);
  }
  bytes::PutU16(image + kMessageLimit, in.message_limit);
  image[kMaxRequestFiles] = in.max_request_files;
  image[kNewFilesDays] = in.new_files_days;
  for (std::size_t i = 0; i < kSpeedClassCount; ++i) {
    bytes::PutS32(image + kMaxPacketKb + 4 * i, in.max_packet_kb[i]);
    bytes::PutS32(image + kMaxMessages + 4 * i, in.max_messages[i]);
  }
  bytes::PutU32(image + kOptions, in.options);
  image[kSwapMethods] = in.swap_methods;
  image[kDirectVideo] = in.direct_video;
  for (std::size_t i = 0; i < kLogClassCount; ++i) image[kLogClasses + i] = in.log_classes[i];
  bytes::PutU16(image + kUnlistedCost, in.unlisted_cost);
  bytes::PutU16(image + kForcedNetmailAttributes, in.forced_netmail_attributes);
  for (std::size_t i = 0; i < kArchiverCount; ++i) {
    EncodeArchiverEntry(in.archivers[i], image + kArchivers + i * kArchiverEntrySize);
  }
  for (std::size_t i = 0; i < kProtocolCount; ++i) {
    EncodeProtocolEntry(in.protocols[i], image + kProtocols + i * kProtocolEntrySize);
  }
  bytes::PutU16(image + kInternalProtocols, in.internal_protocols);
  for (std::size_t i = 0; i < kInternalProtocolCount; ++i) {
    image[kInternalHotkeys + i] = static_cast<std::uint8_t>(in.internal_hotkeys[i]);
  }
  image[kDefaultProtocolHotkey] = static_cast<std::uint8_t>(in.default_protocol_hotkey);
  image[kGatewayActive] = in.gateway_active;
  bytes::PutText(image + kGatewayAreaNumber, kGatewayAreaNumberSize, in.gateway_area_number);
  bytes::PutText(image + kGatewayAreaTag, kGatewayAreaTagSize, in.gateway_area_tag);
  bytes::PutText(image + kGatewayDescription, kGatewayDescriptionSize, in.gateway_description);
  bytes::PutText(image + kGatewayNetmailTag, kGatewayNetmailTagSize, in.gateway_netmail_tag);
  PutAddress(image + kGatewayAddress, in.gateway_address);
  bytes::PutText(image + kGatewayToName, kGatewayToNameSize, in.gateway_to_name);
  bytes::PutText(image + kGatewayFirstLine, kGatewayFirstLineSize, in.gateway_first_line);
  bytes::PutU16(image + kGatewayAttributes, in.gateway_attributes);
  bytes::PutU16(image + kGatewayOptions, in.gateway_options);
  bytes::PutU16(image + kGatewayCost, in.gateway_cost);
  bytes::PutU32(image + kUnpackLimitKb, in.unpack_limit_kb);
  image[kLineMode] = in.line_mode;
  bytes::PutText(image + kBbsType, kBbsTypeSize, in.bbs_type);
  PutPath(image, kMaxPrmPath, in.max_prm_path);
  bytes::PutText(image + kLocalFlagFile, kFlagFileSize, in.local_flag_file);
  bytes::PutText(image + kNetFlagFile, kFlagFileSize, in.net_flag_file);
  bytes::PutText(image + kEchoFlagFile, kFlagFileSize, in.echo_flag_file);
  for (std::size_t i = 0; i < kAcsStringCount; ++i) {
    bytes::PutText(image + kAcsStrings + i * kAcsSize, kAcsSize, in.acs[i]);
  }
  bytes::PutText(image + kGatewayAcs, kAcsSize, in.gateway_acs);
}

// With 0 stored the result is 65536 * 1024 = 67108864 bytes.
std::uint64_t UnpackLimitBytes(const DoorConfig& config) {
  const std::uint32_t kb = config.unpack_limit_kb != 0 ? config.unpack_limit_kb : kDefaultUnpackLimitKb;
  // Widened before multiplying: in 32 bits a limit of 4194304 KB would wrap to 0.
  return std::uint64_t{kb} * 1024;
}

// The bit comes from the slot table because it is not simply 1 shifted by the slot: slot 1 has
// 0x04 and slot 2 has 0x02, so a mask of 0x05 enables slots 0 and 1. The table is indexed by
// position, so its rows must stay in slot order. A slot of 8 or more gives false before the table
// is touched.
bool InternalProtocolEnabled(const DoorConfig& config, std::size_t slot) {
  return slot < kInternalProtocolCount && (config.internal_protocols & kInternalProtocolSlots[slot].bit) != 0;
}

// The result is a valid index even when no entry is flagged, so it does not tell whether that
// archiver is in use.
std::size_t DefaultArchiverIndex(const DoorConfig& config) {
  std::size_t index = 0;
  for (std::size_t i = 0; i < kArchiverCount; ++i) {
    // No break, so a later flag wins: with entries 2 and 5 flagged the result is 5.
    if (config.archivers[i].default_flag != 0) index = i;
  }
  return index;
}

ConfigLoad LoadDoorConfigFile(std::string_view dos_path, DoorConfig& config) {
  dosfs::File file = dosfs::File::Open(dos_path, dosfs::kRead);
  if (!file.IsOpen()) return ConfigLoad::kCannotOpen;
  // Checked before reading because a read of 8192 bytes would not notice that the file is longer.
  if (file.Size() != static_cast<std::int64_t>(kDoorConfigSize)) return ConfigLoad::kWrongSize;
  std::array<std::uint8_t, kDoorConfigSize> image{};
  // A failed or short read is reported as a wrong size too, and `config` is left untouched.
  if (file.Read(image.data(), image.size()) != static_cast<std::int64_t>(image.size())) {
    return ConfigLoad::kWrongSize;
  }
  DecodeDoorConfig(image.data(), config);
  // The comparison is exact, including case. On a mismatch `config` is already decoded, so the
  // caller can show the text that was found.
  return config.bbs_type == kBbsTypeText ? ConfigLoad::kOk : ConfigLoad::kWrongBbsType;
}

// A read error also gives false, and on false `config` keeps its former content.
bool ReadConfigForEditing(std::string_view dos_path, DoorConfig& config) {
  dosfs::File file = dosfs::File::Open(dos_path, dosfs::kRead);
  if (!file.IsOpen()) return false;
  std::array<std::uint8_t, kDoorConfigSize> image{};
  // Only a negative count is a failure; an empty file succeeds and decodes as a record of zeros.
  if (file.Read(image.data(), image.size()) < 0) return false;
  DecodeDoorConfig(image.data(), config);
  return true;
}

// Changes the caller's `config` as well, by setting bbs_type; config.raw is not refreshed, which
// does no harm because the fields are laid over it again at each save.
bool SaveConfigFile(std::string_view dos_path, DoorConfig& config) {
  // Set before encoding so that the text reaches the image; LoadDoorConfigFile refuses a file
  // without it.
  config.bbs_type = kBbsTypeText;
  std::array<std::uint8_t, kDoorConfigSize> image{};
  EncodeDoorConfig(config, image.data());
  return dosfs::WriteWholeFile(dos_path, image.data(), image.size());
}

}  // namespace records
