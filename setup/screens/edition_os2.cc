// The OS/2 edition of the setup program (qvsetup2).
#include "setup/screens/main_menu.h"
#include "video/backend.h"

namespace setup {

const SetupProgram& LinkedSetupProgram() {
  // Neither the mouse, the memory detection, national-language support nor
  // blink control is used by the setup screens.
  constexpr std::uint16_t kOptMemoryDetection = 0x0008;
  static const SetupProgram program{
      &Os2Edition(), video::kOptMouse | kOptMemoryDetection | video::kOptNls | video::kOptBlinkControl,
      LinkedListEditors()};
  return program;
}

}  // namespace setup
