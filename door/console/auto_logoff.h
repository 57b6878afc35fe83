// The ten-second countdown logoff.
#pragma once

namespace door {

// Counts down from 10, one second a number; any key on either side aborts
// it (logged) and it returns. Otherwise the caller is thanked, the line is
// to be dropped at exit, and with `end_program` the program ends (exit
// code 0); without it the function returns (the exit handler's countdown).
void AutoLogoff(bool end_program);

}  // namespace door
