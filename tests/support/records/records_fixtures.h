// Byte builders for the door's own files: the configuration record
// (QVMAIL.PRM), caller records (QVMAIL.USR) and area override records
// (OVERRIDE.QV). Every builder lays its bytes out at the record's offsets on
// its own, without the codecs of common/records, so that tests of the codecs
// and of the programs above them check against an independent image.
// The defaults make a working configuration and an ordinary caller.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qvtest {

inline constexpr std::size_t kConfigFixtureSize = 8192;
inline constexpr std::size_t kConfigFixtureBbsTypeField = 6144;
inline constexpr std::size_t kDoorUserFixtureSize = 4096;
inline constexpr std::size_t kOverrideFixtureSize = 1024;
inline constexpr std::uint32_t kSelectionFixtureEndMark = 0xFFFFFFFF;

// Single bytes stored last, over everything else: for reserved and unused
// bytes, damaged fields and texts without their NUL.
using BytePokes = std::vector<std::pair<std::size_t, std::uint8_t>>;

// Zone, net, node, point.
using FixtureAddress = std::array<std::uint16_t, 4>;

struct ArchiverFields {
  std::string name{};
  std::string description{};
  char hotkey = 0;
  std::string compress{};
  std::string decompress{};
  std::uint8_t default_flag = 0;
};

struct ProtocolFields {
  std::string description{};
  char hotkey = 0;
  std::string receive{};
  std::string send{};
  std::uint8_t flags = 0;
};

// The defaults are a new configuration's presets as installed in "C:\QV".
struct ConfigFields {
  std::string bbs_name = "Quiet Harbour BBS";
  std::string sysop_name = "Ada Sysop";
  std::string default_origin = "Quiet Harbour BBS";
  std::string packet_id = "HARBOUR";
  FixtureAddress address = {1, 234, 56, 0};
  std::string log_file = "C:\\QV\\QVMAX%N.LOG";
  std::string work_directory = "C:\\QV\\WORK%N\\";
  std::string download_directory = "C:\\QV\\DOWN%N\\";
  std::string upload_directory = "C:\\QV\\UP%N\\";
  std::string swap_directory = "C:\\QV\\";
  std::string echotoss_path = "C:\\MAX\\ECHOTOSS.LOG";
  std::string local_work_directory{};
  std::string local_download_directory{};
  std::string local_upload_directory{};
  std::array<std::string, 5> bulletin_files = {"READER1.NWS", "", "", "", ""};
  std::uint16_t message_limit = 0xFFFF;
  std::uint8_t max_request_files = 5;
  std::uint8_t new_files_days = 30;
  std::array<std::int32_t, 15> max_packet_kb = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 0};
  std::array<std::int32_t, 15> max_messages = {3000, 3000, 3000, 3000, 3000, 3000, 3000, 3000,
                                               3000, 3000, 3000, 3000, 3000, 0,    0};
  std::uint32_t options = 0x10;
  std::uint8_t swap_methods = 0x04;
  std::uint8_t direct_video = 1;
  std::array<std::uint8_t, 6> log_classes = {1, 1, 1, 1, 1, 1};  // ':' '+' '@' '!' '*' '='
  std::uint16_t unlisted_cost = 100;
  std::uint16_t forced_netmail_attributes = 0;
  std::array<ArchiverFields, 8> archivers = {
      ArchiverFields{"ZIP", "ZIP v2.x", 'Z', "ZIP.EXE -j @F @I", "UNZIP.EXE -j @F", 1}};
  std::array<ProtocolFields, 10> protocols{};
  std::uint16_t internal_protocols = 0x00FF;
  std::array<char, 8> internal_hotkeys = {'Z', 'G', 'Y', 'K', '1', 'X', 'C', '8'};
  char default_protocol_hotkey = 'Z';
  std::uint8_t gateway_active = 0;
  std::string gateway_area_number = "INET";
  std::string gateway_area_tag = "INTERNET_EMAIL";
  std::string gateway_description = "Internet E-Mail Gateway Messages";
  std::string gateway_netmail_tag{};
  FixtureAddress gateway_address = {1, 1, 31, 0};
  std::string gateway_to_name = "UUCP";
  std::string gateway_first_line = "To: @T@";
  std::uint16_t gateway_attributes = 0x0081;
  std::uint16_t gateway_options = 0;
  std::uint16_t gateway_cost = 0;
  std::uint8_t line_mode = 0;  // 4700: 1 frames the line as telnet
  std::string bbs_type = "Maximus 3.0";
  std::string max_prm_path = "C:\\MAX\\MAX.PRM";
  std::string local_flag_file{};
  std::string net_flag_file{};
  std::string echo_flag_file{};
  std::array<std::string, 12> acs = {">=65000", ">=65000", ">=65000", ">=65000", ">=65000", ">=65000",
                                     ">=65000", ">=65000", ">=65000", ">=65000", ">=65000", ">=65000"};
  std::array<std::string, 5> bulletin_acs = {"0", "", "", "", ""};
  std::string gateway_acs = "Sysop";
  std::uint32_t unpack_limit_kb = 0;  // at 8188; 0: the door's default
  BytePokes pokes{};
};
// The 8192 bytes of a configuration file.
std::string BuildDoorConfig(const ConfigFields& config);

struct SelectionFields {
  std::uint8_t flags = 0;
  std::uint32_t tag_crc = 0;
};

// The defaults are a caller as a new record gives them, with a fixed clock.
struct DoorUserFields {
  std::uint8_t deletion_mark = 0;
  std::string login_name = "Bob Caller";
  std::string alias = "Bob Caller";
  std::string password{};
  std::uint8_t password_kind = 0;
  std::uint16_t options = 0;
  std::array<std::uint8_t, 3> auto_macros{};
  std::uint8_t expert = 0;
  std::uint8_t hotkeys = 1;
  std::uint8_t extended_info = 0;
  std::uint8_t graphics_off = 0;
  std::int32_t max_packet_bytes = 0;
  std::int32_t last_session = 1700000000;
  std::int32_t last_download = 1700000000;
  std::int32_t packet_day = 1700000000;
  std::int16_t extension_counter = 1;
  std::uint8_t packets_today = 1;
  std::array<std::string, 3> macros{};
  char archiver_hotkey = 'Z';
  std::string archiver_name = "ZIP";
  char protocol_hotkey = 'Z';
  std::string protocol_name = "Zmodem";
  std::array<std::string, 10> keywords{};
  std::array<std::string, 10> filters{};
  // Entries from 0; a list shorter than 512 is followed by an end mark
  // (flags 0, CRC all ones), then by `behind_end_mark`, and every entry
  // after those has flags 0 and the CRC all ones, as in a new record.
  std::vector<SelectionFields> selections{};
  std::vector<SelectionFields> behind_end_mark{};
  BytePokes pokes{};
};
// The 4096 bytes of one caller's record.
std::string BuildDoorUser(const DoorUserFields& user);
// The records back to back, as QVMAIL.USR holds them.
std::string BuildDoorUserFile(const std::vector<DoorUserFields>& users);

struct OverrideFields {
  std::uint16_t flags = 0;
  std::string area_number = "HARB";
  std::string tag = "HARBOUR_CHAT";
  std::string description = "Harbour chatter";
  std::string origin = "Quiet Harbour BBS";
  std::string read_acs = "0";
  std::string write_acs{};
  BytePokes pokes{};
};
// The 1024 bytes of one area override record.
std::string BuildAreaOverride(const OverrideFields& area);

// The bytes of a built image, for the decoders.
const std::uint8_t* ImageBytes(const std::string& image);

}  // namespace qvtest
