// What the workers and the comm binding reach of the console and the local
// screen.
#pragma once

namespace door {

// Points the workers' hooks, the binding's failure reports and the main
// thread's extended keys at this console and the local screen.
void InstallConsoleHooks();

}  // namespace door
