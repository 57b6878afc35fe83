/*
 * Turns an address, a directory and a version byte into a filled-in lookup record: the byte picks
 * the format, and that format's reader completes the shared record in place or leaves its unlisted
 * defaults standing.
 */
#include "door/nodelist/node_lookup.h"

#include "common/support/file_helpers.h"
#include "door/nodelist/nodelist_idx.h"
#include "door/nodelist/nodex.h"

namespace door {

NodelistKind NodelistKindFromVersion(std::uint8_t version) {
  switch (version) {
    case 6: return NodelistKind::kVersion6;
    case 7: return NodelistKind::kVersion7;
    case 32: return NodelistKind::kUnsupported;
    default: return NodelistKind::kNone;
  }
}

NodeLookup LookupNode(const support::FidoAddress& address, std::string_view directory,
                      std::uint8_t version) {
  NodeLookup lookup;
  lookup.directory = std::string(directory);
  // Both readers append bare file names to the directory, so it needs its backslash before either
  // one runs.
  support::AddBackslash(lookup.directory);
  lookup.kind = NodelistKindFromVersion(version);
  lookup.zone = address.zone;
  lookup.net = address.net;
  lookup.node = address.node;
  lookup.point = address.point;
  switch (lookup.kind) {
    case NodelistKind::kVersion6: LookupNodelistIdx(lookup); break;
    case NodelistKind::kVersion7: LookupNodex(lookup); break;
    default: break;
  }
  return lookup;
}

}  // namespace door
