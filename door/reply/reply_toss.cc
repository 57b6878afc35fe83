#include "door/reply/reply_toss.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "common/maximus/access_dat.h"
#include "common/support/text_helpers.h"
#include "door/bbs/access_control.h"
#include "door/bbs/area_list.h"
#include "door/bbs/maximus_data.h"
#include "door/console/caller_console.h"
#include "door/log/door_log.h"
#include "door/msgbase/message_base.h"
#include "door/msgbase/msgbase_context.h"
#include "door/msgbase/squish_area.h"
#include "door/reply/netmail_attributes.h"
#include "door/reply/reply_files.h"
#include "door/reply/reply_text.h"
#include "door/state/door_records.h"
#include "door/state/session_state.h"
#include "platform/bytes/byte_field.h"
#include "platform/fs/dos_fs.h"

namespace door {

namespace {

constexpr int kLabelColor = 10;
constexpr int kValueColor = 7;
constexpr int kAreaColor = 13;
constexpr int kNoticeColor = 15;
constexpr int kErrorColor = 12;
constexpr int kNumberColor = 11;

constexpr char kLogMarkMissingArea = '!';
constexpr char kLogMarkSaved = '@';
constexpr char kLogMarkCut = '!';
constexpr char kLogMarkFailure = '!';

// Area attribute bits.
constexpr std::uint16_t kAttrPrivateAllowed = 0x0001;
constexpr std::uint16_t kAttrPublicAllowed = 0x0002;
constexpr std::uint16_t kAttrHighBitAllowed = 0x0004;
constexpr std::uint16_t kAttrNetmail = 0x0008;
constexpr std::uint16_t kAttrAnonymousAllowed = 0x0040;
constexpr std::uint16_t kAttrRealNameOnly = 0x0100;
constexpr std::uint16_t kAttrAliasOnly = 0x0200;
constexpr std::uint16_t kAttrReadOnly = 0x0800;

constexpr std::size_t kTagCompareLength = 20;
constexpr std::size_t kSystemNameShown = 30;
constexpr char kReplyPrefix[] = "REPLY: ";

std::string Format(const char* format, auto... values) {
  const int length = std::snprintf(nullptr, 0, format, values...);
  if (length <= 0) return {};
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  std::snprintf(text.data(), text.size(), format, values...);
  text.pop_back();
  return text;
}

std::string Fitted(std::string_view text, std::size_t width) {
  std::string out = support::PrintableText(text);
  support::FitToWidth(out, width);
  return out;
}

void ShowSkip(std::string_view reason) {
  SetColor(kErrorColor);
  PrintLine(reason);
}

std::uint32_t CallerClassFlags() {
  const MaximusData& bbs = Maximus();
  return maximus::ClassFlagsForLevel(bbs.classes, bbs.caller.user.privilege);
}

bool CallerPasses(const records::DoorConfig& config, std::size_t acs_index) {
  return EvalAcs(config.acs[acs_index], Maximus().caller.user.privilege);
}

// The duplicate check hashes the reply as it was tossed.
void StoreChangedFields(UplRecord& record) {
  bytes::PutText(record.image.data() + upl_field::kFrom, upl_field::kNameSize, record.from);
  bytes::PutU16(record.image.data() + upl_field::kMessageAttributes, record.message_attributes);
  bytes::PutU16(record.image.data() + upl_field::kNetmailAttributes, record.netmail_attributes);
}

// The "REPLY: " line of the reply-address field, up to its first control
// byte; empty when the field has none or what is left is not plain text.
std::string ReplyLine(std::string_view field) {
  if (field.rfind(kReplyPrefix, 0) != 0) return {};
  std::string line;
  for (const char c : field) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20) break;
    if (byte > 0x7E) return {};
    line.push_back(c);
  }
  return line;
}

// The tear line of the area's kind, with the name and version cut at their
// first control byte (after the high-bit rule, which can make one).
std::string TearLineFor(const TearLines& lines, std::uint8_t area_kind, bool high_bit_allowed) {
  std::string_view line = area_kind == kAreaKindLocal ? lines.local : lines.echomail;
  if (line.rfind("\r\n", 0) == 0) line.remove_prefix(2);
  std::string body(line);
  ApplyHighBitRule(body, high_bit_allowed);
  std::size_t end = 0;
  while (end < body.size() && static_cast<unsigned char>(body[end]) >= 0x20 && body[end] != '\x7F') ++end;
  body.resize(end);
  if (body.empty()) return {};
  // A stored text ends its lines with CR alone, these two included.
  return "\r" + body + "\r";
}

