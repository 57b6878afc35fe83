// The caller's configuration menu: the boxed menu or the expert prompt, the
// choice and its action code, and the loop that runs the settings dialogs
// on the session's records until the caller quits.
#pragma once

namespace door {

enum ConfigMenuAction : int {
  kConfigNone = 0,
  kConfigChooseAreas = 1,     // C
  kConfigResetLastreads = 2,  // R
  kConfigArchiver = 3,        // A
  kConfigProtocol = 4,        // P
  kConfigPassword = 5,        // S
  kConfigKeywords = 6,        // K
  kConfigFilters = 7,         // F
  kConfigHotkeys = 8,         // H
  kConfigExpert = 9,          // X
  kConfigQuit = 11,           // Q
  kConfigMacros = 12,         // M
  kConfigGraphics = 15,       // G
  kConfigBundleFromYou = 16,  // B
  kConfigHelp = 17,           // ?
  kConfigExtendedInfo = 18,   // E, only for a caller allowed extended information
  kConfigPacketSize = 19,     // L
  kConfigNewFiles = 20,       // N, not under the no-new-files option
  kConfigNumericExt = 21,     // U
  kConfigScreenCharset = 22,  // D
};

// The action code of a menu key for the session's caller (kConfigNone for
// a key without an item, for E when extended information is not allowed
// and for N under the no-new-files option).
int ConfigMenuActionOf(int key);

// The boxed menu with the marks of the options that are on, and the prompt
// bar.
void ShowConfigMenu();
// Shows the menu (or the expert prompt) and returns the action of the answer.
int GetConfigMenuChoice();
// The main menu's C key; new callers start here too. Runs until Q.
void ConfigMenu();

}  // namespace door
