// The sysop's function keys on the local keyboard: the command shell,
// hang-up, chat, caller information, time changes and the key help.
#pragma once

#include <string>

#include "door/comm/door_threads.h"  // kScanAltC, kScanAltD

namespace door {

// One local function key by scan code. Runs on the input thread for most
// keys and on the main thread for Alt-C and Alt-D (and for every key typed
// during chat). Its output goes to the row above the status bar, which it
// leaves until the status bar is next redrawn.
void HandleSysopKey(int scan);

inline constexpr int kScanAltH = 0x23;
inline constexpr int kScanAltN = 0x31;
inline constexpr int kScanHome = 0x47;
inline constexpr int kScanUp = 0x48;
inline constexpr int kScanPgUp = 0x49;
inline constexpr int kScanLeft = 0x4B;
inline constexpr int kScanRight = 0x4D;
inline constexpr int kScanDown = 0x50;
inline constexpr int kScanPgDn = 0x51;

// What the shell key says and runs in an edition.
struct SysopShell {
  const char* shelling_text;
  const char* display_name;
  const char* returning_text;
  const char* key_word;  // after "ALT-D)" in the key help
  const char* default_command;  // when COMSPEC (and the fallback variable) is not set
  const char* argument;         // added to the command
  // Asked after COMSPEC (the Linux edition: the sysop's login shell in
  // SHELL); none in the DOS edition.
  const char* fallback_variable;
  // Runs a command line with the line handed over; its exit code.
  int (*run)(const std::string& command, const std::string& display_name);
};

// On Linux the command processor is the sysop's shell.
inline constexpr SysopShell kOs2Shell{"Sysop shelling to a Linux shell... Type exit to return",
                                      "Linux shell", "Sysop returning from the Linux shell...", "Shell", "/bin/sh",
                                      "", "SHELL", nullptr};
inline constexpr SysopShell kDosShell{"Sysop shelling to DOS...", "DOS SHELL", "Sysop returning from DOS...", "DOS",
                                      "COMMAND.COM", "", nullptr, nullptr};

// The edition's shell (kOs2Shell, with no runner, until one is set).
void SetSysopShell(const SysopShell& shell);

// The command the shell key runs: COMSPEC when set, else the fallback
// variable when the edition has one and it is set, else the default; then
// the argument.
std::string SysopShellCommand();

}  // namespace door
