// The background and the title box of the setup program.
#include "setup/screens/setup_banner.h"

#include <string>

#include "common/support/text_helpers.h"
#include "setup/kit/screen_kit.h"
#include "setup/kit/screen_routines.h"
#include "video/backend.h"
#include "video/window_output.h"
#include "video/windows.h"

namespace setup {
namespace {

constexpr std::uint8_t kBannerTitleAttr = 15;
constexpr std::uint8_t kBackgroundBoxType = 1;
constexpr int kTitleBoxWidth = 31;
constexpr int kTitleBoxHeight = 9;
constexpr std::uint8_t kTitleBoxAttr = 27;
constexpr std::uint8_t kTitleBoxBorderAttr = 30;
// The title box waits this many clock ticks (about two seconds) for a key.
constexpr std::int32_t kTitleBoxTicks = 37;
constexpr int kTitleBoxRow = 2;
constexpr int kTitleBoxColumn = 3;

// Windows keep a pointer to their title, so it lives here.
std::string kept_title;

void OpenBackground(bool animated) {
  // The fill character is a global of the window library, so it is put back after the opening;
  // otherwise later windows would be filled with the background pattern as well.
  const std::uint8_t saved_fill = video::WindowFillChar;
  video::WindowFillChar = kBackgroundFill;
  const std::uint8_t box = animated ? static_cast<std::uint8_t>(kBackgroundBoxType | video::kGrowFromCentre)
                                    : kBackgroundBoxType;
  // Corners count from 0: a screen of 25 by 80 gives 24 and 79.
  video::OpenWindow(0, 0, static_cast<std::int16_t>(video::ScreenRows - 1),
                    static_cast<std::int16_t>(video::ScreenColumns - 1), box, kBackgroundBorderAttr, kBackgroundAttr);
  video::WindowFillChar = saved_fill;
  video::SetWindowTitle(kept_title.c_str(), 2, kBannerTitleAttr);
}

}  // namespace

std::string SetupBannerTitle(const SetupEdition& edition) {
  return std::string(" ") + edition.product_name + " Setup Utility v" + kSetupVersion + kSetupVersionSuffix;
}

void ShowSetupBanner(const SetupEdition& edition, bool animated) {
  // The title must be stored before the window opens, because the window keeps a pointer into this
  // string.
  kept_title = SetupBannerTitle(edition);
  OpenBackground(animated);
}

// Relies on an earlier ShowSetupBanner; before that the kept title is still empty.
void RedrawSetupBackground() { OpenBackground(false); }

void ShowTitleBox(const SetupEdition& edition) {
  OpenCentredWindow(kTitleBoxWidth, kTitleBoxHeight, kTitleBoxBorderAttr, kTitleBoxAttr);
  AddWindowShadow();
  std::string version = std::string("Version ") + kSetupVersion + kSetupVersionSuffix;
  support::TrimBlanks(version);
  // The escape literal is split before "A" because A is a hex digit and would otherwise become
  // part of \x1b. The last line has no line end, so the output stops on it.
  const std::string lines[] = {
      "The Quorvane Mail Door\r\n", std::string("for ") + edition.host_name + "\r\n", "\r\n", "Installation and\r\n",
      "Configuration Utility\r\n",  "\r\n", std::string("\x1b" "A\x1f") + version,
  };
  for (const std::string& line : lines) video::PrintCenteredLine(line.c_str());
  // 37 ticks at about 18.2 a second make roughly two seconds. The window is not closed here, only
  // moved.
  video::WaitKey(kTitleBoxTicks);
  video::MoveWindow(kTitleBoxRow, kTitleBoxColumn);
}

}  // namespace setup
