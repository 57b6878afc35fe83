// The archiver, packet size, macro and new-files dialogs and the switches.
#include "door/settings/caller_settings.h"

#include <algorithm>
#include <string>

#include "common/support/text_helpers.h"
#include "door/console/caller_console.h"
#include "door/console/file_display.h"
#include "door/settings/menu_text.h"
#include "door/state/session_state.h"

namespace door {

namespace {

// Runs the dialogs and switches through which a caller changes archiver, packet size limit,
// macros, new-files lists and screen modes. The configuration menu passes in the caller's record,
// and the dialogs change it in memory. Where the session holds a copy of a setting, the same call
// updates it, so code reading the session sees the new value at once. The switches build on Flip
// for whole fields and FlipOption for single bits of the options word. Those that change how the
// screen is drawn clear it before the mode changes; the others report through SwitchSaid, which
// clears it afterwards.
constexpr int kCarriageReturn = 13;
constexpr int kLineFeed = 10;
constexpr std::size_t kArchiverRuleMin = 18;
constexpr std::size_t kArchiverRuleExtra = 9;
constexpr std::size_t kPacketSizeDigits = 4;
constexpr long kPacketSizeMinK = 50;
constexpr std::int32_t kBytesPerK = 1000;
constexpr std::size_t kMacroMax = 74;

// The key of a menu answer in hotkey mode, echoed as a line.
void EchoHotkey(int key) {
  if (Session().hotkeys) PrintLine(KeyText(key));
}

// Every switch clears the screen first and speaks to experts only.
void SwitchSaid(const char* text, bool always = false) {
  // Expert mode is tested here, after the caller has stored its new state. A null text only clears
  // the screen and sets the colour.
  ClearScreen();
  SetColor(15);
  if (text != nullptr && (always || Session().expert)) PrintLine(text);
}

// Any nonzero value counts as on, so the field ends as exactly 0 or 1. Returning the new state
// lets a switch set the session copy from the same call.
bool Flip(std::uint8_t& field) {
  field = field ? 0 : 1;
  return field != 0;
}

// Flips an option bit of the record and the session's copy; true when set.
bool FlipOption(records::DoorUser& user, std::uint16_t bit) {
  // XOR changes this bit alone; the session then takes the whole options word, which brings its
  // other bits in line with the record too.
  user.options ^= bit;
  Session().caller_flags = user.options;
  return (user.options & bit) != 0;
}

void ArchiverRule(std::size_t width) { SayLine(9, std::string(width, '\xC4')); }

void ShowArchiverMenu(const records::DoorConfig& config, std::size_t rule) {
  ClearScreen();
  PrintLine("");
  SayLine(15, "Archiver Selection");
  ArchiverRule(rule);
  for (const records::ArchiverEntry& entry : config.archivers) {
    if (!entry.InUse()) continue;
    // Shown in upper case because ArchiverOfKey compares hotkeys in that form.
    Say(14, KeyText(support::ToUpperAscii(entry.hotkey)));
    Say(7, ") ");
    PrintLine(entry.name + "   " + entry.description);
  }
  ArchiverRule(rule);
  Say(15, "Select: ");
}

// The last entry whose hotkey is the key (keys arrive upper-cased).
int ArchiverOfKey(const records::DoorConfig& config, int key) {
  // Later matches overwrite earlier ones: if entries 1 and 4 share a key, the result is 4. If
  // nothing matches, -1 remains, which SelectArchiver reads as no choice.
  int found = -1;
  for (std::size_t i = 0; i < config.archivers.size(); ++i) {
    const records::ArchiverEntry& entry = config.archivers[i];
    if (entry.InUse() && support::ToUpperAscii(entry.hotkey) == static_cast<char>(key)) found = static_cast<int>(i);
  }
  return found;
}

void ShowMacros(const records::DoorUser& user) {
  PrintLine("\r\n\n");
  // Macros are shown from #1 and their switches from A, while the arrays count from 0. AskMacro
  // and EditMacros turn the keys back with digit - '1' and key - 'A'.
  for (std::size_t i = 0; i < records::kMacroCount; ++i) {
    Say(3, "#" + std::to_string(i + 1) + ": ");
    SayLine(14, user.macros[i]);
  }
  for (std::size_t i = 0; i < records::kMacroCount; ++i) {
    Say(14, i == 0 ? "\r\nA" : KeyText('A' + static_cast<int>(i)));
    Say(3, ") Automatically Execute Macro #" + std::to_string(i + 1) + ": ");
    SayLine(11, user.auto_macros[i] ? "Yes" : "No");
  }
  Say(14, "\r\n#");
  Say(3, ") of MACRO to edit, ");
  SayKeyed(14, "S", 3, ")hort or ");
  SayKeyed(14, "D", 3, ")etailed command listing, or ");
  SayKeyed(14, "Q", 3, ")uit : ");
  SetColor(11);
}

void AskMacro(records::DoorUser& user, int digit) {
  EchoHotkey(digit);
  Say(3, "\r\n  Please enter your new ");
  Say(14, "Bundling Command ");
  Say(3, "for Macro #");
  Say(14, KeyText(digit));
  SayLine(3, ", or [ENTER] to quit.");
  // The dashes show the room for kMacroMax characters. The blank after the line break stands under
  // the bracket, so typing starts below the first dash.
  Say(14, "[");
  Say(3, std::string(kMacroMax, '-'));
  Say(14, "]\r\n ");
  SetColor(11);
  // The digit must be '1' to '3', which the cases in EditMacros ensure; '2' selects index 1.
  user.macros[static_cast<std::size_t>(digit - '1')] = ReadAnswer(kMacroMax);
}

}  // namespace

void SelectArchiver(const records::DoorConfig& config, records::DoorUser& user, std::size_t& archiver_index) {
  std::size_t longest = 0;
  for (const records::ArchiverEntry& entry : config.archivers) longest = std::max(longest, entry.description.size());
  // The rule grows with the longest description but has a least width: 30 characters give 39,
  // while 5 give 14 and are raised to 18.
  const std::size_t rule = std::max(longest + kArchiverRuleExtra, kArchiverRuleMin);
  int chosen = -1;
  for (;;) {
    ShowArchiverMenu(config, rule);
    int key = GetMenuChoice();
    // The assignment inside the condition runs only for a key other than 0 or CR. In hotkey mode
    // an unknown key is read again without redrawing; otherwise the inner loop ends with chosen
    // still negative and the outer loop shows the menu again.
    while (key != 0 && key != kCarriageReturn && (chosen = ArchiverOfKey(config, key)) < 0 && Session().hotkeys) {
      key = GetInputKey();
    }
    if (key == 0 || key == kCarriageReturn || chosen >= 0) break;
  }
  ClearScreen();
  if (chosen >= 0) {
    const records::ArchiverEntry& entry = config.archivers[static_cast<std::size_t>(chosen)];
    // Hotkey, name and index describe one entry and must change together. The index counts unused
    // entries too, since it is a position in config.archivers.
    user.archiver_hotkey = entry.hotkey;
    user.archiver_name = entry.name;
    archiver_index = static_cast<std::size_t>(chosen);
    if (Session().expert) {
      SetColor(15);
      PrintLine("");
      PrintLine(user.archiver_name + " Compression Selected");
    }
  }
  Session().archiver_name = user.archiver_name;
}

PacketSizeAnswer ParsePacketSize(std::string_view answer) {
  // The length limit comes before the conversion and keeps the number at 9999 or below. The empty
  // braces give kInvalid with 0 bytes.
  if (answer.size() > kPacketSizeDigits || !support::IsAllDigits(answer)) return {};
  long k = 0;
  for (char c : answer) k = k * 10 + (c - '0');
  // 0 is let through because it means no limit: "49" is too small, "50" becomes 50000 bytes and
  // "0" stays 0.
  if (k != 0 && k < kPacketSizeMinK) return {PacketSizeAnswer::kTooSmall, 0};
  // The largest answer, 9999, gives 9999000 bytes, well within 32 bits.
  return {PacketSizeAnswer::kStore, static_cast<std::int32_t>(k) * kBytesPerK};
}

void SetMaxPacketSize(std::int32_t& max_packet_bytes) {
  Say(15, "\r\n\nThis option will limit the size of your UNCOMPRESSED mail packet\r\nto the number of ");
  Say(10, "K ");
  SayLine(15, "that you specify.\r\n");
  if (max_packet_bytes > 0) {
    Say(14, "Your current maximum packet size is ");
    // Stored values are multiples of 1000, so the division gives back the number typed: 250000
    // shows as 250K.
    Say(10, std::to_string(max_packet_bytes / kBytesPerK) + "K ");
    Say(14, "(");
    Say(15, std::to_string(max_packet_bytes) + " ");
    SayLine(14, "bytes).");
  } else {
    SayLine(10, "There is currently no Maximum Packet Size set.");
  }
  for (;;) {
    Say(3, "Enter the maximum number of ");
    Say(10, "K ");
    Say(3, "to bundle (0=No Limit): ");
    SetColor(11);
    const PacketSizeAnswer answer = ParsePacketSize(ReadAnswer(kPacketSizeDigits));
    // Only a valid answer reaches the caller's field; until then the old limit stands.
    if (answer.kind == PacketSizeAnswer::kStore) {
      max_packet_bytes = answer.bytes;
      break;
    }
    SayLine(15, answer.kind == PacketSizeAnswer::kTooSmall ? "Maximum packet size must be more than 50K."
                                                           : "INVALID INPUT!");
  }
  ClearScreen();
}

void EditMacros(records::DoorUser& user) {
  PrintLine("\r\n\n");
  Say(3, "The Quorvane Mail Door allows you to define 3 ");
  SayLine(14, "macros");
  Say(3, "for easy entry of your Quorvane ");
  Say(14, "Bundling Commands");
  SayLine(3, ".");
  for (bool done = false; !done;) {
    ShowMacros(user);
    const int key = GetMenuChoice();
    switch (key) {
      case 'S':
        ShowTextFile("QVSHORT.HLP");
        break;
      case 'D':
        ShowTextFile("QVBUNDLE.HLP");
        break;
      case 'A':
      case 'B':
      case 'C':
        Flip(user.auto_macros[static_cast<std::size_t>(key - 'A')]);
        break;
      case '1':
      case '2':
      case '3':
        AskMacro(user, key);
        break;
      // These end the dialog just as Q does, while an unknown key only brings the list up again.
      case 0:
      case kLineFeed:
      case kCarriageReturn:
      case 'Q':
        done = true;
        break;
      default:
        break;
    }
    // Runs after the quitting keys as well, so the menu returns to a clear screen.
    ClearScreen();
  }
}

void SetNewFilesListMode(records::DoorUser& user) {
  PrintLine("");
  for (;;) {
    Say(15, "Generate New File Lists:  N)o, Y)es, C)olor Lists?  ");
    const int key = GetMenuChoice();
    EchoHotkey(key);
    if (key != 'N' && key != 'Y' && key != 'C') continue;
    constexpr std::uint16_t both = records::kUserNoNewFiles | records::kUserPlainNewFiles;
    // Both bits are cleared first so that nothing of the old mode survives. N then sets both, Y
    // sets only kUserPlainNewFiles, and C leaves both clear.
    user.options &= static_cast<std::uint16_t>(~both);
    if (key == 'N') user.options |= both;
    if (key == 'Y') user.options |= records::kUserPlainNewFiles;
    break;
  }
  Session().caller_flags = user.options;
  ClearScreen();
}

void ToggleHotkeys(records::DoorUser& user) {
  // The session takes the record's new value instead of being flipped itself, so the two agree
  // afterwards even if they differed before.
  Session().hotkeys = Flip(user.hotkeys);
  SwitchSaid(Session().hotkeys ? "HotKeys Mode: ON" : "HotKeys Mode: OFF");
}

void ToggleBundleFromYou(records::DoorUser& user) {
  // The bit means skip, so setting it turns the option off; ShowConfigMenu marks the item when the
  // bit is clear.
  const bool skip = FlipOption(user, records::kUserSkipOwnMessages);
  SwitchSaid(skip ? "Bundle Mail FROM You: No" : "Bundle Mail FROM You: Yes");
}

void ToggleGraphics(records::DoorUser& user) {
  SessionState& s = Session();
  // The screen is cleared in the old mode, before the caller's terminal
  // stops (or starts) reading colour codes.
  ClearScreen();
  // SwitchSaid is not used here because it would clear the screen after the change of mode.
  s.graphics_off = Flip(user.graphics_off);
  s.graphics_kind = s.graphics_off ? kGraphicsPlain : kGraphicsAnsi;
  SetColor(15);
  if (s.expert) PrintLine(s.graphics_off ? "Graphics Mode: OFF" : "Graphics Mode: ON");
}

void ToggleExpertMenus(records::DoorUser& user) {
  Session().expert = Flip(user.expert);
  // Switching off passes a null text, so the caller just gets a clear screen before the boxed
  // menu.
  SwitchSaid(Session().expert ? "Xpert Menu Mode: ON" : nullptr, true);
}

void ToggleNumericExtensions(records::DoorUser& user) {
  const bool numeric = FlipOption(user, records::kUserNumericExtensions);
  SwitchSaid(numeric ? "Use Numerical Packet Extensions: Yes" : "Use Numerical Packet Extensions: No");
}

void ToggleExtendedInfo(records::DoorUser& user) {
  Session().extended_info = Flip(user.extended_info);
  SwitchSaid(Session().extended_info ? "Extended Message Information: ON" : "Extended Message Information: OFF");
}

void ToggleScreenCharset(records::DoorUser& user) {
  SessionState& s = Session();
  // The session's present character set decides the direction, not the record; anything other than
  // UTF-8 changes to UTF-8.
  const bool utf8 = s.caller_charset.load() != charset::CallerCharset::kUtf8;
  // Cleared in the old character set; the menu that follows is in the new.
  ClearScreen();
  s.caller_charset.store(utf8 ? charset::CallerCharset::kUtf8 : charset::CallerCharset::kCp437);
  // Set from the same flag as the session, so record and session agree even if they differed
  // before.
  user.screen_charset = utf8 ? records::kCharsetUtf8 : records::kCharsetCp437;
  SetColor(15);
  if (s.expert) PrintLine(utf8 ? "UTF-8 Screen Characters: ON" : "UTF-8 Screen Characters: OFF");
}

}  // namespace door
