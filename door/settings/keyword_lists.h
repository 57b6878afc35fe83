// The caller's ten keywords (searched in new messages) and ten filters
// (messages left out): add, delete and list, one dialog for both lists.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common/records/door_user.h"

namespace door {

using WordSlots = std::array<std::string, records::kKeywordCount>;

// The longest word the dialog takes (the slot holds one more).
inline constexpr std::size_t kWordMax = 19;

// Puts `word` into the first empty slot; false when all are used.
bool AddWordToSlots(WordSlots& slots, std::string_view word);
// Clears the first slot whose text equals `word` exactly; false when none.
bool DeleteWordFromSlots(WordSlots& slots, std::string_view word);
// The number of slots in use.
std::size_t UsedWordSlots(const WordSlots& slots);

// The dialogs over the caller's keyword and filter slots, until CR.
void EditKeywords(records::DoorUser& user);
void EditFilters(records::DoorUser& user);

}  // namespace door
