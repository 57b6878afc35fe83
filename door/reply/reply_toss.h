// Tossing one reply of an uploaded reply packet: its header on the screen,
// its message area found by tag, its sender name and attributes bent to the
// area's rules and the caller's rights, the duplicate, write-access and
// netmail checks, its control lines, tear line and origin line, and the
// write into the area's message base. Every saved reply is counted for the
// end of the session and logged.
//
// Everything in a reply comes from the caller's machine: texts shown or
// logged have their control bytes replaced, and nothing the caller wrote
// becomes a control line it was not allowed to write.
//
// The tosser works on the session's records (Records() unless the context
// names another configuration, Maximus(), Areas(), CurrentArea(),
// Session(), Startup()) and writes through the message-base layer; the
// upload session calls TossReply for each reply in turn:
//
//   DupeDatabase dupes;
//   dupes.LoadDupeDatabase();
//   TossContext context{.work_directory = work, .tear_lines = lines, .dupes = &dupes,
//                       .gateway = readdress};
//   for (each record) TossReply(record, context);
//   dupes.SaveDupeDatabase();
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/records/door_config.h"
#include "door/msgbase/area_descriptor.h"
#include "door/nodelist/node_lookup.h"
#include "door/reply/dupe_database.h"
#include "door/reply/upl_record.h"

namespace door {

// The texts the tosser shows after "Status: " (colour 12 for a refusal).
inline constexpr char kTextFileMissing[] = "File with msg text missing; skipped.";
inline constexpr char kDuplicateReply[] = "Duplicate message; skipped.";
inline constexpr char kAreaReadOnly[] = "Message area is READ-ONLY; skipped.";
inline constexpr char kUnlistedRefused[] = "Cannot send to unlisted nodes; skipped.";
inline constexpr char kNoCredits[] = "Not enough NETMAIL credits; skipped.";
inline constexpr char kTextOpenFailed[] = "Can't open file with msg text; skipped.";
inline constexpr char kTextNoMemory[] = "Not enough memory to load msg text; skipped.";
// A reply text is tossed up to this many bytes; the rest is cut.
inline constexpr std::int64_t kReplyTextMax = 50000;
// Room for the control lines, tear line and origin line beside the text.
inline constexpr std::int64_t kReplyTextSlack = 3000;

// The two tear lines of a packet, as BuildTearLines makes them once per
// packet: "\r\n--- %s v%s\r\n" and "\r\n~~~ %s v%s\r\n" (tear-line name and
// reader version). The tosser keeps of the name-and-version part only what
// lies before its first control byte, applies the area's high-bit rule and
// writes it between CRs, as every line of a stored text ends.
struct TearLines {
  std::string echomail;  // echomail and netmail areas
  std::string local;     // local areas
};

// Readdresses a netmail reply of network type 1 to the internet gateway
// (and rewrites its text file): the gateway's cost when it did; none after
// it has told the caller why the reply is skipped.
using GatewayStep = std::function<std::optional<std::uint16_t>(UplRecord& record)>;

struct TossContext {
  const records::DoorConfig* config = nullptr;  // null: the session's, Records().config
  std::string work_directory;  // where the reply text files lie, with its "\"
  TearLines tear_lines;
  DupeDatabase* dupes = nullptr;  // null: no duplicate check
  GatewayStep gateway;            // unset: internet replies are tossed as they stand
};

// The netmail state of the reply being tossed: the nodelist lookup whose
// cost and listed flag the checks use. Fresh for every reply.
struct ReplyNetmail {
  NodeLookup lookup;
  bool looked_up = false;  // the destination has been looked up
  bool gateway = false;    // readdressed to the gateway: no unlisted-node check
};

// The counts of private and public tossed messages (the per-kind counts and
// the netmail debits are the session's, Startup()).
struct TossedCounts {
  long private_count = 0;
  long public_count = 0;
  long failed_writes = 0;  // replies a base could not take: their packet is kept
};
TossedCounts& Tossed();

// Tosses one reply in order: header, gateway readdressing, text file,
// area, header preparation, duplicate check and entry, save (a reply not
// saved is taken out of the database again). 1 when saved, 0 when skipped
// (the reason shown; an inactive record is skipped without a word).
int TossReply(UplRecord record, const TossContext& context);

// Shows the reply's From, To, Re and Area; for a netmail reply of network
// type 0 also its destination, the system found in the nodelist and the
// cost, which it stores in `netmail`. Ends with "Status: ".
void ShowReplyHeader(const UplRecord& record, const records::DoorConfig& config, ReplyNetmail& netmail);

// Looks the reply's destination up in the nodelist: cost and listed state
// into `netmail` (an unlisted node costs the configured unlisted cost; a
// caller whose class has free netmail pays nothing).
void LookupReplyDestination(const UplRecord& record, const records::DoorConfig& config, ReplyNetmail& netmail);

// Walks the caller's area list from its head until an area's tag equals
// `tag` in its first 20 characters (case-blind); 1 with that area current,
// else 0 after "Area <TAG> no longer exists." and the log line.
int FindAreaByTag(std::string_view tag);

// Sender name, private bit and netmail attributes by the current area's
// attribute word and the caller's rights.
void PrepareReplyHeader(UplRecord& record, const records::DoorConfig& config);

// Replaces the record's netmail attributes by the ones the caller may use
// (forced, or asked and allowed); forced private sets the private bit.
void NetmailAttributesByAcs(UplRecord& record, const records::DoorConfig& config);

// Checks and writes the prepared reply into the current area: 1 saved, 0
// skipped (the reason shown; a failed write is logged with its reason). A
// saved reply is counted and logged; TossReply has recorded it in the
// duplicate database before.
int SaveReplyMessage(UplRecord& record, const TossContext& context, const ReplyNetmail& netmail);

// " * Origin: %s (%u:%u/%u.%u)\r" (the point only when not 0) with the
// current area's origin, else the configured default origin.
std::string FormatOriginLine(const AreaDescriptor& area, const records::DoorConfig& config);

// Adds a saved reply to the session counters by the area's kind (netmail
// also adds its cost to the session's debits) and to the private or public
// count.
void CountTossedMessage(const AreaDescriptor& area, const UplRecord& record, std::uint16_t cost);

// The MSGID serial a node starts from: the clock mixed with the task
// number, so that two nodes started in the same second differ.
std::uint32_t MessageIdSerialStart(std::int64_t now, int task_number);

}  // namespace door
