/*
 * Builds the attribute bits of a netmail reply from zero by walking a table of rules, so a bit
 * without a rule is dropped even when it was asked for or forced.
 */
#include "door/reply/netmail_attributes.h"

#include <array>

#include "common/records/door_config.h"
#include "door/msgbase/area_descriptor.h"

namespace door {

namespace {

struct AttributeRule {
  std::uint16_t bit;
  bool forcible;
  std::size_t acs_index;
};

constexpr std::array<AttributeRule, 8> kAttributeRules = {{
    {kNetCrash, true, records::kAcsCrash},
    {kNetFileRequest, false, records::kAcsFileRequest},
    {kNetFileAttached, false, records::kAcsFileAttach},
    {kNetKillSent, true, records::kAcsKillSent},
    {kNetHold, true, records::kAcsHold},
    {kNetDirect, true, records::kAcsDirect},
    {kNetImmediate, false, records::kAcsImmediate},
    {kNetUpdateRequest, false, records::kAcsAttribute8000},
}};

}  // namespace

std::uint16_t AllowedNetmailAttributes(std::uint16_t asked, std::uint16_t forced, const AttributeGrant& granted) {
  std::uint16_t result = 0;
  for (const AttributeRule& rule : kAttributeRules) {
    const bool is_forced = rule.forcible && (forced & rule.bit) != 0;
    // A forced bit skips the access test. kNetImmediate is not forcible, so forcing it alone gives
    // nothing; it must be asked for and granted.
    if (is_forced || ((asked & rule.bit) != 0 && granted(rule.acs_index))) result |= rule.bit;
  }
  return result;
}

}  // namespace door
