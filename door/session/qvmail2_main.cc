// qvmail2: the door, started by the BBS through the door command file.
#include "door/session/door_main.h"

int main(int argc, char** argv) { door::DoorMain(argc, argv); }
