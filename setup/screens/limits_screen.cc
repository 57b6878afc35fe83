// The Limits for Mail Sessions screen.
#include "setup/screens/limits_screen.h"

#include <algorithm>
#include <cstdio>

#include "common/support/text_helpers.h"
#include "setup/kit/screen_kit.h"
#include "setup/screens/screen_help.h"
#include "video/help_categories.h"
#include "video/keys.h"
#include "video/window_output.h"
#include "video/windows.h"

namespace setup {
namespace {

// Shows the mail session limits and edits them in place in the DoorConfig of the setup state.
// EditSessionLimits draws the frame and limits once, then reads single keys: a letter selects a
// speed class or one of the settings below. Typed numbers are brought into range before they are
// shown again, the class limits by ValidateSessionLimits and the others by small conversion
// functions. Class limits are repainted by the edit that changed them, while the lower settings
// are repainted on every pass of the key loop.
constexpr int kWidth = 73, kHeight = 23;
constexpr std::uint8_t kAttr = 3;
constexpr std::uint8_t kBorderAttr = 9;
constexpr std::uint8_t kLetterAttr = 14;
constexpr std::uint8_t kPromptAttr = 27;
constexpr int kFirstClassRow = 2;
constexpr int kKbColumn = 27, kMessagesColumn = 53, kSwitchColumn = 55;
constexpr int kPromptRow = 20;
constexpr std::int16_t kScreenHelp = 202;
constexpr int kKilobytesHelp = 200, kMessagesHelp = 201, kDaysHelp = 203, kRequestFilesHelp = 204;
constexpr int kUnpackHelp = 206;
constexpr int kUnpackRow = 15;
constexpr int kUnpackPositions = 7;
// The low byte is zero, so this key carries no character and has to be compared as a whole code.
constexpr video::KeyCode kF10 = 0x4400;

// Each label starts at the parenthesis because DrawFrame prints the letter before it separately,
// in its own colour.
constexpr const char* kSpeedLabels[kShownSpeedClasses] = {
    ")  1200 bps", ")  2400 bps", ")  4800 bps", ")  7200 bps", ")  9600 bps", ") 12000 bps", ") 14400 bps",
    ") 16800 bps", ") 19200 bps", ") 21600 bps", ") 24000 bps", ") 26400 bps", ") 28800+bps",
};

constexpr const char* kSwitchLabels[] = {
    ") Allow Users Configuration Option of NEWFILES Scan:",
    ") Limit NEWFILES Scan to Files Less Than ? Days Old:",
    ") Maximum Number of Files Allowed Per File Request :",
};

constexpr const char* kUnpackLabel = ") Largest Unpacked Reply Packet (kbytes, 0=default):";

// Zero does not mean unlimited here; only -1 does. With 65535 as the highest value, -7 becomes -1,
// 0 and 30 become 50, and 70000 becomes 65535.
std::int32_t Clamped(std::int32_t value, std::int32_t highest) {
  if (value < kNoLimit) return kNoLimit;
  if (value >= 0 && value < kSmallestLimit) return kSmallestLimit;
  return std::min(value, highest);
}

void Print(int row, int column, std::uint8_t attr, const char* text) {
  video::PrintAt(static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(column), attr, text);
}

// Padding to the full 71 columns inside the window overwrites whatever longer prompt stood there
// before.
void Prompt(const char* text) { Print(kPromptRow, 0, kPromptAttr, support::Padded(text, kWidth - 2).c_str()); }

// A limit at its column: `none` for -1, else "%5ld" and its unit one cell on.
void ShowLimit(std::size_t c, int column, std::int32_t value, const char* none, const char* unit) {
  const int row = kFirstClassRow + static_cast<int>(c);
  if (value == kNoLimit) {
    Print(row, column, kValueAttr, none);
    return;
  }
  char text[16];
  std::snprintf(text, sizeof text, "%5ld", static_cast<long>(value));
  Print(row, column, kValueAttr, text);
  Print(row, column + 6, kValueAttr, unit);
}

// The text for no limit is seven characters wide, the same as five digits, a gap and the unit, so
// either form covers the other.
void ShowPacketLimit(const records::DoorConfig& config, std::size_t c) {
  ShowLimit(c, kKbColumn, config.max_packet_kb[c], " (none)", "k");
}

// Here the text for no limit is padded to eleven characters, to cover five digits, a gap and the
// five-character unit.
void ShowMessageLimit(const records::DoorConfig& config, std::size_t c) {
  ShowLimit(c, kMessagesColumn, config.max_messages[c], "  (none)   ", "msgs.");
}

void ShowAllLimits(records::DoorConfig& config) {
  // Validating first means that merely opening the screen can change stored limits, and that the
  // figures shown are the ones held in the configuration.
  ValidateSessionLimits(config);
  for (std::size_t c = 0; c < kShownSpeedClasses; ++c) {
    ShowPacketLimit(config, c);
    ShowMessageLimit(config, c);
  }
}

void ShowSwitches(const records::DoorConfig& config) {
  char text[8];
  // The stored bit is a prohibition, so a clear bit shows as Yes.
  Print(16, kSwitchColumn, kValueAttr, support::YesNo((config.options & records::kOptionNoNewFiles) == 0));
  // Left-justified to two places, so going from 10 to 5 also erases the old second digit.
  std::snprintf(text, sizeof text, "%-2u", config.new_files_days);
  Print(17, kSwitchColumn, kValueAttr, text);
  std::snprintf(text, sizeof text, "%-2u", config.max_request_files);
  Print(18, kSwitchColumn, kValueAttr, text);
  char unpack[24];
  // Prints the limit that UnpackLimitBytes works out from the configuration, converted to
  // kilobytes, and not the raw field. The width of seven matches kUnpackPositions.
  std::snprintf(unpack, sizeof unpack, "%-7lu", static_cast<unsigned long>(records::UnpackLimitBytes(config) / 1024));
  Print(kUnpackRow, kSwitchColumn, kValueAttr, unpack);
}

void DrawFrame() {
  OpenScreenWindow(kWidth, kHeight, kBorderAttr, kAttr, " Mail Session Limits ");
  Print(0, 4, kHeadAttr, "Speed       Max Uncompressed Packet Size      Max # of Messages");
  Print(1, 0, kRuleAttr, support::Repeated('\xC4', kWidth - 2).c_str());
  // The 13 classes take letters A to M and rows 2 to 14. One more class would collide with the
  // unpack setting on row 15 and with the letter N below.
  for (std::size_t c = 0; c < kShownSpeedClasses; ++c) {
    const int row = kFirstClassRow + static_cast<int>(c);
    video::PutCharAt(static_cast<std::uint8_t>(row), 1, kLetterAttr, static_cast<std::uint8_t>('A' + c));
    Print(row, 2, kAttr, kSpeedLabels[c]);
  }
  for (int i = 0; i < 3; ++i) {
    video::PutCharAt(static_cast<std::uint8_t>(16 + i), 1, kLetterAttr, static_cast<std::uint8_t>('N' + i));
    Print(16 + i, 2, kAttr, kSwitchLabels[i]);
  }
  video::PutCharAt(kUnpackRow, 1, kLetterAttr, 'U');
  Print(kUnpackRow, 2, kAttr, kUnpackLabel);
  video::DrawSeparator(19, 0, kWidth - 2, 0, kBorderAttr);
}

// Kilobytes, then (unless the first field was left with Esc) messages.
void EditClassLimits(records::DoorConfig& config, std::size_t c) {
  const int row = kFirstClassRow + static_cast<int>(c);
  Prompt(" Enter the maximum # of kbytes to pack.  -1=No size limit.");
  // Blanks the cells just right of the five-position field, where the unit or the end of the
  // no-limit text would otherwise stay visible during typing.
  Print(row, kKbColumn + 5, kAttr, "   ");
  long kb = config.max_packet_kb[c];
  const bool kb_accepted = EditNumberField(row, kKbColumn, kb, 5, true, kKilobytesHelp);
  // Stored whether or not the field was accepted; the validation that follows puts it in range
  // before it is shown.
  config.max_packet_kb[c] = static_cast<std::int32_t>(kb);
  ValidateSessionLimits(config);
  ShowPacketLimit(config, c);
  // Leaves the message limit alone when the first field was not accepted.
  if (!kb_accepted) return;
  Prompt(" Enter the maximum # of messages to pack.  -1=No message limit.");
  Print(row, kMessagesColumn + 5, kAttr, "       ");
  long messages = config.max_messages[c];
  EditNumberField(row, kMessagesColumn, messages, 5, true, kMessagesHelp);
  config.max_messages[c] = static_cast<std::int32_t>(messages);
  ValidateSessionLimits(config);
  ShowMessageLimit(config, c);
}

}  // namespace

// Packet sizes have no ceiling of their own beyond the 32-bit type, while message counts stop at
// kLargestMessageLimit. Running it again on valid limits changes nothing, so callers may repeat it
// freely.
void ValidateSessionLimits(records::DoorConfig& config) {
  for (std::size_t c = 0; c < kShownSpeedClasses; ++c) {
    config.max_packet_kb[c] = Clamped(config.max_packet_kb[c], INT32_MAX);
    config.max_messages[c] = Clamped(config.max_messages[c], kLargestMessageLimit);
  }
}

// Zero is tested after the narrowing, so the result is never 0: typing 0 gives 1, and so would
// 256, whose low byte is 0.
std::uint8_t NewFilesDaysFor(long typed) {
  const auto stored = static_cast<std::uint8_t>(typed);
  return stored == 0 ? 1 : stored;
}

// The result is in kilobytes. Zero has to be caught before the clamp, which would otherwise raise
// it to 1024; a typed 500 does become 1024.
std::uint32_t UnpackLimitFor(long typed) {
  if (typed <= 0) return 0;
  return static_cast<std::uint32_t>(std::clamp<long>(typed, kSmallestUnpackLimitKb, kLargestUnpackLimitKb));
}

// Clamped before narrowing, so 256 gives 10 and does not wrap to 0. Zero is kept as typed.
std::uint8_t RequestFilesFor(long typed) {
  return static_cast<std::uint8_t>(std::clamp<long>(typed, 0, kMostFilesPerRequest));
}

void EditSessionLimits(SetupState& state) {
  records::DoorConfig& config = state.config;
  DrawFrame();
  // Paired with PopHelp after the loop. The loop has a single way out, the break below, so a new
  // exit must also reach PopHelp and CloseWindow.
  video::PushHelp(kScreenHelp);
  ShowAllLimits(config);
  for (;;) {
    ShowSwitches(config);
    Prompt(" Press the letter of the item to edit, or <F1> for help.");
    const video::KeyCode key = video::GetKey();
    if (key == video::kKeyEsc || key == kF10) break;
    // The low byte of the key code is the character. Lower-case letters are folded so both cases
    // work, and a key matching no branch simply goes round the loop again.
    const char letter = static_cast<char>(key & 0xFF);
    const char upper = (letter >= 'a' && letter <= 'z') ? static_cast<char>(letter - 'a' + 'A') : letter;
    if (upper >= 'A' && upper < static_cast<char>('A' + kShownSpeedClasses)) {
      EditClassLimits(config, static_cast<std::size_t>(upper - 'A'));
    } else if (upper == 'N') {
      config.options ^= records::kOptionNoNewFiles;
    } else if (upper == 'O') {
      long days = config.new_files_days;
      // The number is stored only if the field was accepted, and goes through the conversion
      // first; the next pass shows the result.
      if (EditNumberField(17, kSwitchColumn, days, 2, false, kDaysHelp)) config.new_files_days = NewFilesDaysFor(days);
    } else if (upper == 'U') {
      Prompt(" Enter the most kbytes a reply packet may unpack to.  0=the default.");
      // Starts from the raw stored field, so a 0 for the default appears as 0 here although
      // ShowSwitches prints the calculated limit.
      long kb = config.unpack_limit_kb;
      if (EditNumberField(kUnpackRow, kSwitchColumn, kb, kUnpackPositions, false, kUnpackHelp)) {
        config.unpack_limit_kb = UnpackLimitFor(kb);
      }
    } else if (upper == 'P') {
      long files = config.max_request_files;
      if (EditNumberField(18, kSwitchColumn, files, 2, false, kRequestFilesHelp)) {
        config.max_request_files = RequestFilesFor(files);
      }
    }
  }
  video::PopHelp();
  video::CloseWindow();
}

// Registers the whole-screen topic that EditSessionLimits pushes along with those of the
// individual fields.
void AddLimitsHelp(HelpCategoryList& out) {
  out.insert(out.end(), {kKilobytesHelp, kMessagesHelp, kScreenHelp, kDaysHelp, kRequestFilesHelp, kUnpackHelp});
}

}  // namespace setup
