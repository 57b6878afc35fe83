// The bundling commands and their prompt.
#include "door/packet/bundling_commands.h"

#include <algorithm>

#include "common/support/text_helpers.h"
#include "door/console/caller_console.h"
#include "door/console/sysop_side.h"
#include "door/log/door_log.h"
#include "door/state/session_state.h"

namespace door {

namespace {

constexpr int kColorPrompt = 9;
constexpr int kColorHot = 11;
constexpr int kColorTotal = 10;
constexpr int kColorError = 12;
constexpr int kColorName = 15;
constexpr int kColorAsk = 10;
constexpr int kColorYesNo = 3;

// Everything in a choice but the no-lastread bit, which is kept independently of what the area
// gathers. The cast is needed because ~ works on a promoted int.
constexpr std::uint16_t kChoiceMask = static_cast<std::uint16_t>(~kChoiceNoLastread);

// The single-letter commands: the choice each sets (0 for those that only
// touch the no-lastread bit or restore the default).
struct LetterCommand {
  char letter;
  std::uint16_t choice;
};
constexpr LetterCommand kChoiceCommands[] = {
    {'P', kChoicePersonal}, {'A', kChoicePersonalAndAll}, {'K', kChoiceKeywords}, {'F', kChoiceFiltered}};
// The first letters that send a token to the area commands; the rest of the token is then the
// area's name.
constexpr std::string_view kAreaCommandLetters = "+-PAKFNUE";

// Either flag alone is enough to lock the area against the area commands.
bool NodeForced(const AreaNode& node) { return (node.flags & (kNodeForced | kNodeStoredForced)) != 0; }

// Calls `visit` for each selected area with its scan node, in list order.
template <typename Visit>
void ForEachSelected(BundlingScan& scan, Visit visit) {
  if (scan.nodes == nullptr || scan.scan == nullptr) return;
  // The scan list has entries for selected areas only, so its index moves just when one is
  // visited. With areas A, B and C and B not selected, C goes with scan entry 1, not 2.
  std::size_t next = 0;
  for (const AreaNode& node : *scan.nodes) {
    if (!node.selected) continue;
    // A scan list shorter than the selection ends the walk instead of reading past its end.
    if (next >= scan.scan->size()) break;
    visit(node, (*scan.scan)[next++]);
  }
}

void RecomputeTotal(BundlingScan& scan) {
  // Summed afresh rather than adjusted, so the total can't drift from the areas' own counts
  // however many commands touched them.
  scan.prepared_total = 0;
  ForEachSelected(scan, [&](const AreaNode&, PacketScanNode& s) { scan.prepared_total += s.prepared; });
}

// The choice must be stored first, because PreparedCount reads it from the node.
void SetChoice(PacketScanNode& s, std::uint16_t choice) {
  s.choice = choice;
  s.prepared = PreparedCount(s);
}

void Apply(const AreaNode& node, PacketScanNode& s, char command) {
  // The no-lastread bit survives a change between kinds of choice, except for '-' and 'E', which
  // replace the whole value.
  const std::uint16_t keep = s.choice & kChoiceNoLastread;
  switch (command) {
    case '+':
      // With no kind of choice left, PreparedCount falls to its default and counts all new
      // messages.
      SetChoice(s, keep);
      return;
    case '-':
      SetChoice(s, kChoiceNone);
      return;
    case 'N':
      s.choice |= kChoiceNoLastread;
      // Neither 'N' nor 'U' needs a new count, since PreparedCount masks this bit out.
      return;
    case 'U':
      s.choice &= kChoiceMask;
      return;
    case 'E':
      SetChoice(s, DefaultChoice(node));
      return;
    default:
      break;
  }
  for (const LetterCommand& c : kChoiceCommands) {
    // An area that already has the choice keeps its prepared count.
    if (c.letter == command && (s.choice & kChoiceMask) != c.choice) SetChoice(s, c.choice | keep);
  }
}

// n of an L or B token: "*", or digits saturating at 65535 (none is 0).
bool ParseCount(std::string_view text, std::uint16_t& count) {
  if (text == "*") {
    count = kUnlimitedCount;
    return true;
  }
  std::uint32_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    // Capping at each step also keeps the 32-bit sum from overflowing on a long run of digits: the
    // largest value before the cap is 65535 * 10 + 9. "70000" ends as 65535.
    n = std::min<std::uint32_t>(n * 10 + static_cast<std::uint32_t>(c - '0'), kUnlimitedCount);
  }
  count = static_cast<std::uint16_t>(n);
  return true;
}

bool ApplyCountCommand(BundlingScan& scan, std::string_view token, char letter, std::uint16_t choice) {
  bool found = false;
  // The last occurrence splits the token, so an area name may hold the letter itself: "HOLLYL25"
  // is area HOLLY with a count of 25.
  const std::size_t at = token.rfind(letter);
  std::uint16_t count = 0;
  if (at != std::string_view::npos && ParseCount(token.substr(at + 1), count)) {
    const std::string_view area = token.substr(0, at);
    ForEachSelected(scan, [&](const AreaNode& node, PacketScanNode& s) {
      if (area != "*" && !support::EqualsNoCase(area, node.name)) return;
      found = true;
      // The request is cut to what the area has: 50 asked with a cap of 30 gives 30, and a
      // negative cap gives 0. The last-messages form is capped by all messages, the first-new form
      // by the new ones.
      const std::int32_t cap = choice == kChoiceLast ? s.counts.total : s.counts.new_count;
      s.choice = choice | (s.choice & kChoiceNoLastread);
      s.count = static_cast<std::uint16_t>(std::clamp<std::int32_t>(cap, 0, count));
      s.prepared = s.count;
    });
  }
  // Set only on a match and never cleared here, because the parser reads it to decide whether the
  // token still needs another reading.
  if (found) scan.changed = true;
  RecomputeTotal(scan);
  return found;
}

std::vector<std::string> SplitTokens(std::string_view line) {
  std::vector<std::string> tokens;
  std::string current;
  for (char c : line) {
    if (c == ' ' || c == ';' || c == ',') {
      // Separators in a row make no empty tokens, which lets the parser look at a token's first
      // character without a check. The clear puts the moved-from string back into a known state.
      if (!current.empty()) tokens.push_back(std::move(current));
      current.clear();
    } else {
      current += c;
    }
    // Once the list is full the rest of the line is dropped without a message.
    if (tokens.size() == kMaxBundlingTokens) return tokens;
  }
  if (!current.empty()) tokens.push_back(std::move(current));
  return tokens;
}

std::string TotalText(std::int32_t total) { return "New total of " + std::to_string(total) + " messages."; }

std::string LimitNumber(const BundlingScan& scan) { return std::to_string(scan.message_limit); }

}  // namespace

