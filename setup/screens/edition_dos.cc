// The DOS edition of the setup program (QVSETUP).
#include "setup/screens/main_menu.h"
#include "video/backend.h"

namespace setup {

const SetupProgram& LinkedSetupProgram() {
  // As the OS/2 edition, and the enhanced keyboard stays unused as well.
  constexpr std::uint16_t kOptMemoryDetection = 0x0008;
  static const SetupProgram program{&DosEdition(),
                                    video::kOptMouse | kOptMemoryDetection | video::kOptNls |
                                        video::kOptBlinkControl | video::kOptEnhancedKeyboard,
                                    LinkedListEditors()};
  return program;
}

}  // namespace setup