// The control lines a *.MSG reply carries in its text.
std::string MsgDirControlLines(const AreaDescriptor& area, const UplRecord& record, std::string_view reply_line) {
  std::string lines;
  if (area.zone != 0 && area.net != 0) {
    lines += Format("\x01MSGID: %u:%u/%u.%u %lx\r", area.zone, area.net, area.node, area.point,
                    static_cast<unsigned long>(NextMessageIdSerial()));
  }
  if (!reply_line.empty()) lines += "\x01" + std::string(reply_line) + "\r";
  if (area.areaKind != kAreaKindLocal) lines += "\x01PID: " + MsgBase().edition_id + "\r";
  if (area.areaKind == kAreaKindNetmail) {
    const support::FidoAddress& to = record.destination;
    if (to.zone != area.zone) {
      lines += Format("\x01INTL %u:%u/%u %u:%u/%u\r", to.zone, to.net, to.node, area.zone, area.net, area.node);
    }
    if (area.point != 0) lines += Format("\x01" "FMPT %u\r", area.point);
    if (to.point != 0) lines += Format("\x01TOPT %u\r", to.point);
    std::string flags;
    if (record.netmail_attributes & kNetDirect) flags += " DIR";
    if (record.netmail_attributes & kNetImmediate) flags += " IMM";
    if (!flags.empty()) lines += "\x01" "FLAGS" + flags + "\r";
  }
  return lines;
}

// The address of the BBS in the destination's zone, when the area's own
// lies in another zone and the BBS has one there.
void TakeAddressOfZone(AreaDescriptor& area, std::uint16_t zone) {
  if (area.zone == zone) return;
  for (const support::FidoAddress& address : Maximus().prm.addresses) {
    if (address.zone != zone) continue;
    area.zone = address.zone;
    area.net = address.net;
    area.node = address.node;
    area.point = address.point;
    return;
  }
}

const records::DoorConfig& ConfigOf(const TossContext& context) {
  return context.config != nullptr ? *context.config : Records().config;
}

long SessionDebits() { return Startup().netmail_cost.load(); }

// The netmail checks of step 3: 1 when the reply may go.
bool NetmailAllowed(const ReplyNetmail& netmail, const records::DoorConfig& config) {
  if (!netmail.gateway && netmail.lookup.listed == 0 && !CallerPasses(config, records::kAcsUnlistedNetmail)) {
    ShowSkip(kUnlistedRefused);
    return false;
  }
  const maximus::BbsUser& caller = Maximus().caller.user;
  const long balance = static_cast<long>(caller.credit) - (static_cast<long>(caller.debit) + SessionDebits());
  if (netmail.lookup.cost != 0 && balance < netmail.lookup.cost) {
    ShowSkip(kNoCredits);
    return false;
  }
  return true;
}

bool MayWriteCurrentArea() {
  const AreaRecord& area = CurrentArea();
  const bool read_only =
      (area.attributes & kAttrReadOnly) || (area.attributes & (kAttrPrivateAllowed | kAttrPublicAllowed)) == 0;
  if (read_only) return (CallerClassFlags() & maximus::kClassPostReadOnly) != 0;
  const AreaList& list = Areas();
  const int level = list.current() < list.nodes().size() ? list.nodes()[list.current()].level : -1;
  return EvalAcs(area.write_acs, level);
}

// Reads at most kReplyTextMax bytes of the text file; false after telling
// the caller why. `cut` is set when the file was longer.
bool LoadReplyText(const std::string& path, std::string& text, bool& cut) {
  dosfs::File file = OpenReplyTextFile(path);
  if (!file.IsOpen()) {
    ShowSkip(kTextOpenFailed);
    return false;
  }
  const std::int64_t size = file.Size();
  const std::int64_t length = size < 0 ? 0 : std::min(size, kReplyTextMax);
  cut = size > kReplyTextMax;
  try {
    text.reserve(static_cast<std::size_t>(length + kReplyTextSlack));
    text.resize(static_cast<std::size_t>(length));
  } catch (const std::bad_alloc&) {
    ShowSkip(kTextNoMemory);
    return false;
  }
  const std::int64_t got = file.Read(text.data(), text.size());
  text.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
  return true;
}

ReplyFields FieldsForWrite(const UplRecord& record, std::string reply_line) {
  ReplyFields fields;
  fields.from = record.from;
  fields.to = record.to;
  fields.subject = record.subject;
  fields.destination = record.destination;
  fields.message_attributes = record.message_attributes;
  fields.netmail_attributes = record.netmail_attributes;
  fields.date = record.written;
  fields.reply_address = std::move(reply_line);
  return fields;
}

