// QVMAIL: the door's DOS edition, started by the BBS through its door
// batch file with the FOSSIL port number of the caller's line.
#include "door/session/door_main.h"

int main(int argc, char** argv) { door::DoorMain(argc, argv); }
