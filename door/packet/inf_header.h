// <id>.INF: the packet's header (the caller's settings and the system's
// data) and one area record for every area of the caller's list. The
// offline reader reads these at fixed offsets, so each field is encoded at
// its own offset into a zeroed record.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/maximus/access_dat.h"
#include "common/records/door_config.h"
#include "common/records/door_user.h"
#include "door/bbs/area_node.h"
#include "door/bbs/area_record.h"

namespace door {

inline constexpr std::size_t kInfHeaderSize = 1230;
inline constexpr std::size_t kInfAreaRecordSize = 80;
inline constexpr std::uint8_t kInfVersion = 3;

namespace inf {
inline constexpr std::size_t kVersion = 0;
inline constexpr std::size_t kReaderFiles = 1, kReaderFileSize = 13;
inline constexpr std::size_t kName = 76, kNameSize = 43;
inline constexpr std::size_t kAlias = 119;
inline constexpr std::size_t kPassword = 162, kPasswordSize = 21;
inline constexpr std::size_t kPasswordKind = 183;
inline constexpr std::size_t kAddress = 184;  // 4 x u16
inline constexpr std::size_t kSysop = 192, kSysopSize = 43;
inline constexpr std::size_t kBbsName = 235, kBbsNameSize = 65;
inline constexpr std::size_t kMaxRequestFiles = 300;
inline constexpr std::size_t kCallerFlags = 307;
inline constexpr std::size_t kKeywords = 309, kKeywordSize = 21;
inline constexpr std::size_t kFilters = 519;
inline constexpr std::size_t kMacros = 729, kMacroSize = 80;
inline constexpr std::size_t kNetmailAttributes = 969;
inline constexpr std::size_t kCredit = 971;
inline constexpr std::size_t kDebit = 973;
inline constexpr std::size_t kMayForward = 975;
inline constexpr std::size_t kHeaderLength = 976;
inline constexpr std::size_t kAreaRecordLength = 978;
inline constexpr std::size_t kMixRecordLength = 980;
inline constexpr std::size_t kFtiRecordLength = 982;
inline constexpr std::size_t kFixedBytes = 984;  // 1, 35, 71
inline constexpr std::size_t kPacketId = 987, kPacketIdSize = 9;
inline constexpr std::size_t kNewFilesKind = 996;
inline constexpr std::size_t kAutoMacros = 997;  // 3 x u8
inline constexpr std::size_t kMaxPacketKb = 1000;
}  // namespace inf

namespace inf_area {
inline constexpr std::size_t kId = 0, kIdSize = 6;
inline constexpr std::size_t kTag = 6, kTagSize = 21;
inline constexpr std::size_t kDescription = 27, kDescriptionSize = 50;
inline constexpr std::size_t kFlags = 77;
inline constexpr std::size_t kNetworkType = 79;
}  // namespace inf_area

// Caller flags at 307.
inline constexpr std::uint16_t kInfHotkeys = 0x0001;
inline constexpr std::uint16_t kInfExpert = 0x0002;
inline constexpr std::uint16_t kInfGraphics = 0x0008;
inline constexpr std::uint16_t kInfSkipOwn = 0x0010;
inline constexpr std::uint16_t kInfExtendedInfo = 0x0020;
inline constexpr std::uint16_t kInfNumericExtensions = 0x0040;

// Netmail attributes at 969 that the caller may set.
inline constexpr std::uint16_t kInfNetCrash = 0x0002;
inline constexpr std::uint16_t kInfNetFileAttach = 0x0010;
inline constexpr std::uint16_t kInfNetKillSent = 0x0080;
inline constexpr std::uint16_t kInfNetHold = 0x0200;
inline constexpr std::uint16_t kInfNetImmediate = 0x0400;
inline constexpr std::uint16_t kInfNetFileRequest = 0x0800;
inline constexpr std::uint16_t kInfNetDirect = 0x1000;

// New-files list kinds at 996.
inline constexpr std::uint8_t kNewFilesNone = 0;
inline constexpr std::uint8_t kNewFilesPlain = 1;
inline constexpr std::uint8_t kNewFilesColour = 2;

// Area flags of an InfAreaRecord.
inline constexpr std::uint16_t kInfAreaSelected = 0x0001;
inline constexpr std::uint16_t kInfAreaAlias = 0x0002;
inline constexpr std::uint16_t kInfAreaAnonymous = 0x0004;
inline constexpr std::uint16_t kInfAreaNotLocal = 0x0008;
inline constexpr std::uint16_t kInfAreaNetmail = 0x0010;
inline constexpr std::uint16_t kInfAreaMayPost = 0x0020;
inline constexpr std::uint16_t kInfAreaNoPrivate = 0x0040;
inline constexpr std::uint16_t kInfAreaNoPublic = 0x0080;
inline constexpr std::uint16_t kInfAreaOverrideFlag = 0x0100;
inline constexpr std::uint16_t kInfAreaNoHighBit = 0x0200;
inline constexpr std::uint16_t kInfAreaPersonal = 0x1000;
inline constexpr std::uint16_t kInfAreaPersonalAndAll = 0x2000;
// The gateway pseudo-area: selected, NetMail, not local, may post, public
// and high-bit characters not allowed.
inline constexpr std::uint16_t kInfGatewayFlags = 0x02B9;

// Maximus area attributes that the flags are made from.
inline constexpr std::uint16_t kAreaAttrPrivate = 0x0001;
inline constexpr std::uint16_t kAreaAttrPublic = 0x0002;
inline constexpr std::uint16_t kAreaAttrHighBit = 0x0004;
inline constexpr std::uint16_t kAreaAttrNetmail = 0x0008;
inline constexpr std::uint16_t kAreaAttrEchomail = 0x0010;
inline constexpr std::uint16_t kAreaAttrAnonymous = 0x0040;
inline constexpr std::uint16_t kAreaAttrRealName = 0x0100;
inline constexpr std::uint16_t kAreaAttrAlias = 0x0200;
inline constexpr std::uint16_t kAreaAttrReadOnly = 0x0800;

// Decides an access string at a privilege level.
using AcsTest = std::function<bool(std::string_view acs, int level)>;

// What the header and the area records need of the session beside the two
// door records: the caller's BBS level and counters, the classes, MAX.PRM's
// flag word and the access test.
struct InfContext {
  const records::DoorConfig* config = nullptr;
  const records::DoorUser* user = nullptr;
  int caller_level = 0;
  std::uint16_t netmail_credit = 0;
  std::uint16_t netmail_debit = 0;
  const maximus::ClassTable* classes = nullptr;  // none: no class flags
  std::uint16_t prm_flags = 0;
  AcsTest acs;  // unset: nothing is granted
};

struct InfHeader {
  std::array<std::string, records::kBulletinCount> reader_files;
  std::string name;
  std::string alias;
  std::string password;  // in clear; shifted when encoded
  std::uint8_t password_kind = 0;
  support::FidoAddress address;
  std::string sysop;
  std::string bbs_name;
  std::uint8_t max_request_files = 0;
  std::uint16_t caller_flags = 0;
  std::array<std::string, records::kKeywordCount> keywords;
  std::array<std::string, records::kKeywordCount> filters;
  std::array<std::string, records::kMacroCount> macros;
  std::uint16_t netmail_attributes = 0;
  std::uint16_t credit = 0;
  std::uint16_t debit = 0;
  std::uint8_t may_forward = 0;
  std::string packet_id;
  std::uint8_t new_files_kind = kNewFilesNone;
  std::array<std::uint8_t, records::kMacroCount> auto_macros{};
  std::uint16_t max_packet_kb = 0;
};

struct InfAreaRecord {
  std::string id;
  std::string tag;
  std::string description;
  std::uint16_t flags = 0;
  std::uint8_t network_type = 0;  // 1: the gateway pseudo-area
};

// The header of the context's caller and system.
InfHeader BuildInfHeader(const InfContext& context);
// The netmail attributes the caller may set: all seven with a class that
// may set any attribute, else each whose access string the level passes.
std::uint16_t AllowedNetmailAttributes(const InfContext& context);

// Writes kInfHeaderSize bytes at `p` (zeroed first).
void EncodeInfHeader(const InfHeader& header, std::uint8_t* p);

// The record of one area-list node with its loaded area.
InfAreaRecord BuildInfAreaRecord(const AreaNode& node, const AreaRecord& area, const InfContext& context);
// The flags of that record.
std::uint16_t InfAreaFlags(const AreaNode& node, const AreaRecord& area, const InfContext& context);

// True when the gateway record follows the area with `tag`: the gateway is
// on, the tag (as the record holds it) is the gateway's NetMail tag
// (case-blind) and the caller passes the gateway's access string.
bool GatewayFollows(std::string_view tag, const InfContext& context);
// The gateway pseudo-area's record.
InfAreaRecord GatewayInfAreaRecord(const records::DoorConfig& config);

// Writes kInfAreaRecordSize bytes at `p` (zeroed first).
void EncodeInfAreaRecord(const InfAreaRecord& record, std::uint8_t* p);

}  // namespace door
