// The record through which every caller reaches one open message area, and
// the narrow views of the neighbours' records that the base operations use:
// the current area, the scan counts and the reply being written.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/support/fido_address.h"

namespace door {

inline constexpr std::uint8_t kBaseKindMsgDir = 1;
inline constexpr std::uint8_t kBaseKindSquish = 4;

inline constexpr std::uint8_t kAreaKindLocal = 1;
inline constexpr std::uint8_t kAreaKindNetmail = 2;
inline constexpr std::uint8_t kAreaKindEchomail = 3;

// lastreadKind: the sysop's lastread file, or the one of everybody else.
inline constexpr std::uint8_t kLastreadSysop = 0;
inline constexpr std::uint8_t kLastreadCaller = 1;

// Area open modes of the Squish half (the *.MSG half ignores them).
inline constexpr int kOpenForRead = 1;
inline constexpr int kOpenForWrite = 2;  // holds the area lock
// A run of reads follows at once (the scan, the bundle): as kOpenForRead,
// with the area lock taken shared at the open when it is free.
inline constexpr int kOpenForManyReads = 3;
// As kOpenForManyReads, for an area whose lastread file the scan's open has
// just made sure of (the bundle): that file is not looked at again.
inline constexpr int kOpenForManyReadsAgain = 4;

// 1 when the message counts as new for this caller, 0 when it is skipped;
// `personal` is set when it is addressed to the caller.
using PersonalMatchFn =
    std::function<int(std::string_view to, std::string_view from, bool is_private, bool& personal)>;
// True on a keyword or filter hit.
using TextMatchFn = std::function<bool(std::string_view to, std::string_view from, std::string_view subject)>;

struct AreaDescriptor {
  std::uint8_t baseKind = 0;
  std::uint8_t areaKind = 0;
  std::uint8_t lastreadKind = 0;
  std::uint16_t zone = 0;
  std::uint16_t net = 0;
  std::uint16_t node = 0;
  std::uint16_t point = 0;
  // Upper-cased; *.MSG: the directory with its trailing "\"; Squish: the base
  // name without extension.
  std::string path;
  std::int32_t lastread = 0;
  std::string echoTossPath;  // the configured ECHOTOSS.LOG path
  std::string echoTossName;  // joined to echoTossPath; always empty
  std::string tag;
  std::string text;  // the reply to write, without its terminating NUL
  // *.MSG: a directory of this node's own (with its "\") where a message is
  // written before it is linked into the area; empty: the area's own.
  std::string scratchPath;
  std::uint16_t cost = 0;
  PersonalMatchFn personalMatch;
  TextMatchFn keywordMatch;
  TextMatchFn filterMatch;
};

// What the descriptor needs of the current area (the area list's
// AreaRecord with its override applied); the texts are the record's own.
struct AreaSource {
  std::string_view path;
  std::string_view tag;
  std::uint16_t base_type = 0;   // 1: *.MSG
  std::uint16_t attributes = 0;  // 0x08 netmail, 0x10 echomail
  support::FidoAddress address;
};

// Zeroes `out` and fills it from the area: the path upper-cased (with a "\"
// for *.MSG), the base and area kinds, the lastread kind (0 for the sysop),
// the address, the ECHOTOSS.LOG path and the tag.
void FillAreaDescriptor(const AreaSource& area, std::uint8_t lastread_kind, std::string_view echo_toss_path,
                        AreaDescriptor& out);
// The same for a descriptor that a loop fills for area after area, keeping
// its three match slots as they are: the caller's matchers are set once
// for the whole loop instead of being built again for every area.
void RefillAreaDescriptor(const AreaSource& area, std::uint8_t lastread_kind, std::string_view echo_toss_path,
                          AreaDescriptor& out);

// What a scan of one area stores for the download (the scan list's node).
struct ScanCounts {
  std::int32_t highest = 0;
  std::int32_t lastread = 0;
  std::int32_t total = 0;
  std::int32_t new_count = 0;
  std::uint16_t keyword_hits = 0;
  std::uint16_t filter_hits = 0;
  std::uint16_t personal = 0;
  std::uint16_t personal_and_all = 0;
  std::int32_t first_new = -1;
  std::int32_t last_new = -1;
  // Message numbers in scan order.
  std::vector<std::int32_t> keyword_list;
  std::vector<std::int32_t> filter_list;
  std::vector<std::int32_t> personal_list;
};

// Message attribute word of a reply.
inline constexpr std::uint16_t kReplyPrivate = 0x0002;
// Netmail attribute word of a reply.
inline constexpr std::uint16_t kNetCrash = 0x0002;
inline constexpr std::uint16_t kNetFileAttached = 0x0010;
inline constexpr std::uint16_t kNetKillSent = 0x0080;
inline constexpr std::uint16_t kNetHold = 0x0200;
inline constexpr std::uint16_t kNetImmediate = 0x0400;
inline constexpr std::uint16_t kNetFileRequest = 0x0800;
inline constexpr std::uint16_t kNetDirect = 0x1000;
inline constexpr std::uint16_t kNetUpdateRequest = 0x8000;
// The netmail bits that go into the stored attributes as they are.
inline constexpr std::uint16_t kNetCopiedBits =
    kNetFileRequest | kNetUpdateRequest | kNetFileAttached | kNetHold | kNetCrash | kNetKillSent;

// What the write uses of the reply being tossed (the upload's UplRecord).
struct ReplyFields {
  std::string from;
  std::string to;
  std::string subject;
  support::FidoAddress destination;
  std::uint16_t message_attributes = 0;
  std::uint16_t netmail_attributes = 0;
  std::int64_t date = 0;      // seconds since 1970
  std::string reply_address;  // may hold "REPLY: <id>"
};

}  // namespace door
