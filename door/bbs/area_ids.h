// The names areas carry inside the mail packet: at most five characters,
// unique within the caller's list.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "door/bbs/area_node.h"

namespace door {

// The short id when the node has one, else the first five characters of its
// name.
std::string PacketAreaId(const AreaNode& node);

// Numbers the names when `longest_name` is above 9 (it then becomes the digit
// count of the last number), gives every group of names sharing their first
// five characters numbered short ids, and finally renumbers any packet id
// that an earlier node already carries, so that ids which were unique keep
// their value and no two nodes share one.
void AssignAreaIds(std::vector<AreaNode>& nodes, std::size_t& longest_name);

// Gives `nodes[given]` and every other node whose name agrees with `name` in
// its first five characters (case-blind) a numbered short id: the given node
// its first four characters and "1", the others their first five characters
// with the running count written over their end ("ABCD2", "ABC12"). A name
// nobody shares gets no short id.
void MakeUniqueAreaIds(std::vector<AreaNode>& nodes, std::string_view name, std::size_t given);

}  // namespace door
