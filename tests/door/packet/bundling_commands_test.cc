/*
 * Checks the bundling commands a caller types after a message scan, both the line parser and the
 * prompt around it, on area lists built in memory. A ScanFixture holds the areas, their scan nodes
 * and the BundlingScan that points at both; the parser changes choices and counts in place, and
 * the tests read them back together with the running total. The prompt tests add a ScriptedCaller,
 * whose queues of lines and keys stand in for a person and which records what was shown, logged or
 * called. A script that runs dry leaves the prompt by an exception, so a test can see that it was
 * still asking.
 */
#include "door/packet/bundling_commands.h"

#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>

namespace door {
namespace {

struct AreaSpec {
  const char* name;
  std::uint8_t node_flags = 0;
  std::int32_t total = 0;
  std::int32_t new_count = 0;
  std::uint16_t keyword_hits = 0;
  std::uint16_t filter_hits = 0;
  std::uint16_t personal = 0;
  std::uint16_t personal_and_all = 0;
};

// A scanned area list: every area selected, each scan node at its default
// choice and prepared count, as the scan leaves them.
struct ScanFixture {
  explicit ScanFixture(const std::vector<AreaSpec>& areas, std::uint16_t limit = kNoMessageLimit) {
    for (const AreaSpec& a : areas) {
      AreaNode node;
      node.name = a.name;
      node.selected = true;
      node.flags = a.node_flags;
      nodes.push_back(node);
      PacketScanNode s;
      s.counts.total = a.total;
      s.counts.new_count = a.new_count;
      s.counts.keyword_hits = a.keyword_hits;
      s.counts.filter_hits = a.filter_hits;
      s.counts.personal = a.personal;
      s.counts.personal_and_all = a.personal_and_all;
      // PreparedCount takes the whole node, so counts and choice must be filled in before it.
      s.choice = DefaultChoice(node);
      s.prepared = PreparedCount(s);
      scan_nodes.push_back(s);
      bundling.prepared_total += s.prepared;
    }
    // These point at the fixture's own vectors. A copied fixture would still work on the vectors
    // of the original, so each test builds its own.
    bundling.nodes = &nodes;
    bundling.scan = &scan_nodes;
    bundling.message_limit = limit;
  }
  PacketScanNode& At(std::size_t i) { return scan_nodes[i]; }

