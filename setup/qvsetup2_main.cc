// The setup program. Both editions build from this file: qvsetup2 links the
// OS/2 edition and the Video library's OS/2 back end, QVSETUP the DOS
// edition and the DOS back end.
#include "setup/screens/main_menu.h"

int main(int argc, char** argv) { return setup::SetupMain(argc, argv, setup::LinkedSetupProgram()); }
