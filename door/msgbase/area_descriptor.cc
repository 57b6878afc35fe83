/*
 * Turns the area list's view of a message area into the descriptor that the message base
 * operations work from. A fill resets the whole record first, so fields it does not set, such as
 * the lastread number and the reply text, return to their defaults. The refill wraps the fill and
 * carries the three match functions across that reset.
 */
#include "door/msgbase/area_descriptor.h"

#include "common/support/file_helpers.h"
#include "common/support/text_helpers.h"

namespace door {

namespace {

constexpr std::uint16_t kAttrNetmail = 0x0008;
constexpr std::uint16_t kAttrEchomail = 0x0010;
constexpr std::uint16_t kBaseTypeMsgDir = 1;

}  // namespace

void FillAreaDescriptor(const AreaSource& area, std::uint8_t lastread_kind, std::string_view echo_toss_path,
                        AreaDescriptor& out) {
  // Assigned in place, the texts keep the storage of an earlier fill.
  out = AreaDescriptor{};
  // `area` and `echo_toss_path` are views and must not point into `out`, whose strings were just
  // reset.
  out.path.assign(area.path);
  support::UpperCaseInPlace(out.path);
  if (area.base_type == kBaseTypeMsgDir) {
    out.baseKind = kBaseKindMsgDir;
    support::AddBackslash(out.path);
  } else {
    // Every base type other than 1 is taken as Squish, and its path gets no backslash.
    out.baseKind = kBaseKindSquish;
  }
  // Netmail is tested first, so attributes of 0x18, with both bits set, give netmail.
  if (area.attributes & kAttrNetmail) {
    out.areaKind = kAreaKindNetmail;
  } else if (area.attributes & kAttrEchomail) {
    out.areaKind = kAreaKindEchomail;
  } else {
    out.areaKind = kAreaKindLocal;
  }
  out.lastreadKind = lastread_kind;
  out.zone = area.address.zone;
  out.net = area.address.net;
  out.node = area.address.node;
  out.point = area.address.point;
  out.echoTossPath.assign(echo_toss_path);
  out.tag.assign(area.tag);
}

void RefillAreaDescriptor(const AreaSource& area, std::uint8_t lastread_kind, std::string_view echo_toss_path,
                          AreaDescriptor& out) {
  // Moved out beforehand, because the fill would otherwise leave all three slots empty.
  PersonalMatchFn personal = std::move(out.personalMatch);
  TextMatchFn keyword = std::move(out.keywordMatch);
  TextMatchFn filter = std::move(out.filterMatch);
  FillAreaDescriptor(area, lastread_kind, echo_toss_path, out);
  out.personalMatch = std::move(personal);
  out.keywordMatch = std::move(keyword);
  out.filterMatch = std::move(filter);
}

}  // namespace door
