// QVMAIL.PRM: the door's whole configuration, one raw record of exactly
// 8192 bytes with eight archiver and ten external-protocol definitions
// inside. The setup program writes it whole; the door loads it whole and
// never writes it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/support/fido_address.h"

namespace records {

inline constexpr std::size_t kDoorConfigSize = 8192;
inline constexpr std::size_t kArchiverEntrySize = 189;
inline constexpr std::size_t kArchiverCount = 8;
inline constexpr std::size_t kProtocolEntrySize = 201;
inline constexpr std::size_t kProtocolCount = 10;
inline constexpr std::size_t kInternalProtocolCount = 8;
inline constexpr std::size_t kSpeedClassCount = 15;
inline constexpr std::size_t kBulletinCount = 5;
inline constexpr std::size_t kLogClassCount = 6;
inline constexpr std::size_t kAcsStringCount = 12;
inline constexpr char kBbsTypeText[] = "Maximus 3.0";
inline constexpr char kDefaultConfigName[] = "QVMAIL.PRM";

namespace config_field {
inline constexpr std::size_t kBbsName = 0, kBbsNameSize = 71;
inline constexpr std::size_t kSysopName = 71, kSysopNameSize = 31;
inline constexpr std::size_t kDefaultOrigin = 133, kDefaultOriginSize = 65;
inline constexpr std::size_t kPacketId = 198, kPacketIdSize = 9;
inline constexpr std::size_t kAddress = 216;  // 4 x u16
inline constexpr std::size_t kPathSize = 61;
inline constexpr std::size_t kLogFile = 224;
inline constexpr std::size_t kWorkDirectory = 285;
inline constexpr std::size_t kDownloadDirectory = 346;
inline constexpr std::size_t kUploadDirectory = 407;
inline constexpr std::size_t kSwapDirectory = 468;
inline constexpr std::size_t kEchoTossPath = 529;
inline constexpr std::size_t kLocalWorkDirectory = 590;
inline constexpr std::size_t kLocalDownloadDirectory = 651;
inline constexpr std::size_t kLocalUploadDirectory = 712;
inline constexpr std::size_t kBulletinFiles = 773, kBulletinFileSize = 13;
inline constexpr std::size_t kMessageLimit = 838;      // u16
inline constexpr std::size_t kMaxRequestFiles = 840;   // u8
inline constexpr std::size_t kNewFilesDays = 841;      // u8
inline constexpr std::size_t kMaxPacketKb = 842;       // 15 x s32
inline constexpr std::size_t kMaxMessages = 902;       // 15 x s32
inline constexpr std::size_t kOptions = 962;           // u32
inline constexpr std::size_t kSwapMethods = 966;       // u8
inline constexpr std::size_t kDirectVideo = 967;       // u8
inline constexpr std::size_t kLogClasses = 968;        // 6 x u8
inline constexpr std::size_t kUnlistedCost = 974;      // u16
inline constexpr std::size_t kForcedNetmailAttributes = 976;  // u16
inline constexpr std::size_t kArchivers = 978;
inline constexpr std::size_t kProtocols = 2490;
inline constexpr std::size_t kInternalProtocols = 4500;        // u16
inline constexpr std::size_t kInternalHotkeys = 4502;          // 8 chars
inline constexpr std::size_t kDefaultProtocolHotkey = 4518;    // char
inline constexpr std::size_t kGatewayActive = 4519;            // u8
inline constexpr std::size_t kGatewayAreaNumber = 4520, kGatewayAreaNumberSize = 6;
inline constexpr std::size_t kGatewayAreaTag = 4526, kGatewayAreaTagSize = 21;
inline constexpr std::size_t kGatewayDescription = 4547, kGatewayDescriptionSize = 50;
inline constexpr std::size_t kGatewayNetmailTag = 4597, kGatewayNetmailTagSize = 21;
inline constexpr std::size_t kGatewayAddress = 4618;           // 4 x u16
inline constexpr std::size_t kGatewayToName = 4626, kGatewayToNameSize = 36;
inline constexpr std::size_t kGatewayFirstLine = 4662, kGatewayFirstLineSize = 32;
inline constexpr std::size_t kGatewayAttributes = 4694;        // u16
inline constexpr std::size_t kGatewayOptions = 4696;           // u16
inline constexpr std::size_t kGatewayCost = 4698;              // u16
// Taken from the unused bytes behind the gateway fields (zero in older files).
inline constexpr std::size_t kLineMode = 4700;                 // u8
inline constexpr std::size_t kBbsType = 6144, kBbsTypeSize = 16;
inline constexpr std::size_t kMaxPrmPath = 6160;
inline constexpr std::size_t kFlagFileSize = 13;
inline constexpr std::size_t kLocalFlagFile = 6221;
inline constexpr std::size_t kNetFlagFile = 6234;
inline constexpr std::size_t kEchoFlagFile = 6247;
inline constexpr std::size_t kAcsStrings = 6260, kAcsSize = 41;
inline constexpr std::size_t kBulletinAcs = 6752;
inline constexpr std::size_t kGatewayAcs = 6957;
// In bytes the record leaves unused: the most a reply packet may unpack to,
// in kilobytes of 1024 bytes (u32); 0 gives kDefaultUnpackLimitKb.
inline constexpr std::size_t kUnpackLimitKb = 8188;
}  // namespace config_field

inline constexpr std::uint32_t kDefaultUnpackLimitKb = 64 * 1024;

namespace archiver_field {
inline constexpr std::size_t kName = 0, kNameSize = 4;
inline constexpr std::size_t kDescription = 4, kDescriptionSize = 25;
inline constexpr std::size_t kHotkey = 29;
inline constexpr std::size_t kCompress = 30, kCommandSize = 79;
inline constexpr std::size_t kDecompress = 109;
inline constexpr std::size_t kDefaultFlag = 188;
}  // namespace archiver_field

namespace protocol_field {
inline constexpr std::size_t kDescription = 0, kDescriptionSize = 41;
inline constexpr std::size_t kHotkey = 41;
inline constexpr std::size_t kReceive = 42, kCommandSize = 79;
inline constexpr std::size_t kSend = 121;
inline constexpr std::size_t kFlags = 200;
}  // namespace protocol_field

// Option bits at offset 962.
inline constexpr std::uint32_t kOptionNoGoodbye = 0x01;
inline constexpr std::uint32_t kOptionKeepLineOnInactivity = 0x02;
inline constexpr std::uint32_t kOptionKeepLineOnTimeLimit = 0x04;
inline constexpr std::uint32_t kOptionAllAreasCommand = 0x08;
inline constexpr std::uint32_t kOptionLocalKeepsOldPackets = 0x10;
inline constexpr std::uint32_t kOptionLocalDeletesNewPacket = 0x20;
inline constexpr std::uint32_t kOptionNoNewFiles = 0x40;
inline constexpr std::uint32_t kOptionDashedLogStyle = 0x80;

// Swap method bits at offset 966.
inline constexpr std::uint8_t kSwapEms = 0x01;
inline constexpr std::uint8_t kSwapXms = 0x02;
inline constexpr std::uint8_t kSwapDisk = 0x04;

inline constexpr std::uint8_t kProtocolBatch = 0x01;

// The caller's line (offset 4700): as it is, or framed as telnet (a BBS that
// hands the door the caller's TCP socket with telnet still spoken on it).
inline constexpr std::uint8_t kLineModePlain = 0;
inline constexpr std::uint8_t kLineModeTelnet = 1;

// The twelve access-control strings at 6260, by what they grant.
enum AcsIndex : std::size_t {
  kAcsSeeAllPrivate = 0,
  kAcsForwarding = 1,
  kAcsControlLines = 2,
  kAcsUnlistedNetmail = 3,
  kAcsCrash = 4,
  kAcsFileRequest = 5,
  kAcsFileAttach = 6,
  kAcsKillSent = 7,
  kAcsHold = 8,
  kAcsDirect = 9,
  kAcsImmediate = 10,
  kAcsAttribute8000 = 11,
};

struct ArchiverEntry {
  std::string name;
  std::string description;
  char hotkey = 0;  // 0 = unused
  std::string compress_command;
  std::string decompress_command;
  std::uint8_t default_flag = 0;  // 1 = default for new callers

