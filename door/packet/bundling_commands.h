// The bundling commands: after the scan table the caller chooses, area by
// area, which scanned messages go into the packet and whether the area's
// lastread moves. The parser and the actions work on the scan nodes and
// return what the console should show; the prompt loop drives them
// through a small set of console calls, so it runs the same against the
// caller's console and a script.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/records/door_user.h"
#include "door/bbs/area_node.h"
#include "door/packet/packet_files.h"

namespace door {

// The run-time message limit that stands for no limit.
inline constexpr std::uint16_t kNoMessageLimit = 0xFFFF;
// The n of an L or B command with "*" (and the most that digits give).
inline constexpr std::uint16_t kUnlimitedCount = 65535;
// A command line yields at most this many tokens; the rest is ignored.
inline constexpr std::size_t kMaxBundlingTokens = 64;
// The prompt's line editor takes at most this many characters.
inline constexpr std::size_t kBundlingLineMax = 78;

inline constexpr char kShortHelpFile[] = "QVSHORT.HLP";
inline constexpr char kDetailedHelpFile[] = "QVBUNDLE.HLP";

// One piece of console output: the text in a colour, with CR LF after it
// when `line_end` is set.
struct ShownText {
  int color = 7;
  std::string text;
  bool line_end = false;
  bool operator==(const ShownText&) const = default;
};
using Shown = std::vector<ShownText>;

// The text of the pieces as the caller reads it (line ends as CR LF).
std::string PlainText(const Shown& shown);

// The scan as the commands see it: the area list, one scan node per
// selected area in list order (the pairing stops at the last scan node),
// the prepared total and the message limit.
struct BundlingScan {
  const std::vector<AreaNode>* nodes = nullptr;
  std::vector<PacketScanNode>* scan = nullptr;
  std::int32_t prepared_total = 0;
  std::uint16_t message_limit = kNoMessageLimit;
  // Set by a command that found its target (or a "!").
  bool changed = false;
};

// True when a limit is set and the prepared total is above it.
bool ExceedsMessageLimit(const BundlingScan& scan);

// The choice of a fresh scan node for an area-list node: personal only,
// personal and All, or all new; its prepared count from the scan counts.
std::uint16_t DefaultChoice(const AreaNode& node);
std::int32_t PreparedCount(const PacketScanNode& node);

// One single-letter command ("+", "-", P, A, K, F, N, U, E) on the area
// named `area` or on all ("*" or "ALL"). Forced areas keep their choice,
// with a note when named directly. Sets `changed` when any area was a
// target; recomputes the prepared total.
void ApplyAreaBundleCommand(BundlingScan& scan, std::string_view area, char command, Shown& out);

// The <area>L<n> and <area>B<n> commands (area "*" for all, n "*" for no
// limit). False, with `changed` left clear, when the token is not of the
// form or names no area; recomputes the prepared total either way.
bool ApplyLastCommand(BundlingScan& scan, std::string_view token);
bool ApplyFirstNewCommand(BundlingScan& scan, std::string_view token);

// Runs every token of the line in order, reporting each misunderstood one.
// 1 when the line holds a "!" and every token was understood, else 0; the
// result is stored in `*go` only while `*go` is 0.
int ParseBundlingCommands(BundlingScan& scan, std::string_view line, int* go, Shown& out);

// What the prompt needs of the caller: the stored macros with their
// auto-execute flags, and how the download was started.
struct BundlingSettings {
  std::array<std::string, records::kMacroCount> macros;
  std::array<bool, records::kMacroCount> auto_execute{};
  bool automatic_mode = false;
  bool local_caller = false;
};
BundlingSettings SettingsFromUser(const records::DoorUser& user, bool automatic_mode, bool local_caller);

// The console calls of the prompt.
struct BundlingPromptIo {
  std::function<void(const Shown&)> show;
  // A trimmed, upper-cased line of at most kBundlingLineMax characters.
  std::function<std::string()> read_line;
  // One answer key (echoed by the console as it needs).
  std::function<int()> read_key;
  std::function<void(const std::string&)> show_file;
  // Clears the screen and relists the scan table with the current choices.
  std::function<void()> relist;
  // Moves every scanned area's lastread (the abort's "mark as read").
  std::function<void()> mark_all_read;
  std::function<void(std::string_view text, char mark)> log;
};

// The door's console behind the prompt; `relist` and `mark_all_read` come
// from the scan and the download session.
BundlingPromptIo ConsolePromptIo(std::function<void()> relist, std::function<void()> mark_all_read);

// Runs the auto-executed macros, then the prompt until a pass goes. 1 to
// bundle, 0 when the caller aborted the download.
int BundlingCommandPrompt(BundlingScan& scan, const BundlingSettings& settings, BundlingPromptIo& io);

}  // namespace door
