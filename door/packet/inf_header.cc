/*
 * Turns the session's records into the bytes of the packet header and its area records, in two
 * stages. The Build functions gather values from an InfContext into plain structs, and the Encode
 * functions write those structs at fixed offsets into a buffer the caller provides. Permission
 * bits come from the context's access test and class table, either of which may be unset, while
 * its config and user pointers are used unchecked. The gateway record is fixed apart from its
 * configured texts, so GatewayFollows has to be asked before it is added.
 */
#include "door/packet/inf_header.h"

#include <algorithm>
#include <cstring>

#include "common/maximus/max_prm.h"
#include "common/records/area_override.h"
#include "common/support/text_helpers.h"
#include "door/bbs/area_ids.h"
#include "door/msgbase/fti_record.h"
#include "door/packet/mix_record.h"
#include "door/packet/packet_password.h"
#include "platform/bytes/byte_field.h"

namespace door {

namespace {

// The three bytes at 984..986 mean nothing to the door; readers expect them.
constexpr std::uint8_t kFixedBytes[] = {1, 35, 71};
// Comes to 0x1E92. It must hold the same bits as kNetmailAcs, or the class shortcut and the
// entry-by-entry test would disagree about what exists.
constexpr std::uint16_t kAllNetmailAttributes = kInfNetCrash | kInfNetFileAttach | kInfNetKillSent |
                                                kInfNetHold | kInfNetImmediate | kInfNetFileRequest |
                                                kInfNetDirect;

struct NetmailAcs {
  records::AcsIndex acs;
  std::uint16_t bit;
};
constexpr NetmailAcs kNetmailAcs[] = {
    {records::kAcsCrash, kInfNetCrash},         {records::kAcsFileAttach, kInfNetFileAttach},
    {records::kAcsKillSent, kInfNetKillSent},   {records::kAcsHold, kInfNetHold},
    {records::kAcsImmediate, kInfNetImmediate}, {records::kAcsFileRequest, kInfNetFileRequest},
    {records::kAcsDirect, kInfNetDirect},
};

// Calling an empty std::function throws, so an unset test is caught first and refuses.
bool Passes(const InfContext& context, std::string_view acs, int level) {
  return context.acs && context.acs(acs, level);
}

std::uint32_t ClassFlags(const InfContext& context, int level) {
  return context.classes == nullptr ? 0 : maximus::ClassFlagsForLevel(*context.classes, level);
}

// The graphics test is inverted because the user record stores "off": hotkeys on, expert off and
// graphics_off 0 give 0x0009.
std::uint16_t CallerFlags(const records::DoorUser& user) {
  std::uint16_t flags = 0;
  if (user.hotkeys != 0) flags |= kInfHotkeys;
  if (user.expert != 0) flags |= kInfExpert;
  if (user.graphics_off == 0) flags |= kInfGraphics;
  if ((user.options & records::kUserSkipOwnMessages) != 0) flags |= kInfSkipOwn;
  if (user.extended_info != 0) flags |= kInfExtendedInfo;
  if ((user.options & records::kUserNumericExtensions) != 0) flags |= kInfNumericExtensions;
  return flags;
}

// The order decides when both options are set: no list wins over a plain one.
std::uint8_t NewFilesKind(const records::DoorUser& user) {
  if ((user.options & records::kUserNoNewFiles) != 0) return kNewFilesNone;
  if ((user.options & records::kUserPlainNewFiles) != 0) return kNewFilesPlain;
  return kNewFilesColour;
}

// Text i starts at p + i * size, so the second keyword lands at 309 + 21 = 330. N comes from the
// array and is not checked against the layout: ten keywords exactly fill the space before the
// filters at 519.
template <std::size_t N>
void PutTexts(std::uint8_t* p, std::size_t size, const std::array<std::string, N>& texts) {
  for (std::size_t i = 0; i < N; ++i) bytes::PutText(p + i * size, size, texts[i]);
}

}  // namespace

std::uint16_t AllowedNetmailAttributes(const InfContext& context) {
  if ((ClassFlags(context, context.caller_level) & maximus::kClassAnyAttribute) != 0) return kAllNetmailAttributes;
  std::uint16_t bits = 0;
  for (const NetmailAcs& entry : kNetmailAcs) {
    // A level that passes only the crash and hold strings ends with 0x0202.
    if (Passes(context, context.config->acs[entry.acs], context.caller_level)) bits |= entry.bit;
  }
  return bits;
}

InfHeader BuildInfHeader(const InfContext& context) {
  const records::DoorConfig& config = *context.config;
  const records::DoorUser& user = *context.user;
  InfHeader h;
  h.reader_files = config.bulletin_files;
  h.name = user.login_name;
  h.alias = user.alias;
  h.password = user.password;
  h.password_kind = user.password_kind;
  h.address = config.address;
  h.sysop = config.sysop_name;
  h.bbs_name = config.bbs_name;
  h.max_request_files = config.max_request_files;
  h.caller_flags = CallerFlags(user);
  h.keywords = user.keywords;
  h.filters = user.filters;
  h.macros = user.macros;
  h.netmail_attributes = AllowedNetmailAttributes(context);
  h.credit = context.netmail_credit;
  h.debit = context.netmail_debit;
  h.may_forward = Passes(context, config.acs[records::kAcsForwarding], context.caller_level) ? 1 : 0;
  h.packet_id = config.packet_id;
  h.new_files_kind = NewFilesKind(user);
  h.auto_macros = user.auto_macros;
  // A limit of 65,535,000 bytes or more is the most the field can say.
  const std::int32_t kb = std::max<std::int32_t>(user.max_packet_bytes, 0) / 1000;
  // The clamp comes before the cast, which would otherwise wrap: 70,000,000 bytes is 70000, stored
  // as 65535 and not 4464. A negative limit has already become 0, as does one below 1000 bytes.
  h.max_packet_kb = static_cast<std::uint16_t>(std::min<std::int32_t>(kb, 0xFFFF));
  return h;
}

// The clearing also covers bytes no field writes, such as 301 to 306 and 1002 to the end, so
// nothing left in the buffer reaches the packet.
void EncodeInfHeader(const InfHeader& h, std::uint8_t* p) {
  std::memset(p, 0, kInfHeaderSize);
  bytes::PutU8(p + inf::kVersion, kInfVersion);
  PutTexts(p + inf::kReaderFiles, inf::kReaderFileSize, h.reader_files);
  bytes::PutText(p + inf::kName, inf::kNameSize, h.name);
  bytes::PutText(p + inf::kAlias, inf::kNameSize, h.alias);
  bytes::PutText(p + inf::kPassword, inf::kPasswordSize, ShiftPacketText(h.password));
  bytes::PutU8(p + inf::kPasswordKind, h.password_kind);
  bytes::PutU16(p + inf::kAddress, h.address.zone);
  bytes::PutU16(p + inf::kAddress + 2, h.address.net);
  bytes::PutU16(p + inf::kAddress + 4, h.address.node);
  bytes::PutU16(p + inf::kAddress + 6, h.address.point);
  bytes::PutText(p + inf::kSysop, inf::kSysopSize, h.sysop);
  bytes::PutText(p + inf::kBbsName, inf::kBbsNameSize, h.bbs_name);
  bytes::PutU8(p + inf::kMaxRequestFiles, h.max_request_files);
  bytes::PutU16(p + inf::kCallerFlags, h.caller_flags);
  PutTexts(p + inf::kKeywords, inf::kKeywordSize, h.keywords);
  PutTexts(p + inf::kFilters, inf::kKeywordSize, h.filters);
  PutTexts(p + inf::kMacros, inf::kMacroSize, h.macros);
  bytes::PutU16(p + inf::kNetmailAttributes, h.netmail_attributes);
  bytes::PutU16(p + inf::kCredit, h.credit);
  bytes::PutU16(p + inf::kDebit, h.debit);
  bytes::PutU8(p + inf::kMayForward, h.may_forward);
  // The lengths come from the same constants that size the records, so a changed record size is
  // announced to the reader without an edit here.
  bytes::PutU16(p + inf::kHeaderLength, kInfHeaderSize);
  bytes::PutU16(p + inf::kAreaRecordLength, kInfAreaRecordSize);
  bytes::PutU16(p + inf::kMixRecordLength, kMixRecordSize);
  bytes::PutU16(p + inf::kFtiRecordLength, kFtiRecordSize);
  std::memcpy(p + inf::kFixedBytes, kFixedBytes, sizeof kFixedBytes);
  bytes::PutText(p + inf::kPacketId, inf::kPacketIdSize, h.packet_id);
  bytes::PutU8(p + inf::kNewFilesKind, h.new_files_kind);
  // These bytes end right before the packet limit at 1000. A fourth macro would run into it.
  for (std::size_t i = 0; i < records::kMacroCount; ++i) bytes::PutU8(p + inf::kAutoMacros + i, h.auto_macros[i]);
  bytes::PutU16(p + inf::kMaxPacketKb, h.max_packet_kb);
}

// Example: a selected, non-personal echomail area with the public and high-bit attributes, no
// override or alias rule, and a passed write string gives 0x0001 + 0x0008 + 0x0020 + 0x0040 =
// 0x0069.
std::uint16_t InfAreaFlags(const AreaNode& node, const AreaRecord& area, const InfContext& context) {
  const std::uint16_t attr = area.attributes;
  std::uint16_t flags = 0;
  if (node.selected) {
    flags |= kInfAreaSelected;
    // The personal bits are set only for a selected area, and at most one of them: kNodePersonal
    // wins if both are present.
    if ((node.flags & kNodePersonal) != 0) {
      flags |= kInfAreaPersonal;
    } else if ((node.flags & kNodePersonalAndAll) != 0) {
      flags |= kInfAreaPersonalAndAll;
    }
  }
  if ((attr & (kAreaAttrNetmail | kAreaAttrEchomail)) != 0) flags |= kInfAreaNotLocal;
  if ((attr & kAreaAttrNetmail) != 0) flags |= kInfAreaNetmail;

  bool may_post = true;
  if ((attr & kAreaAttrReadOnly) != 0) may_post = false;
  if ((attr & (kAreaAttrPrivate | kAreaAttrPublic)) == 0) may_post = false;
  if (!Passes(context, area.write_acs, node.level)) may_post = false;
  // Must stay after the three refusals, since this class right overrides all of them, including a
  // failed access string. Both tests use the node's level, not the caller's general level.
  if ((ClassFlags(context, node.level) & maximus::kClassPostReadOnly) != 0) may_post = true;
  if (may_post) flags |= kInfAreaMayPost;

  if ((attr & kAreaAttrPrivate) == 0) flags |= kInfAreaNoPrivate;
  if ((attr & kAreaAttrPublic) == 0) flags |= kInfAreaNoPublic;
  if ((area.override_flags & records::kOverrideCarriedFlag) != 0) flags |= kInfAreaOverrideFlag;
  if ((attr & kAreaAttrHighBit) == 0) flags |= kInfAreaNoHighBit;
  const bool alias_rule = (context.prm_flags & maximus::kPrmFlagAliasRule) != 0;
  // The MAX.PRM flag swaps the default. With it, aliases apply unless the area demands real names;
  // without it, only where the area has the alias attribute. The attribute not consulted has no
  // effect.
  if (alias_rule ? (attr & kAreaAttrRealName) == 0 : (attr & kAreaAttrAlias) != 0) flags |= kInfAreaAlias;
  if ((attr & kAreaAttrAnonymous) != 0) flags |= kInfAreaAnonymous;
  return flags;
}

InfAreaRecord BuildInfAreaRecord(const AreaNode& node, const AreaRecord& area, const InfContext& context) {
  InfAreaRecord r;
  r.id = PacketAreaId(node);
  r.tag = area.tag;
  r.description = area.description;
  r.flags = InfAreaFlags(node, area, context);
  return r;
}

bool GatewayFollows(std::string_view tag, const InfContext& context) {
  const records::DoorConfig& config = *context.config;
  if (config.gateway_active == 0) return false;
  // Cuts the tag to the 20 characters that fit beside a terminator, so a 25-character tag is
  // compared by its first 20.
  const std::string_view written = tag.substr(0, inf_area::kTagSize - 1);
  if (!support::EqualsNoCase(written, config.gateway_netmail_tag)) return false;
  // Runs last, so the access test is only asked for an active gateway and a matching tag.
  return Passes(context, config.gateway_acs, context.caller_level);
}

InfAreaRecord GatewayInfAreaRecord(const records::DoorConfig& config) {
  InfAreaRecord r;
  r.id = config.gateway_area_number;
  r.tag = config.gateway_area_tag;
  r.description = config.gateway_description;
  r.flags = kInfGatewayFlags;
  r.network_type = 1;
  return r;
}

// The fields fill all 80 bytes: id 0 to 5, tag to 26, description to 76, flags 77 and 78, type 79.
void EncodeInfAreaRecord(const InfAreaRecord& r, std::uint8_t* p) {
  std::memset(p, 0, kInfAreaRecordSize);
  bytes::PutText(p + inf_area::kId, inf_area::kIdSize, r.id);
  bytes::PutText(p + inf_area::kTag, inf_area::kTagSize, r.tag);
  bytes::PutText(p + inf_area::kDescription, inf_area::kDescriptionSize, r.description);
  bytes::PutU16(p + inf_area::kFlags, r.flags);
  bytes::PutU8(p + inf_area::kNetworkType, r.network_type);
}

}  // namespace door