  // In use when the hotkey is neither 0 nor a blank.
  bool InUse() const { return hotkey != 0 && hotkey != ' '; }
};

struct ProtocolEntry {
  std::string description;
  char hotkey = 0;  // 0 = inactive
  std::string receive_command;
  std::string send_command;
  std::uint8_t flags = 0;

  bool IsBatch() const { return (flags & kProtocolBatch) != 0; }
};

// The built-in protocols by slot: the enable bit at offset 4500, the hotkey
// a new configuration gives them (stored at 4502 + slot) and the letter of
// their line on the setup program's Protocols screen, whose order differs
// from the slots'.
struct InternalProtocolSlot {
  std::size_t slot;
  const char* name;
  std::uint16_t bit;
  char default_hotkey;
  char screen_letter;
};
inline constexpr std::array<InternalProtocolSlot, kInternalProtocolCount> kInternalProtocolSlots{{
    {0, "Zmodem", 0x01, 'Z', 'A'},
    {1, "Ymodem-G", 0x04, 'G', 'C'},
    {2, "Ymodem", 0x02, 'Y', 'D'},
    {3, "Ymodem-1K", 0x08, 'K', 'E'},
    {4, "Xmodem-1K", 0x10, '1', 'F'},
    {5, "Xmodem-CRC", 0x40, 'X', 'G'},
    {6, "Xmodem-Checksum", 0x20, 'C', 'H'},
    {7, "ZedZap", 0x80, '8', 'B'},
}};

struct DoorConfig {
  std::string bbs_name;
  std::string sysop_name;
  std::string default_origin;
  std::string packet_id;
  support::FidoAddress address;
  std::string log_file;
  std::string work_directory;
  std::string download_directory;
  std::string upload_directory;
  std::string swap_directory;
  std::string echotoss_path;
  std::string local_work_directory;
  std::string local_download_directory;
  std::string local_upload_directory;
  std::array<std::string, kBulletinCount> bulletin_files;
  std::uint16_t message_limit = 0xFFFF;
  std::uint8_t max_request_files = 0;
  std::uint8_t new_files_days = 0;
  std::array<std::int32_t, kSpeedClassCount> max_packet_kb{};
  std::array<std::int32_t, kSpeedClassCount> max_messages{};
  std::uint32_t options = 0;
  std::uint8_t swap_methods = 0;
  std::uint8_t direct_video = 0;
  std::array<std::uint8_t, kLogClassCount> log_classes{};  // ':' '+' '@' '!' '*' '='
  std::uint16_t unlisted_cost = 0;
  std::uint16_t forced_netmail_attributes = 0;
  std::array<ArchiverEntry, kArchiverCount> archivers;
  std::array<ProtocolEntry, kProtocolCount> protocols;
  std::uint16_t internal_protocols = 0;
  std::array<char, kInternalProtocolCount> internal_hotkeys{};
  char default_protocol_hotkey = 0;
  std::uint8_t gateway_active = 0;
  std::string gateway_area_number;
  std::string gateway_area_tag;
  std::string gateway_description;
  std::string gateway_netmail_tag;
  support::FidoAddress gateway_address;
  std::string gateway_to_name;
  std::string gateway_first_line;
  std::uint16_t gateway_attributes = 0;
  std::uint16_t gateway_options = 0;
  std::uint16_t gateway_cost = 0;
  std::uint8_t line_mode = kLineModePlain;
  std::string bbs_type;
  std::string max_prm_path;
  std::string local_flag_file;
  std::string net_flag_file;
  std::string echo_flag_file;
  std::array<std::string, kAcsStringCount> acs;
  std::array<std::string, kBulletinCount> bulletin_acs;
  std::string gateway_acs;
  std::uint32_t unpack_limit_kb = 0;  // 0: kDefaultUnpackLimitKb
  // The record as it was read; reserved and unused bytes are written back
  // from here unchanged.
  std::array<std::uint8_t, kDoorConfigSize> raw{};
};

void DecodeArchiverEntry(const std::uint8_t* image, ArchiverEntry& out);
void EncodeArchiverEntry(const ArchiverEntry& in, std::uint8_t* image);
void DecodeProtocolEntry(const std::uint8_t* image, ProtocolEntry& out);
void EncodeProtocolEntry(const ProtocolEntry& in, std::uint8_t* image);

// Decodes the 8192 bytes at `image`.
void DecodeDoorConfig(const std::uint8_t* image, DoorConfig& out);
// Encodes into 8192 bytes at `image`: the raw bytes, then every field over
// them, texts cut to their fields and NUL-padded.
void EncodeDoorConfig(const DoorConfig& in, std::uint8_t* image);

// The most a reply packet may unpack to, in bytes.
std::uint64_t UnpackLimitBytes(const DoorConfig& config);

// A slot is usable when its bit at 4500 is set.
bool InternalProtocolEnabled(const DoorConfig& config, std::size_t slot);

// The archiver a new caller gets: the last entry with the default flag,
// else entry 0.
std::size_t DefaultArchiverIndex(const DoorConfig& config);

enum class ConfigLoad {
  kOk,
  kCannotOpen,
  kWrongSize,     // the file is not exactly 8192 bytes
  kWrongBbsType,  // the text at 6144 is not "Maximus 3.0" (config.bbs_type holds it)
};

// The door's load: the file must be exactly 8192 bytes and carry
// "Maximus 3.0" at 6144. `config` is filled whenever the bytes were read.
ConfigLoad LoadDoorConfigFile(std::string_view dos_path, DoorConfig& config);

// The setup program's load: the image is zeroed, then up to 8192 bytes are
// read (a shorter file leaves zeros, a longer one is cut). False when the
// file cannot be opened.
bool ReadConfigForEditing(std::string_view dos_path, DoorConfig& config);

// The setup program's save: stores "Maximus 3.0" at 6144, then creates or
// truncates the file and writes exactly 8192 bytes. False on any failure.
bool SaveConfigFile(std::string_view dos_path, DoorConfig& config);

}  // namespace records
