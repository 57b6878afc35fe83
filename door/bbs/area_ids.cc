#include "door/bbs/area_ids.h"

#include <set>

#include "common/support/text_helpers.h"

namespace door {

namespace {

std::string_view Prefix(std::string_view name) { return name.substr(0, kPacketAreaIdMax); }

// `base` cut so that `number` fits at its end within five characters.
std::string Numbered(std::string_view base, std::size_t number) {
  std::string digits = std::to_string(number);
  if (digits.size() >= kPacketAreaIdMax) return digits.substr(digits.size() - kPacketAreaIdMax);
  return std::string(Prefix(base).substr(0, kPacketAreaIdMax - digits.size())) + digits;
}

void NumberNames(std::vector<AreaNode>& nodes, std::size_t& longest_name) {
  for (std::size_t i = 0; i < nodes.size(); ++i) nodes[i].name = std::to_string(i + 1);
  longest_name = std::to_string(nodes.size()).size();
}

// Ids equal case-blind are the same id to the reader.
std::string IdKey(const AreaNode& node) { return support::UpperCased(PacketAreaId(node)); }

// The numbering above can still meet an id that another area carries as its
// own name (an area called "FIDO1"), and areas of short equal names are never
// numbered; the later node of such a pair gets the first free number.
void RenumberCollisions(std::vector<AreaNode>& nodes) {
  std::set<std::string> used;
  for (const AreaNode& node : nodes) used.insert(IdKey(node));
  std::set<std::string> seen;
  for (AreaNode& node : nodes) {
    const std::string id = IdKey(node);
    if (seen.insert(id).second) continue;
    for (std::size_t n = 1;; ++n) {
      const std::string candidate = Numbered(id, n);
      if (used.insert(candidate).second) {
        node.short_id = candidate;
        seen.insert(candidate);
        break;
      }
    }
  }
}

}  // namespace

std::string PacketAreaId(const AreaNode& node) {
  return node.short_id.empty() ? std::string(Prefix(node.name)) : node.short_id;
}

void MakeUniqueAreaIds(std::vector<AreaNode>& nodes, std::string_view name, std::size_t given) {
  const std::string_view prefix = Prefix(name);
  std::size_t counter = 0;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (i == given || !support::EqualsNoCase(Prefix(nodes[i].name), prefix)) continue;
    ++counter;
    if (counter == 1) {
      nodes[given].short_id = Numbered(name, 1);
      ++counter;
    }
    nodes[i].short_id = Numbered(nodes[i].name, counter);
  }
}

void AssignAreaIds(std::vector<AreaNode>& nodes, std::size_t& longest_name) {
  if (longest_name > kNodeNameMax) NumberNames(nodes, longest_name);
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (nodes[i].short_id.empty() && nodes[i].name.size() > kPacketAreaIdMax) {
      const std::string name = nodes[i].name;
      MakeUniqueAreaIds(nodes, name, i);
    }
  }
  RenumberCollisions(nodes);
}

}  // namespace door
