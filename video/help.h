// Context help: InitHelp sets up the help file and the help key, whose
// handler ShowHelp opens a viewer on the current category's topic with
// highlighted text, cross-reference links, a history and an index topic.
// Every failure of the viewer is shown in its window; the caller sees none.
#pragma once

#include <cstdint>

#include "video/item_action.h"
#include "video/keys.h"

namespace video {

inline constexpr std::uint16_t kHelpFileVersion = 310;  // what the setup program requires
inline constexpr int kHelpHistory = 16;

// Sets help up (null file_name closes it): 0, or -2 (2).
std::int16_t InitHelp(const char* file_name, KeyCode help_key, std::uint8_t fill_attr, std::uint8_t frame_attr,
                      std::uint8_t text_attr, std::uint8_t link_attr, std::uint8_t selected_link_attr,
                      std::uint8_t caret_attr, std::uint8_t ampersand_attr, std::uint8_t tilde_attr,
                      std::uint8_t box_type, ItemAction open_hook, std::uint16_t version);
// Closes help: categories cleared, the help key unbound.
void CloseHelp();
// The setters give 0, or -1 (20) while help is not set up.
std::int16_t SetHelpTitle(const char* text, std::uint8_t position, std::uint8_t attr);
std::int16_t SetHelpWindow(std::uint8_t top, std::uint8_t left, std::uint8_t bottom, std::uint8_t right,
                           std::uint8_t box_type);
std::int16_t SetHelpColors(std::uint8_t page_label_attr, std::uint8_t key_label_attr,
                           std::uint8_t description_attr);
std::int16_t SetHelpKey(KeyCode key);
// The viewer; VideoError 20 without help, else 0.
void ShowHelp();

}  // namespace video