std::string PlainText(const Shown& shown) {
  std::string text;
  for (const ShownText& piece : shown) {
    text += piece.text;
    if (piece.line_end) text += "\r\n";
  }
  return text;
}

bool ExceedsMessageLimit(const BundlingScan& scan) {
  // Exactly the limit is still allowed: with a limit of 200, a total of 200 passes and 201 does
  // not.
  return scan.message_limit != kNoMessageLimit && scan.prepared_total > scan.message_limit;
}

std::uint16_t DefaultChoice(const AreaNode& node) {
  // The personal flag wins when both are set; with neither, 0 stands for all new messages.
  if ((node.flags & kNodePersonal) != 0) return kChoicePersonal;
  if ((node.flags & kNodePersonalAndAll) != 0) return kChoicePersonalAndAll;
  return 0;
}

std::int32_t PreparedCount(const PacketScanNode& node) {
  const ScanCounts& c = node.counts;
  // The no-lastread bit is masked out, or a choice carrying it would match no case and count as
  // all new.
  switch (node.choice & kChoiceMask) {
    case kChoiceKeywords:
      return c.keyword_hits + c.personal;
    case kChoiceFiltered:
      // What the filter hits is left out: 40 new messages with 6 hits leave 34.
      return c.new_count - c.filter_hits;
    case kChoicePersonal:
      return c.personal;
    case kChoiceLast:
    case kChoiceFirstNew:
      // Already cut to the messages at hand when the count command stored it.
      return node.count;
    case kChoiceNone:
      return 0;
    case kChoicePersonalAndAll:
      return c.personal_and_all;
    default:
      return c.new_count;
  }
}

void ApplyAreaBundleCommand(BundlingScan& scan, std::string_view area, char command, Shown& out) {
  const bool all = area == "*" || support::EqualsNoCase(area, "ALL");
  ForEachSelected(scan, [&](const AreaNode& node, PacketScanNode& s) {
    const bool named = support::EqualsNoCase(area, node.name);
    if (!all && !named) return;
    // Marked as handled even when the area is forced, so that the parser doesn't go on to report
    // the token as not understood.
    scan.changed = true;
    if (!NodeForced(node)) {
      Apply(node, s, command);
    } else if (named) {
      // The note appears only when the area was named; a command for all areas passes forced ones
      // by in silence.
      out.push_back({kColorError, "NOTE:  Area ", false});
      out.push_back({kColorName, node.name, false});
      out.push_back({kColorError, " is forced and cannot be modified.", true});
    }
  });
  RecomputeTotal(scan);
}

