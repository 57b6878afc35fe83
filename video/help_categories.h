// The current help category and the stack of earlier ones.
//
// Every window, menu item and form field carries a help category (a topic
// number); the help key shows the topic of the current one. The category
// operations do nothing and give 1 while help is not set up (InitHelp).
#pragma once

#include <cstdint>

namespace video {

inline constexpr int kHelpStackSize = 16;

// True between InitHelp and its closing.
bool HelpIsSetUp();
// Set by InitHelp and CloseHelp.
void MarkHelpSetUp(bool on);

// Makes c current, in the active window too; 0, or 1 without help.
std::int16_t SetHelpCategory(std::int16_t c);
// Pushes the current category and makes c current; 0, 1, or -1 (21).
std::int16_t PushHelp(std::int16_t c);
// Makes the top of the stack current and pops it; 0, 1, or -1 (22).
std::int16_t PopHelp();
// Pushes c without making it current; 0, 1, or -1 (21 when 16 are held).
std::int16_t PushHelpCategory(std::int16_t c);
// Pushes the current category; as PushHelpCategory.
std::int16_t PushCurrentHelpCategory();
// Pops without making the category current; 0, 1, or -1 (22).
std::int16_t DropHelpCategory();
// Current category 0, stack empty; 0, or 1 without help.
std::int16_t ClearHelpCategories();
// The nearest non-zero category from the top of the stack, 0 when none.
std::int16_t NearestStackedCategory();

}  // namespace video