  std::vector<AreaNode> nodes;
  std::vector<PacketScanNode> scan_nodes;
  BundlingScan bundling;
};

// The six numbers for FIDO all differ, so a result tells which count was used. New messages add up
// to 20 + 10 + 6 = 36, the total before any command.
const std::vector<AreaSpec> kThreeAreas = {
    {"FIDO", 0, 50, 20, 3, 5, 4, 7},
    {"NEWS", 0, 30, 10, 1, 2, 1, 2},
    {"ECHO", 0, 8, 6, 0, 0, 0, 1},
};

struct CommandCase {
  const char* line;
  std::uint16_t fido_choice;
  std::uint16_t fido_count;
  std::int32_t fido_prepared;
};

class SingleAreaCommand : public ::testing::TestWithParam<CommandCase> {};

// Each command form on FIDO alone; NEWS and ECHO keep all new (16).
TEST_P(SingleAreaCommand, SetsChoiceCountAndPreparedTotal) {
  const CommandCase& c = GetParam();
  ScanFixture f(kThreeAreas);
  Shown out;
  int go = 0;
  EXPECT_EQ(ParseBundlingCommands(f.bundling, c.line, &go, out), 0);
  EXPECT_EQ(PlainText(out), "");
  EXPECT_EQ(f.At(0).choice, c.fido_choice);
  EXPECT_EQ(f.At(0).count, c.fido_count);
  EXPECT_EQ(f.At(0).prepared, c.fido_prepared);
  EXPECT_EQ(f.At(1).choice, 0);
  EXPECT_EQ(f.bundling.prepared_total, c.fido_prepared + 16);
}

// K prepares keyword hits plus personal messages, 3 + 4 = 7, and F the new ones without the
// filtered, 20 - 5 = 15. L is capped at the 50 messages in the area and B at the 20 new ones, even
// for a number too large for 32 bits; L with no number takes none. The no-lastread bit is kept
// apart from the choice: it survives +, P and B, while U, E and - clear it.
INSTANTIATE_TEST_SUITE_P(
    Forms, SingleAreaCommand,
    ::testing::Values(CommandCase{"+FIDO", 0, 0, 20}, CommandCase{"-FIDO", kChoiceNone, 0, 0},
                      CommandCase{"PFIDO", kChoicePersonal, 0, 4},
                      CommandCase{"AFIDO", kChoicePersonalAndAll, 0, 7},
                      CommandCase{"KFIDO", kChoiceKeywords, 0, 3 + 4},
                      CommandCase{"FFIDO", kChoiceFiltered, 0, 20 - 5},
                      CommandCase{"NFIDO", kChoiceNoLastread, 0, 20},
                      CommandCase{"NFIDO UFIDO", 0, 0, 20},
                      CommandCase{"NFIDO +FIDO", kChoiceNoLastread, 0, 20},
                      CommandCase{"NFIDO PFIDO", kChoicePersonal | kChoiceNoLastread, 0, 4},
                      CommandCase{"NFIDO EFIDO", 0, 0, 20},
                      CommandCase{"NFIDO -FIDO", kChoiceNone, 0, 0},
                      CommandCase{"FIDOL5", kChoiceLast, 5, 5},
                      CommandCase{"FIDOL999", kChoiceLast, 50, 50},
                      CommandCase{"FIDOL*", kChoiceLast, 50, 50},
                      CommandCase{"FIDOL", kChoiceLast, 0, 0},
                      CommandCase{"FIDOL99999999999", kChoiceLast, 50, 50},
                      CommandCase{"FIDOB10", kChoiceFirstNew, 10, 10},
                      CommandCase{"FIDOB*", kChoiceFirstNew, 20, 20},
                      CommandCase{"NFIDO FIDOB3", kChoiceFirstNew | kChoiceNoLastread, 3, 3},
                      CommandCase{"pfido", kChoicePersonal, 0, 4}));

struct LineCase {
  const char* line;
  int result;
  std::vector<std::uint16_t> choices;  // FIDO, NEWS, ECHO
  std::vector<std::uint16_t> counts;
  std::int32_t total;
  const char* shown;
};

class CommandLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(CommandLine, RunsEveryToken) {
  const LineCase& c = GetParam();
  ScanFixture f(kThreeAreas);
  Shown out;
  int go = 0;
  EXPECT_EQ(ParseBundlingCommands(f.bundling, c.line, &go, out), c.result);
  EXPECT_EQ(go, c.result);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(f.At(i).choice, c.choices[i]) << "area " << i;
    EXPECT_EQ(f.At(i).count, c.counts[i]) << "area " << i;
  }
  EXPECT_EQ(f.bundling.prepared_total, c.total);
  EXPECT_EQ(PlainText(out), c.shown);
}

constexpr std::uint16_t kN = kChoiceNone;
constexpr std::uint16_t kL = kChoiceLast;
constexpr std::uint16_t kB = kChoiceFirstNew;

// Tokens run from left to right, split at blanks, semicolons and commas: '-* +FIDO !' first drops
// all areas, then takes FIDO back for a total of 20. An unknown token is echoed in lower case and
// the rest of the line still runs, but it cancels the go: 'XYZ -FIDO !' returns 0 with a total of
// 16. The B form is capped at each area's new messages, hence 6 for ECHO.
INSTANTIATE_TEST_SUITE_P(
    Lines, CommandLine,
    ::testing::Values(
        LineCase{"-* +FIDO !", 1, {0, kN, kN}, {0, 0, 0}, 20, ""},
        LineCase{"-ALL;+NEWS,!", 1, {kN, 0, kN}, {0, 0, 0}, 10, ""},
        LineCase{"-all +echo", 0, {kN, kN, 0}, {0, 0, 0}, 6, ""},
        // Starts with E, but no area is named CHOB10: the B form takes it.
        LineCase{"ECHOB10", 0, {0, 0, kB}, {0, 0, 6}, 36, ""},
        LineCase{"*L5", 0, {kL, kL, kL}, {5, 5, 5}, 15, ""},
        LineCase{"*B*", 0, {kB, kB, kB}, {20, 10, 6}, 36, ""},
        LineCase{"B*", 0, {0, 0, 0}, {0, 0, 0}, 36, "I don't understand 'b*'.\r\n"},
        LineCase{"XYZ -FIDO !", 0, {kN, 0, 0}, {0, 0, 0}, 16, "I don't understand 'xyz'.\r\n"},
        LineCase{"+ FIDOLX !", 0, {0, 0, 0}, {0, 0, 0}, 36,
                 "I don't understand '+'.\r\nI don't understand 'fidolx'.\r\n"},
        LineCase{"!", 1, {0, 0, 0}, {0, 0, 0}, 36, ""},
        LineCase{"", 0, {0, 0, 0}, {0, 0, 0}, 36, ""}));

TEST(BundlingCommands, ForcedAreaKeepsItsChoiceWithNoteWhenNamed) {
  ScanFixture f({{"FIDO", kNodeForced, 50, 20}, {"NEWS", kNodeStoredForced, 30, 10}, {"ECHO", 0, 8, 6}});
  Shown out;
  int go = 0;
  // Naming a forced area gives a note, while * passes over it silently, so two notes appear and
  // not four. ECHO alone loses its 6, and 36 becomes 30.
  ParseBundlingCommands(f.bundling, "-FIDO PNEWS -*", &go, out);
  EXPECT_EQ(f.At(0).choice, 0);
  EXPECT_EQ(f.At(1).choice, 0);
  EXPECT_EQ(f.At(2).choice, kChoiceNone);
  EXPECT_EQ(PlainText(out),
            "NOTE:  Area FIDO is forced and cannot be modified.\r\n"
            "NOTE:  Area NEWS is forced and cannot be modified.\r\n");
  EXPECT_EQ(out[1], (ShownText{15, "FIDO", false}));
  EXPECT_EQ(f.bundling.prepared_total, 30);
  // The count forms are not refused.
  ParseBundlingCommands(f.bundling, "FIDOL5", &go, out);
  EXPECT_EQ(f.At(0).choice, kChoiceLast);
  EXPECT_EQ(f.bundling.prepared_total, 15);
}

TEST(BundlingCommands, ERestoresTheAreaListDefault) {
  ScanFixture f({{"PERS", kNodePersonal, 50, 20, 0, 0, 4, 7}, {"PALL", kNodePersonalAndAll, 50, 20, 0, 0, 4, 7}});
  EXPECT_EQ(f.bundling.prepared_total, 11);
  Shown out;
  int go = 0;
  // +* and N* move both areas away from their defaults first. E* brings back the choice from the
  // area flags and also drops the no-lastread bit, so the total returns to 4 + 7 = 11.
  ParseBundlingCommands(f.bundling, "+* N* E*", &go, out);
  EXPECT_EQ(f.At(0).choice, kChoicePersonal);
  EXPECT_EQ(f.At(1).choice, kChoicePersonalAndAll);
  EXPECT_EQ(f.bundling.prepared_total, 11);
}

TEST(BundlingCommands, GoIsStoredOnlyWhileStillClear) {
  ScanFixture f(kThreeAreas);
  Shown out;
  int go = 1;
  // The return value speaks for this line alone, while go keeps a 1 set earlier. The macro case
  // GoKept below rests on that.
  EXPECT_EQ(ParseBundlingCommands(f.bundling, "XYZ", &go, out), 0);
  EXPECT_EQ(go, 1);
}

TEST(BundlingCommands, TokensBeyondSixtyFourAreIgnored) {
  ScanFixture f(kThreeAreas);
  std::string line;
  for (int i = 0; i < 64; ++i) line += "N* ";
  // These are tokens 65 and 66. If they were run, XYZ would give a message and -* would leave
  // kChoiceNone.
  line += "XYZ -*";
  Shown out;
  int go = 0;
  ParseBundlingCommands(f.bundling, line, &go, out);
  EXPECT_EQ(PlainText(out), "");
  EXPECT_EQ(f.At(0).choice, kChoiceNoLastread);
}

TEST(BundlingCommands, WalkStopsAtTheLastScanNode) {
  ScanFixture f(kThreeAreas);
  f.scan_nodes.pop_back();  // the list ran out of memory before ECHO
  // An unselected area has no scan node, so the walk must pass SKIP without using one up; NEWS is
  // still scan node 1 although it is now the third area.
  f.nodes.insert(f.nodes.begin() + 1, AreaNode{"SKIP", 0, false, 0, 0, ""});
  Shown out;
  int go = 0;
  ParseBundlingCommands(f.bundling, "+* -ECHO NEWSB4", &go, out);
  EXPECT_EQ(f.At(1).choice, kChoiceFirstNew);
  // 20 from FIDO plus 4 from NEWS. The fixture's first total of 36 still held ECHO's 6, so the
  // total must be added up afresh rather than adjusted.
  EXPECT_EQ(f.bundling.prepared_total, 24);
  EXPECT_EQ(PlainText(out), "I don't understand '-echo'.\r\n");
}

// A scripted caller: lines and keys in order; running out ends the prompt.
struct ScriptedCaller {
  // Thrown through the prompt, which would otherwise have nothing to read once the script is used
  // up.
  struct RanOut : std::runtime_error {
    RanOut() : std::runtime_error("script ran out") {}
  };

