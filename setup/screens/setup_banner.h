// The setup program's background screen and its title box.
#pragma once

#include "setup/install/edition_presets.h"

namespace setup {

// Cell attributes of the background.
inline constexpr std::uint8_t kBackgroundAttr = 59;
inline constexpr std::uint8_t kBackgroundBorderAttr = 9;
inline constexpr std::uint8_t kBackgroundFill = 0xB1;

// The title the background carries: " <product> Setup Utility v<version><suffix>".
std::string SetupBannerTitle(const SetupEdition& edition);

// Opens the full-screen background with the edition's title on its top
// border (growing from the centre when animated); the title is kept for
// RedrawSetupBackground.
void ShowSetupBanner(const SetupEdition& edition, bool animated);
// The background once more, with the kept title, without the grow effect.
void RedrawSetupBackground();

// The title box: shown centred until a key or about two seconds have
// passed, then moved to the top left corner, where it stays.
void ShowTitleBox(const SetupEdition& edition);

}  // namespace setup
