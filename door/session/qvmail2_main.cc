// qvmail2: the door, started by the BBS through the door command file.
#include "common/support/shown_path.h"
#include "door/session/door_main.h"

int main(int argc, char** argv) {
  // The Linux edition: paths as the sysop typed them, shown as Linux paths.
  support::SetPathStyle(support::PathStyle::kLinux);
  door::DoorMain(argc, argv);
}
