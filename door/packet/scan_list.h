// The first steps of a mail download: the scan list (one node per selected
// area, with the packet limits of this call), the scan of every selected
// area with its table on the caller's screen, and the three match routines
// that the message-base scanners call for every message above the lastread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/maximus/access_dat.h"
#include "common/records/door_config.h"
#include "common/records/door_user.h"
#include "door/bbs/area_node.h"
#include "door/bbs/area_record.h"
#include "door/packet/bundling_commands.h"
#include "door/packet/packet_files.h"

namespace door {

// Below 2400 is class 0, 28800 and above class 12.
int SpeedClass(long connect_rate);
// A class table value below this means no limit.
inline constexpr std::int32_t kSpeedTableMinimum = 50;

struct ScanLimits {
  PacketLimit packet;
  std::uint16_t message_limit = kNoMessageLimit;
};
// The limits of a call: the sysop's tables by speed class (none for a local
// caller), then the caller's own packet size where it is not larger than
// the sysop's.
ScanLimits ComputeScanLimits(const records::DoorConfig& config, std::int32_t caller_max_bytes, long connect_rate,
                             bool remote);

struct ScanTotals {
  std::int32_t total = 0;
  std::int32_t new_count = 0;
  std::uint16_t keyword_hits = 0;
  std::uint16_t filter_hits = 0;
  std::uint16_t personal = 0;
};

// The scan of the current download.
struct DownloadScanState {
  std::vector<PacketScanNode> nodes;  // one per selected area, in list order
  ScanTotals totals;
  std::int32_t prepared_total = 0;
  bool keywords_in_use = false;
  bool filters_in_use = false;
  ScanLimits limits;
};
DownloadScanState& DownloadScan();

// What the match routines know of the caller.
struct MatchCaller {
  std::string name;   // the door name
  std::string alias;  // the door alias
  bool skip_own = false;
  std::array<std::string, records::kKeywordCount> keywords;
  std::array<std::string, records::kKeywordCount> filters;
  const maximus::ClassTable* classes = nullptr;
  std::string see_private_acs;
  AcsTest acs;  // unset: nothing is granted
};
MatchCaller MatchCallerFrom(const records::DoorUser& user, const records::DoorConfig& config,
                            const maximus::ClassTable* classes, AcsTest acs);

// 1 when the message counts as new for this caller in an area tested at
// `area_level`, 0 when skipped (another's private mail the caller may not
// see, or the caller's own under the leave-out option); `personal` is set
// when it is addressed to the caller.
int PersonalMatch(const MatchCaller& caller, int area_level, std::string_view to, std::string_view from,
                  bool is_private, bool& personal);

// The descriptor's personal slot for an area tested at `level`.
PersonalMatchFn PersonalMatcher(const MatchCaller& caller, int level);
// The descriptor's keyword or filter slot for the caller's words (which it
// keeps, prepared for the search): a hit when a non-empty word occurs,
// case-blind, in the from name, the to name or the subject; unset when no
// word is set, so that a scan calls nothing for its messages.
TextMatchFn WordMatcher(const std::array<std::string, records::kKeywordCount>& words);

// Clears the state and makes a node for every selected area (personal
// choices from the node's flags), the keyword and filter flags and the
// limits. 0, after telling the caller, when no area is selected.
int BuildScanList(const std::vector<AreaNode>& areas, const records::DoorUser& user,
                  const records::DoorConfig& config, long connect_rate, bool remote);

// What the scan reads beside the scan list.
struct ScanSource {
  std::vector<AreaNode>* nodes = nullptr;
  std::size_t longest_name = 0;
  std::function<bool(std::size_t index, AreaRecord& area)> load_area;
  const MatchCaller* caller = nullptr;
  std::uint8_t lastread_kind = kLastreadCaller;
  int lastread_slot = 0;
  std::string echo_toss_path;
};

// Scans every selected area into its node, printing its row and logging
// it; an area that cannot be opened keeps zero counts. Returns 1.
int ScanMessageAreas(const ScanSource& source, DownloadScanState& state);

// The caller's names as the BBS gave them for this call.
struct ScanTableCaller {
  std::string logon_name;
  std::string alias;
};
void ShowScanTableHeader(const ScanTableCaller& caller, bool keywords_in_use, bool filters_in_use);
void ShowScanTableTotals(std::int32_t total, std::int32_t new_count, std::uint16_t keyword_hits,
                         std::uint16_t filter_hits, std::uint16_t personal, std::int32_t prepared);
// Clears the screen and lists the table again with the current choices,
// pausing every `screen_length` - 3 rows.
void RelistScanTable(const ScanSource& source, const DownloadScanState& state, const ScanTableCaller& caller,
                     int screen_length);

// The six-character mode of a relisted row (with "*" behind for no
// lastread update).
std::string RelistMode(const PacketScanNode& node);

// Clears the screen and frees the scan list.
void FreeScanList(DownloadScanState& state);

}  // namespace door
