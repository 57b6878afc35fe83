// MAX.PRM, the BBS's configuration: an 829-byte header followed by a string
// heap that runs to the end of the file. Only the fields the door and the
// setup program use are decoded; their strings are bounds-checked against
// the heap.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/support/fido_address.h"

namespace maximus {

inline constexpr std::size_t kPrmHeaderSize = 829;
inline constexpr std::uint8_t kPrmSignature = 'M';
inline constexpr std::uint8_t kPrmVersion = 9;
inline constexpr std::size_t kPrmAddressCount = 15;

// Field offsets of the header.
namespace prm {
inline constexpr std::size_t kSignature = 0;
inline constexpr std::size_t kVersion = 1;
inline constexpr std::size_t kHeapOffset = 2;
inline constexpr std::size_t kTaskNumber = 4;
inline constexpr std::size_t kComHandle = 5;
inline constexpr std::size_t kLockedRate = 10;
inline constexpr std::size_t kNodelistVersion = 13;
inline constexpr std::size_t kRatioThresholdKb = 131;
inline constexpr std::size_t kAddresses = 137;  // 8 bytes each: zone, net, node, point
inline constexpr std::size_t kAddressSize = 8;
inline constexpr std::size_t kFlags = 503;
inline constexpr std::size_t kSysopName = 547;  // heap offsets from here on
inline constexpr std::size_t kSystemName = 549;
inline constexpr std::size_t kSystemPath = 553;
inline constexpr std::size_t kNodelistPath = 557;
inline constexpr std::size_t kIpcPath = 561;
inline constexpr std::size_t kUserFile = 563;
inline constexpr std::size_t kAccessBase = 615;
inline constexpr std::size_t kEchoTossLog = 637;
inline constexpr std::size_t kMessageAreaBase = 823;
inline constexpr std::size_t kFileAreaBase = 825;
}  // namespace prm

// Flag word bit that switches the rule for real names versus aliases.
inline constexpr std::uint16_t kPrmFlagAliasRule = 0x4000;

using FidoAddress = support::FidoAddress;

// Decodes the four u16 of an address at `p`.
FidoAddress DecodeFidoAddress(const std::uint8_t* p);

struct MaxPrm {
  std::uint8_t task_number = 0;
  std::int16_t com_handle = 0;
  std::uint16_t locked_rate = 0;
  std::uint8_t nodelist_version = 0;  // 6, 7 or 32
  std::uint16_t ratio_threshold_kb = 0;
  std::array<FidoAddress, kPrmAddressCount> addresses{};  // [0] is the main address
  std::uint16_t flags = 0;
  std::string sysop_name;
  std::string system_name;
  std::string system_path;
  std::string nodelist_path;
  std::string ipc_path;
  std::string user_file;
  std::string access_base;        // ACCESS.DAT = this + ".DAT"
  std::string echotoss_log;
  std::string message_area_base;  // + ".IDX" / ".DAT"
  std::string file_area_base;     // + ".IDX" / ".DAT"
  // The header image and the whole heap as read, for fields not decoded.
  std::vector<std::uint8_t> header;
  std::vector<std::uint8_t> heap;
};

// The user file the BBS names: its name as given, with ".BBS" when it has no
// extension.
std::string MaxUserFilePath(const MaxPrm& prm);

// A file or directory that the door opens at start-up from what MAX.PRM
// names, and what it is to the sysop ("Message area data").
struct PrmNamedPath {
  const char* what;
  std::string path;
  bool directory = false;
};

// Every such path.
std::vector<PrmNamedPath> DoorPathsOf(const MaxPrm& prm);

enum class PrmStatus {
  kOk,
  kOpenFailed,     // the file cannot be opened
  kShortHeader,    // fewer than 829 bytes
  kWrongVersion,   // not 'M' and 9: no configuration of this BBS release
  kBadHeapOffset,  // the heap offset lies past the end of the file
  kReadFailed,     // the heap could not be read
};

// Decodes a header image of at least kPrmHeaderSize bytes and its heap into
// `out` (every heap string bounds-checked). The caller checks the signature.
void DecodeMaxPrm(const std::uint8_t* header, std::vector<std::uint8_t> heap, MaxPrm& out);

// True when the header image starts with the signature and version of a
// configuration this door understands.
bool IsSupportedPrmHeader(const std::uint8_t* header);

// Reads MAX.PRM at a DOS path: the header, then the heap from the header's
// heap offset to the end of the file. kOk fills `out`; every other status
// leaves it unspecified.
PrmStatus LoadMaxPrm(std::string_view dos_path, MaxPrm& out);

}  // namespace maximus