void LogSavedMessage(const UplRecord& record, const AreaDescriptor& area, const ReplyNetmail& netmail) {
  LogLine("", kLogMarkSaved);
  LogLine(Format("NEW message in area %s [%s]", record.area_tag.c_str(), CurrentArea().description.c_str()),
          kLogMarkSaved);
  LogLine("From: " + record.from, kLogMarkSaved);
  LogLine("To  : " + record.to, kLogMarkSaved);
  LogLine("Subj: " + record.subject, kLogMarkSaved);
  if (area.areaKind != kAreaKindNetmail) return;
  const support::FidoAddress& to = record.destination;
  LogLine(Format("Dest: %u:%u/%u.%u", to.zone, to.net, to.node, to.point), kLogMarkSaved);
  LogLine(Format("Cost: %u", netmail.lookup.cost), kLogMarkSaved);
  const maximus::BbsUser& caller = Maximus().caller.user;
  const long debits = static_cast<long>(caller.debit) + SessionDebits();
  LogLine(Format("UserCredits: %5u  UserDebits: %5ld  Balance: %5ld", caller.credit, debits,
                 static_cast<long>(caller.credit) - debits),
          kLogMarkSaved);
}

// The caller reads the base's own message; the log gets the area and the
// reason, as the system reported it.
// A Squish base says itself what it met (a lock that stayed busy, a full
// disk); a *.MSG area's failure is the system's error.
void LogWriteFailure(const UplRecord& record, const AreaDescriptor& area, int error) {
  std::string reason = area.baseKind == kBaseKindSquish ? SquishLastErrorText() : std::string();
  if (reason.empty()) reason = error != 0 ? std::strerror(error) : "the message base refused it";
  LogLine(Format("Unable to write message in area %s [%s]: %s", support::PrintableText(record.area_tag).c_str(),
                 support::PrintableText(dosfs::ResolveDosPath(CurrentArea().path)).c_str(), reason.c_str()),
          kLogMarkFailure);
}

void ReportCutText(std::int32_t number) {
  const std::string notice = Format("Message text cut to %ld bytes.", static_cast<long>(kReplyTextMax));
  SetColor(kErrorColor);
  PrintLine(notice);
  LogLine(Format("Message #%ld: text cut to %ld bytes", static_cast<long>(number), static_cast<long>(kReplyTextMax)),
          kLogMarkCut);
}

}  // namespace

TossedCounts& Tossed() {
  static TossedCounts counts;
  return counts;
}

std::uint32_t MessageIdSerialStart(std::int64_t now, int task_number) {
  // The task number moves each node's serials into its own range.
  const std::uint32_t task = task_number > 0 ? static_cast<std::uint32_t>(task_number) & 0xFF : 0;
  return static_cast<std::uint32_t>(now) + (task << 24);
}

void LookupReplyDestination(const UplRecord& record, const records::DoorConfig& config, ReplyNetmail& netmail) {
  const maximus::MaxPrm& prm = Maximus().prm;
  netmail.lookup = LookupNode(record.destination, prm.nodelist_path, prm.nodelist_version);
  netmail.looked_up = true;
  if (netmail.lookup.listed == 0) netmail.lookup.cost = config.unlisted_cost;
  if (CallerClassFlags() & maximus::kClassFreeNetmail) netmail.lookup.cost = 0;
}

void ShowReplyHeader(const UplRecord& record, const records::DoorConfig& config, ReplyNetmail& netmail) {
  PrintLine("");
  const bool internet = (record.message_attributes & kReplyNetmail) && record.network_type == kNetworkInternet;
  const auto field = [](const char* label, std::string_view value, std::size_t width) {
    SetColor(kLabelColor);
    PrintText(label);
    SetColor(kValueColor);
    PrintText(Fitted(value, width));
  };
  field("From: ", record.from, 20);
  field("To: ", internet ? record.internet_address : record.to, 20);
  field("Re: ", record.subject, 25);
  PrintLine("");
  SetColor(kLabelColor);
  PrintText("Area: ");
  SetColor(kAreaColor);
  PrintText(Fitted(support::UpperCased(record.area_tag), 20));
  if ((record.message_attributes & kReplyNetmail) && record.network_type == kNetworkFido) {
    const support::FidoAddress& to = record.destination;
    SetColor(kLabelColor);
    PrintText("Node #: ");
    SetColor(kAreaColor);
    PrintText(Format("%u:%u/%u.%u  ", to.zone, to.net, to.node, to.point));
    SetColor(kNoticeColor);
    PrintText("Locating address...");
    LookupReplyDestination(record, config, netmail);
    std::string erase;
    for (int i = 0; i < 19; ++i) erase += "\b \b";
    PrintText(erase);
    PrintText("[");
    SetColor(kAreaColor);
    PrintText(support::PrintableText(netmail.lookup.system_name).substr(0, kSystemNameShown));
    SetColor(kNoticeColor);
    PrintLine("]");
    SetColor(kLabelColor);
    PrintText("Cost: ");
    SetColor(kAreaColor);
    PrintText(Fitted(std::to_string(netmail.lookup.cost), 20));
  }
  SetColor(kLabelColor);
  PrintText("Status: ");
}