bool ApplyLastCommand(BundlingScan& scan, std::string_view token) {
  return ApplyCountCommand(scan, token, 'L', kChoiceLast);
}

bool ApplyFirstNewCommand(BundlingScan& scan, std::string_view token) {
  return ApplyCountCommand(scan, token, 'B', kChoiceFirstNew);
}

int ParseBundlingCommands(BundlingScan& scan, std::string_view line, int* go, Shown& out) {
  // Macros are stored as typed; the prompt's lines come upper-cased.
  const std::vector<std::string> tokens = SplitTokens(support::UpperCased(line));
  bool go_token = false;
  bool misunderstood = false;
  // Each token is tried as a go mark, an area command, a last-messages count and a first-new
  // count, in that order, until one sets scan.changed. An area name may begin with a command
  // letter: "PETSL20" is first read as 'P' for area "ETSL20", and if there is none, as 20 last
  // messages of PETS.
  for (const std::string& token : tokens) {
    // Must be cleared for each token, or one that worked would hide a later one that didn't.
    scan.changed = false;
    const char first = token[0];
    if (first == '!') {
      go_token = true;
      scan.changed = true;
    } else if (kAreaCommandLetters.find(first) != std::string_view::npos) {
      ApplyAreaBundleCommand(scan, std::string_view(token).substr(1), first, out);
    }
    if (!scan.changed) ApplyLastCommand(scan, token);
    if (!scan.changed) ApplyFirstNewCommand(scan, token);
    if (!scan.changed) {
      std::string lower = token;
      for (char& c : lower) c = support::ToLowerAscii(c);
      out.push_back({kColorError, "I don't understand '" + lower + "'.", true});
      misunderstood = true;
    }
  }
  // One token that isn't understood holds back the go mark of the whole line, though the commands
  // in its other tokens stay applied.
  const int result = go_token && !misunderstood ? 1 : 0;
  // A go already set is left alone, so a later line can't take back what an earlier macro asked
  // for.
  if (go != nullptr && *go == 0) *go = result;
  return result;
}

BundlingSettings SettingsFromUser(const records::DoorUser& user, bool automatic_mode, bool local_caller) {
  BundlingSettings settings;
  for (std::size_t i = 0; i < records::kMacroCount; ++i) {
    settings.macros[i] = user.macros[i];
    settings.auto_execute[i] = user.auto_macros[i] != 0;
  }
  settings.automatic_mode = automatic_mode;
  settings.local_caller = local_caller;
  return settings;
}

namespace {

// Runs a typed line or a stored macro and shows what it reported.
int RunCommandLine(BundlingScan& scan, std::string_view line, int* go, BundlingPromptIo& io) {
  Shown out;
  const int result = ParseBundlingCommands(scan, line, go, out);
  // Shown once the whole line has been worked through, so messages come together and in token
  // order.
  io.show(out);
  return result;
}

// Asks until the answer is Y or N; true for Y.
bool AskYesNo(const char* question, BundlingPromptIo& io) {
  // Any key other than Y or N asks the question again.
  for (;;) {
    io.show({{kColorAsk, question, false}, {kColorYesNo, "(y/n)  ", false}});
    const int key = support::ToUpperAscii(static_cast<char>(io.read_key()));
    if (key == 'Y') return true;
    if (key == 'N') return false;
  }
}

// The abort dialog: true when the caller aborts the download.
bool AbortDialog(BundlingScan& scan, BundlingPromptIo& io) {
  if (!AskYesNo("Abort download session? ", io)) return false;
  // Only the total is cleared; the areas keep their counts, and a later recompute would bring the
  // total back.
  scan.prepared_total = 0;
  if (AskYesNo("Mark the scanned messages as READ? ", io)) {
    io.show({{kColorName, "", true}});
    io.mark_all_read();
  } else {
    io.show({{kColorName, "\r\nLast read pointers NOT updated...", true}});
  }
  return true;
}

const Shown& PromptText() {
  // Built once and shared by every prompt. The last piece has no text and is there for its colour,
  // which stays set while the answer is read.
  static const Shown text = {
      {kColorPrompt, "Please enter your ", false},
      {kColorHot, "Quorvane ", false},
      {kColorPrompt, "bundling command(s), ", false},
      {kColorHot, "R", false},
      {kColorPrompt, " to Relist Scan Table,", true},
      {kColorHot, "Q", false},
      {kColorPrompt, " to abort, ", false},
      {kColorHot, "?", false},
      {kColorPrompt, " Command list, ", false},
      {kColorHot, "D", false},
      {kColorPrompt, ")etailed Help, or ", false},
      {kColorHot, "[ENTER]", false},
      {kColorPrompt, " to gather ALL NEW mail.", true},
      {kColorPrompt, ":", false},
      {kColorHot, "", false},
  };
  return text;
}

void WarnAboveLimit(const BundlingScan& scan, BundlingPromptIo& io) {
  io.show({{kColorTotal, "You have exceeded the SysOp's limit of " + LimitNumber(scan) + " messages.", true},
           {kColorTotal, "Please use the Quorvane Bundling Commands to eliminate some messages.", true}});
  io.log("Scanned messages exceed limit of " + LimitNumber(scan) + ".", '*');
}

// One answer at the prompt: 1 goes, 0 asks again, -1 aborts.
int RunPromptLine(BundlingScan& scan, const BundlingSettings& settings, const std::string& line,
                  BundlingPromptIo& io) {
  // Just [ENTER] accepts the current choices; the prompt loop still refuses it while the total is
  // above the limit.
  if (line.empty()) return 1;
  if (line[0] == '?') {
    io.show_file(kShortHelpFile);
    return 0;
  }
  // These letters count only as the whole line, so a longer line starting with one still reaches
  // the command parser. The comparison is with capitals, so the line must arrive upper-cased.
  if (line == "D") {
    io.show_file(kDetailedHelpFile);
    return 0;
  }
  if (line == "R") {
    io.relist();
    return 0;
  }
  if (line == "Q") return AbortDialog(scan, io) ? -1 : 0;
  int go = 0;
  // "M2" runs the macro at index 1; characters after the digit are ignored.
  if (line.size() >= 2 && line[0] == 'M' && line[1] >= '1' && line[1] <= '3') {
    return RunCommandLine(scan, settings.macros[static_cast<std::size_t>(line[1] - '1')], &go, io);
  }
  return RunCommandLine(scan, line, &go, io);
}

}  // namespace

