/*
 * Moves the caller's lastread pointers after a download. UpdateLastreads walks the area list and
 * the scan nodes together, asks LastreadTarget for each new value and writes it through the area's
 * message base.
 */
#include "door/packet/lastread_update.h"

#include <string>

#include "door/console/caller_console.h"
#include "door/log/door_log.h"
#include "door/msgbase/message_base.h"

namespace door {

namespace {

constexpr char kSpinner[] = {'/', '-', '\\'};
constexpr char kDotMark = '\xB3';

}  // namespace

std::optional<std::int32_t> LastreadTarget(const PacketScanNode& node, bool all) {
  if (all) {
    if (node.counts.highest == 0) return std::nullopt;
    return node.counts.highest;
  }
  if ((node.choice & (kChoiceNone | kChoiceNoLastread)) != 0 || node.new_lastread == -1) return std::nullopt;
  if ((node.choice & kChoiceFirstNew) != 0) return node.new_lastread;
  return node.counts.highest;
}

void UpdateLastreads(const ScanSource& source, DownloadScanState& state, bool all) {
  SetColor(15);
  PrintText("\nUpdating Lastread Pointers ");
  SetColor(13);
  const std::vector<AreaNode>& areas = *source.nodes;
  std::size_t next = 0;
  unsigned step = 0;
  // Scan nodes exist for selected areas only and must be in list order. A node is used up even
  // when it has no target, or later areas would get the wrong pointers.
  for (std::size_t i = 0; i < areas.size() && next < state.nodes.size(); ++i) {
    if (!areas[i].selected) continue;
    PacketScanNode& node = state.nodes[next++];
    const std::optional<std::int32_t> target = LastreadTarget(node, all);
    if (target) {
      AreaRecord area;
      if (source.load_area && source.load_area(i, area)) {
        AreaDescriptor descriptor;
        FillAreaDescriptor(AreaSourceOf(area), source.lastread_kind, source.echo_toss_path, descriptor);
        node.counts.highest = *target;
        BaseWriteLastread(descriptor, source.lastread_slot, *target);
      }
    }
    ++step;
    // Each mark first backs over the previous one. Steps 1 to 3 spin, step 4 leaves a dot, and
    // step 5 starts again at '/'.
    std::string mark = step % 4 == 0 ? std::string("\b.") + kDotMark : std::string("\b") + kSpinner[(step - 1) % 4 % 3];
    PrintText(mark);
  }
  LogLine("Lastread pointers updated...", '=');
  PrintLine("\b    ");
}

}  // namespace door