  BundlingPromptIo Io() {
    BundlingPromptIo io;
    io.show = [this](const Shown& s) { shown += PlainText(s); };
    io.read_line = [this] {
      if (lines.empty()) throw RanOut();
      std::string line = lines.front();
      lines.pop_front();
      ++reads;
      return line;
    };
    io.read_key = [this] {
      if (keys.empty()) throw RanOut();
      const int key = keys.front();
      keys.pop_front();
      return key;
    };
    io.show_file = [this](const std::string& path) { files.push_back(path); };
    io.relist = [this] { ++relists; };
    io.mark_all_read = [this] { ++marked; };
    io.log = [this](std::string_view text, char mark) { logs.push_back(std::string(1, mark) + std::string(text)); };
    return io;
  }
  // The prompt's result, or -1 when it still asked after the script ended.
  int Run(BundlingScan& scan, const BundlingSettings& settings) {
    BundlingPromptIo io = Io();
    try {
      return BundlingCommandPrompt(scan, settings, io);
    } catch (const RanOut&) {
      return -1;
    }
  }

  std::deque<std::string> lines;
  std::deque<int> keys;
  std::string shown;
  int reads = 0;
  std::vector<std::string> files;
  int relists = 0;
  int marked = 0;
  std::vector<std::string> logs;
};

std::size_t Occurrences(const std::string& text, const std::string& find) {
  std::size_t n = 0;
  for (std::size_t at = text.find(find); at != std::string::npos; at = text.find(find, at + 1)) ++n;
  return n;
}

const std::vector<AreaSpec> kAboveLimit = {{"FIDO", 0, 300, 200}, {"NEWS", 0, 500, 400}};

TEST(BundlingPrompt, AboveTheLimitTheCallerMustCutDown) {
  ScanFixture f(kAboveLimit, 500);
  ScriptedCaller caller;
  // With 600 messages against a limit of 500 the first empty line does not gather. The second line
  // leaves the 400 of NEWS, and then an empty line ends the prompt with 1. The warning and its log
  // entry come twice, once for each time the prompt asked with 600.
  caller.lines = {"", "-ALL +NEWS", ""};
  EXPECT_EQ(caller.Run(f.bundling, {}), 1);
  EXPECT_EQ(caller.reads, 3);
  EXPECT_EQ(Occurrences(caller.shown, "You have exceeded the SysOp's limit of 500 messages.\r\n"
                                      "Please use the Quorvane Bundling Commands to eliminate some messages.\r\n"),
            2u);
  EXPECT_EQ(Occurrences(caller.shown, "New total of 600 messages.\r\n"), 1u);
  EXPECT_EQ(Occurrences(caller.shown, "New total of 400 messages.\r\n"), 1u);
  EXPECT_EQ(caller.logs, (std::vector<std::string>{"*Scanned messages exceed limit of 500.",
                                                   "*Scanned messages exceed limit of 500."}));
  EXPECT_EQ(f.bundling.prepared_total, 400);
}

TEST(BundlingPrompt, ShowsThePromptAndGathersOnEmptyLine) {
  ScanFixture f(kAboveLimit);
  ScriptedCaller caller;
  caller.lines = {""};
  EXPECT_EQ(caller.Run(f.bundling, {}), 1);
  EXPECT_EQ(caller.shown,
            "Please enter your Quorvane bundling command(s), R to Relist Scan Table,\r\n"
            "Q to abort, ? Command list, D)etailed Help, or [ENTER] to gather ALL NEW mail.\r\n:");
}

TEST(BundlingPrompt, HelpRelistAndMacroLines) {
  ScanFixture f(kAboveLimit);
  BundlingSettings settings;
  settings.macros = {"-* +fido !", "", ""};
  ScriptedCaller caller;
  // The X after ? is ignored, while DX is not taken as help and goes to the parser, which refuses
  // it. M2 runs an empty macro without complaint. M1 drops the XYZ behind it and runs its macro,
  // whose ! ends the prompt.
  caller.lines = {"?X", "D", "R", "DX", "M2", "M1 XYZ"};
  EXPECT_EQ(caller.Run(f.bundling, settings), 1);
  EXPECT_EQ(caller.files, (std::vector<std::string>{kShortHelpFile, kDetailedHelpFile}));
  EXPECT_EQ(caller.relists, 1);
  EXPECT_EQ(Occurrences(caller.shown, "I don't understand"), 1u);
  EXPECT_NE(caller.shown.find("I don't understand 'dx'."), std::string::npos);
  EXPECT_EQ(f.At(0).choice, 0);
  EXPECT_EQ(f.At(1).choice, kChoiceNone);
}

TEST(BundlingPrompt, MFollowedByLettersIsACommandLine) {
  ScanFixture f({{"MAI", 0, 40, 10}});
  ScriptedCaller caller;
  caller.lines = {"MAIL5 !"};
  EXPECT_EQ(caller.Run(f.bundling, {}), 1);
  EXPECT_EQ(f.At(0).choice, kChoiceLast);
  EXPECT_EQ(f.At(0).count, 5);
}

// auto_execute says which of the three macros run at the start. shown_start is compared with the
// beginning of the output alone, so text after it is not checked.
struct AutoCase {
  const char* name;
  std::uint16_t limit;
  bool automatic;
  bool local;
  std::array<bool, 3> auto_execute;
  int result;  // -1: the prompt was shown
  const char* shown_start;
};

class AutoExecute : public ::testing::TestWithParam<AutoCase> {};

TEST_P(AutoExecute, MacrosAndTheAutomaticMode) {
  const AutoCase& c = GetParam();
  ScanFixture f(kAboveLimit, c.limit);
  BundlingSettings settings;
  settings.macros = {"NFIDO", "-FIDO !", "XYZ"};
  settings.auto_execute = c.auto_execute;
  settings.automatic_mode = c.automatic;
  settings.local_caller = c.local;
  // The script has no lines, so a prompt that asks for one ends in RanOut and gives -1.
  ScriptedCaller caller;
  EXPECT_EQ(caller.Run(f.bundling, settings), c.result);
  EXPECT_EQ(caller.shown.substr(0, std::string(c.shown_start).size()), c.shown_start);
  EXPECT_EQ(caller.reads, 0);
}

// Macro 1 leaves 600 messages and no go, macro 2 leaves 400 and a go, macro 3 is not understood. A
// go does not get past the limit: 400 against 300 still prompts. In automatic mode 600 is accepted
// at a limit of 600 but not of 599, and a local caller is let through even at 100.
INSTANTIATE_TEST_SUITE_P(
    Cases, AutoExecute,
    ::testing::Values(
        AutoCase{"GoMacro", kNoMessageLimit, false, false, {true, true, false}, 1,
                 "Auto-Executing Macro #1.\r\nAuto-Executing Macro #2.\r\nNew total of 400 messages.\r\n"},
        // A later misunderstood macro does not undo an earlier go.
        AutoCase{"GoKept", kNoMessageLimit, false, false, {false, true, true}, 1,
                 "Auto-Executing Macro #2.\r\nAuto-Executing Macro #3.\r\nI don't understand 'xyz'.\r\n"},
        AutoCase{"NoGoPrompts", kNoMessageLimit, false, false, {true, false, false}, -1,
                 "Auto-Executing Macro #1.\r\nNew total of 600 messages.\r\nPlease enter"},
        AutoCase{"AboveLimitClearsGo", 300, false, false, {false, true, false}, -1,
                 "Auto-Executing Macro #2.\r\nNew total of 400 messages.\r\nYou have exceeded"},
        AutoCase{"AutomaticRemoteAtLimit", 600, true, false, {false, false, false}, 1, ""},
        AutoCase{"AutomaticRemoteAboveLimit", 599, true, false, {false, false, false}, -1, "You have exceeded"},
        AutoCase{"AutomaticLocalAboveLimit", 100, true, true, {false, false, false}, 1, ""},
        AutoCase{"AutomaticNoLimit", kNoMessageLimit, true, false, {false, false, false}, 1, ""}),
    [](const ::testing::TestParamInfo<AutoCase>& info) { return std::string(info.param.name); });

struct AbortCase {
  std::deque<int> keys;
  int result;  // -1: back at the prompt, which the script then leaves
  int marked;
  bool not_updated_text;
};

class AbortDialog : public ::testing::TestWithParam<AbortCase> {};

TEST_P(AbortDialog, AsksUntilYesOrNo) {
  const AbortCase& c = GetParam();
  ScanFixture f(kAboveLimit);
  ScriptedCaller caller;
  caller.lines = {"Q"};
  caller.keys = c.keys;
  EXPECT_EQ(caller.Run(f.bundling, {}), c.result);
  EXPECT_EQ(caller.marked, c.marked);
  EXPECT_EQ(caller.shown.find("\r\nLast read pointers NOT updated...\r\n") != std::string::npos, c.not_updated_text);
  // An aborted session must leave nothing prepared; answering no to the first question keeps the
  // 600.
  EXPECT_EQ(f.bundling.prepared_total, c.result == 0 ? 0 : 600);
}

// x is no answer, so the first question is asked again; then y aborts and n leaves the read
// pointers alone. Capital letters work as well. A single n goes back to the prompt, where the
// empty script yields -1.
INSTANTIATE_TEST_SUITE_P(Keys, AbortDialog,
                         ::testing::Values(AbortCase{{'x', 'y', 'n'}, 0, 0, true}, AbortCase{{'Y', 'Y'}, 0, 1, false},
                                           AbortCase{{'n'}, -1, 0, false}));

TEST(BundlingPrompt, AbortDialogText) {
  ScanFixture f(kAboveLimit);
  ScriptedCaller caller;
  caller.lines = {"Q"};
  caller.keys = {'?', 'Y', 'N'};
  // '?' is neither yes nor no, so the first question must appear twice in a row before Y moves on
  // to the second.
  caller.Run(f.bundling, {});
  const std::string ask = "Abort download session? (y/n)  ";
  EXPECT_NE(caller.shown.find(ask + ask + "Mark the scanned messages as READ? (y/n)  "), std::string::npos);
}

}  // namespace
}  // namespace door