int FindAreaByTag(std::string_view tag) {
  const std::string wanted(tag.substr(0, std::min(tag.size(), kTagCompareLength)));
  AreaList& list = Areas();
  for (std::size_t i = 0; i < list.nodes().size(); ++i) {
    list.SetCurrent(i);
    if (!LoadCurrentArea()) continue;
    const std::string& own = CurrentArea().tag;
    if (support::EqualsNoCase(std::string_view(own).substr(0, std::min(own.size(), kTagCompareLength)), wanted)) {
      return 1;
    }
  }
  const std::string shown = support::PrintableText(support::UpperCased(tag));
  SetColor(kErrorColor);
  PrintText("Area ");
  SetColor(kNoticeColor);
  PrintText(shown);
  SetColor(kErrorColor);
  PrintLine(" no longer exists.");
  LogLine(Format("Area %s not found:  Cannot toss message", support::UpperCased(tag).c_str()), kLogMarkMissingArea);
  return 0;
}

void PrepareReplyHeader(UplRecord& record, const records::DoorConfig& config) {
  const std::uint16_t attributes = CurrentArea().attributes;
  if ((attributes & kAttrAnonymousAllowed) == 0) {
    const maximus::BbsUser& caller = Maximus().caller.user;
    const std::string& alias = caller.alias.empty() ? caller.name : caller.alias;
    const bool real_name = (Maximus().prm.flags & maximus::kPrmFlagAliasRule) ? (attributes & kAttrRealNameOnly) != 0
                                                                              : (attributes & kAttrAliasOnly) == 0;
    record.from = real_name ? caller.name : alias;
  }
  if ((attributes & kAttrPrivateAllowed) == 0) {
    record.message_attributes &= static_cast<std::uint16_t>(~kReplyPrivate);
  } else if ((attributes & kAttrPublicAllowed) == 0) {
    record.message_attributes |= kReplyPrivate;
  }
  if (attributes & kAttrNetmail) {
    NetmailAttributesByAcs(record, config);
  } else {
    record.netmail_attributes = 0;
  }
  StoreChangedFields(record);
}

void NetmailAttributesByAcs(UplRecord& record, const records::DoorConfig& config) {
  const std::uint16_t forced = config.forced_netmail_attributes;
  if (forced & kForcedPrivate) record.message_attributes |= kReplyPrivate;
  const bool all = (CallerClassFlags() & maximus::kClassAnyAttribute) != 0;
  record.netmail_attributes =
      AllowedNetmailAttributes(record.netmail_attributes, forced, [all, &config](std::size_t acs_index) {
        return all || CallerPasses(config, acs_index);
      });
  StoreChangedFields(record);
}

std::string FormatOriginLine(const AreaDescriptor& area, const records::DoorConfig& config) {
  const std::string& own = CurrentArea().origin;
  const std::string& origin = own.empty() ? config.default_origin : own;
  if (area.point != 0) {
    return Format(" * Origin: %s (%u:%u/%u.%u)\r", origin.c_str(), area.zone, area.net, area.node, area.point);
  }
  return Format(" * Origin: %s (%u:%u/%u)\r", origin.c_str(), area.zone, area.net, area.node);
}

void CountTossedMessage(const AreaDescriptor& area, const UplRecord& record, std::uint16_t cost) {
  StartupFlags& flags = Startup();
  switch (area.areaKind) {
    case kAreaKindEchomail:
      flags.echomail_tossed.fetch_add(1);
      break;
    case kAreaKindLocal:
      flags.local_tossed.fetch_add(1);
      break;
    case kAreaKindNetmail:
      flags.netmail_tossed.fetch_add(1);
      flags.netmail_cost.fetch_add(cost);
      break;
    default:
      break;
  }
  if (record.message_attributes & kReplyPrivate) {
    ++Tossed().private_count;
  } else {
    ++Tossed().public_count;
  }
}