int BundlingCommandPrompt(BundlingScan& scan, const BundlingSettings& settings, BundlingPromptIo& io) {
  // Shared by all the macros, so a go mark in any of them counts after the last has run.
  int go = 0;
  bool ran_macro = false;
  for (std::size_t i = 0; i < records::kMacroCount; ++i) {
    if (!settings.auto_execute[i]) continue;
    io.show({{kColorTotal, "Auto-Executing Macro #" + std::to_string(i + 1) + ".", true}});
    RunCommandLine(scan, settings.macros[i], &go, io);
    ran_macro = true;
  }
  if (ran_macro) io.show({{kColorName, TotalText(scan.prepared_total), true}});
  // Automatic mode skips the prompt, for a local caller even above the limit; anyone else above it
  // has to cut the selection down first.
  if (settings.automatic_mode && (settings.local_caller || !ExceedsMessageLimit(scan))) return 1;
  // Cancels a macro's go mark, so the caller gets the prompt and its warning instead of leaving
  // with too many messages.
  if (ExceedsMessageLimit(scan)) go = 0;
  if (go != 0) return 1;
  for (bool first = true;; first = false) {
    if (ExceedsMessageLimit(scan)) WarnAboveLimit(scan, io);
    // Left out on the first round, where no answer has changed anything yet.
    if (!first) io.show({{kColorTotal, TotalText(scan.prepared_total), true}});
    io.show(PromptText());
    const int result = RunPromptLine(scan, settings, io.read_line(), io);
    if (result < 0) return 0;
    // A go above the limit falls through to another round, which warns and logs again.
    if (result > 0 && !ExceedsMessageLimit(scan)) return 1;
  }
}

BundlingPromptIo ConsolePromptIo(std::function<void()> relist, std::function<void()> mark_all_read) {
  BundlingPromptIo io;
  io.show = [](const Shown& shown) {
    for (const ShownText& piece : shown) {
      SetColor(piece.color);
      if (piece.line_end) {
        PrintLine(piece.text);
      } else {
        PrintText(piece.text);
      }
    }
  };
  io.read_line = [] {
    std::string line = ReadLine(kBundlingLineMax + 1);
    // Stray blanks would keep a whole-line command such as "Q" from matching.
    support::TrimBlanks(line);
    return line;
  };
  io.read_key = [] {
    const int key = GetMenuChoice();
    // A hot key is not echoed by the console itself.
    if (Session().hotkeys) PrintLine(std::string(1, static_cast<char>(key)));
    return key;
  };
  io.show_file = [](const std::string& path) { ShowTextFile(path); };
  // Both callbacks live on in the returned object, so whatever they refer to must outlast it.
  io.relist = std::move(relist);
  io.mark_all_read = std::move(mark_all_read);
  io.log = [](std::string_view text, char mark) { LogLine(text, mark); };
  return io;
}

}  // namespace door