int SaveReplyMessage(UplRecord& record, const TossContext& context, const ReplyNetmail& netmail) {
  const records::DoorConfig& config = ConfigOf(context);
  const AreaRecord& current = CurrentArea();
  AreaDescriptor area;
  FillAreaDescriptor({.path = current.path,
                      .tag = current.tag,
                      .base_type = current.base_type,
                      .attributes = current.attributes,
                      .address = current.address},
                     static_cast<std::uint8_t>(Maximus().lastread_kind), config.echotoss_path, area);

  if (!MayWriteCurrentArea()) {
    ShowSkip(kAreaReadOnly);
    return 0;
  }
  const bool netmail_area = area.areaKind == kAreaKindNetmail;
  if (netmail_area) {
    TakeAddressOfZone(area, record.destination.zone);
    if (!NetmailAllowed(netmail, config)) return 0;
  }
  const std::uint16_t cost = netmail_area ? netmail.lookup.cost : 0;

  const std::optional<std::string> text_path = FindReplyTextFile(context.work_directory, record.text_file);
  if (!text_path) {
    ShowSkip(kTextOpenFailed);
    return 0;
  }
  std::string body;
  bool cut = false;
  if (!LoadReplyText(*text_path, body, cut)) return 0;

  const bool high_bit = (current.attributes & kAttrHighBitAllowed) != 0;
  const std::string reply_line = ReplyLine(record.internet_address);
  std::string text;
  text.reserve(body.size() + kReplyTextSlack);
  if (area.baseKind == kBaseKindMsgDir) text = MsgDirControlLines(area, record, reply_line);
  CleanReplyText(body, high_bit);
  text += body;
  text += TearLineFor(context.tear_lines, area.areaKind, high_bit);
  if (area.areaKind == kAreaKindEchomail) text += FormatOriginLine(area, config);

  area.text = std::move(text);
  area.scratchPath = context.work_directory;
  area.cost = cost;
  std::int32_t number = 0;
  errno = 0;
  const int saved = BaseWriteMessage(area, FieldsForWrite(record, reply_line), number);
  if (saved != 1) {
    ++Tossed().failed_writes;
    LogWriteFailure(record, area, errno);
    return saved;
  }
  SetColor(kAreaColor);
  PrintText("Saved as message ");
  SetColor(kNumberColor);
  PrintLine(Format("#%ld", static_cast<long>(number)));
  CountTossedMessage(area, record, cost);
  LogSavedMessage(record, area, netmail);
  if (cut) ReportCutText(number);
  return 1;
}

int TossReply(UplRecord record, const TossContext& context) {
  if (record.message_attributes & kReplyInactive) return 0;
  const records::DoorConfig& config = ConfigOf(context);
  ReplyNetmail netmail;
  ShowReplyHeader(record, config, netmail);
  if ((record.message_attributes & kReplyNetmail) && record.network_type == kNetworkInternet && context.gateway) {
    const std::optional<std::uint16_t> gateway_cost = context.gateway(record);
    if (!gateway_cost) return 0;
    netmail.gateway = true;
    netmail.lookup.cost = *gateway_cost;
  }
  if (!FindReplyTextFile(context.work_directory, record.text_file)) {
    ShowSkip(kTextFileMissing);
    return 0;
  }
  if (!FindAreaByTag(record.area_tag)) return 0;
  // Whatever the record's own netmail bit says, a reply in a netmail area
  // pays and is checked by its destination.
  if ((CurrentArea().attributes & kAttrNetmail) && !netmail.gateway && !netmail.looked_up) {
    LookupReplyDestination(record, config, netmail);
  }
  PrepareReplyHeader(record, config);
  if (context.dupes == nullptr) return SaveReplyMessage(record, context, netmail);
  // Checked and recorded in one step, before the write: two nodes given the
  // same packet store each reply once, and neither holds the store's lock
  // while it writes into a base.
  const DupeCheck check = context.dupes->CheckAndRecord(record);
  const std::string lock_failure = context.dupes->TakeLockFailure();
  if (!lock_failure.empty()) {
    LogLine("Unable to lock " + std::string(kDupeFileName) + " (" + lock_failure +
                "): replies are checked against the copy read before",
            kLogMarkFailure);
  }
  if (check == DupeCheck::kDuplicate) {
    ShowSkip(kDuplicateReply);
    return 0;
  }
  const int saved = SaveReplyMessage(record, context, netmail);
  // Not stored: the same reply may come again.
  if (saved != 1) context.dupes->Forget(record);
  return saved;
}

}  // namespace door
