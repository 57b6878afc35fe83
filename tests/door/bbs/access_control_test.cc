/*
 * Checks how access strings such as ">=NORMAL/1A" decide for a caller's level, keys and names, and
 * how key lists become bit masks. The fixture loads the class table of a sample BBS, fills in one
 * caller and sends the log to a temporary file, because an invalid string is logged as well as
 * denied. The table test sets the keys and starts a new log for each case. The session caller and
 * the log live outside the fixture, so tests put them back.
 */
#include "door/bbs/access_control.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "door/log/door_log.h"
#include "tests/support/common/temp_dir.h"
#include "tests/support/maximus/sample_bbs.h"

namespace door {
namespace {

// Keys 1 to 8 take bits 0 to 7 and A to X bits 8 to 31, so A is 0x100 and C, two further, 0x400.
constexpr std::uint32_t kKey1 = 0x00000001u;
constexpr std::uint32_t kKeyA = 0x00000100u;
constexpr std::uint32_t kKeyC = 0x00000400u;

// The sample BBS's classes, "Normal" (alias "NORM") at 30 and "Sysop" at
// 100, read from its ACCESS.DAT; the caller is its John Smith.
class AcsTest : public ::testing::Test {
 protected:
  AcsTest() : bbs_(dir_.path()) {
    bbs_.Write();
    EXPECT_EQ(maximus::LoadClassTable(bbs_.AccessDatPath(), classes_), maximus::AccessStatus::kOk);
    // The caller only points at classes_, which must outlive it. The blanks around the name are
    // there for the trimming that the NAME= cases expect.
    caller_ = {.keys = kKey1 | kKeyA, .door_name = " John Smith ", .door_alias = "js", .classes = &classes_};
    ResetLogForTests();
    LogSettings log;
    log.path = dir_ / "DOOR.LOG";
    ConfigureLog(log);
  }
  ~AcsTest() override { ResetLogForTests(); }

  // Closes the log before reading its file; the table test configures it again for the next case.
  std::string Log() {
    CloseLog();
    return dir_.ReadFile("DOOR.LOG");
  }

  // Members are built in this order and bbs_ takes its path from dir_, so dir_ must stay first.
  qvtest::TempDir dir_;
  qvtest::SampleBbs bbs_;
  maximus::ClassTable classes_;
  AcsCaller caller_;
};

struct AcsCase {
  const char* acs;
  int level;
  bool granted;
  std::uint32_t keys = kKey1 | kKeyA;
  // Set only where the log must also name the string as invalid; a plain denial leaves it false.
  bool invalid = false;
};

// A term without an operator means "at least": "30" passes at 30 and fails at 29. An operator
// without a number compares with 0, and "/1" asks for a key at any valid level. NOACCESS fails
// only its own term, so "noaccess|=3" still passes at 3.
TEST_F(AcsTest, StringsDecideByLevelClassKeysAndNames) {
  const AcsCase cases[] = {
      // Empty strings pass at every level, nothing passes outside 0..65535.
      {"", 0, true},
      {"", 65535, true},
      {"", -1, false},
      {"", 65536, false},
      {">=0", -1, false},
      // Class names and aliases, with keys.
      {">=NORMAL/1A", 30, true},
      {">=normal/1a", 100, true},
      {">=NORMAL/1A", 29, false},
      {">=NORMAL/1A", 30, false, kKey1},  // key A missing
      {"NORMAL/!C", 30, false, kKeyC},
      {"NORMAL/!C", 30, true, kKey1},
      {"NORM", 30, true},
      {"Sysop", 99, false},
      {"Sysop", 100, true},
      {"/1", 0, true},
      {"/1", 0, false, kKeyA},
      // Operators.
      {"=100|=200", 100, true},
      {"=100|=200", 200, true},
      {"=100|=200", 150, false},
      {"<>100&<200", 99, true},
      {"<>100&<200", 100, false},
      {"<>100&<200", 199, true},
      {"<>100&<200", 200, false},
      {"!=30", 30, false},
      {"!=30", 31, true},
      {"<=30", 30, true},
      {"<30", 30, false},
      {">30", 31, true},
      {">30", 30, false},
      {"=", 0, true},
      {"=", 1, false},
      {"30", 30, true},
      {"30", 29, false},
      // "|" and "&" as plain or and and, "&" binding tighter.
      {"=1|=2|=3", 1, true},
      {"=1|=2|=3", 2, true},
      {"=1|=2|=3", 3, true},
      {"=1|=2|=3", 4, false},
      {"=5&=6|=7", 7, true},
      {"=5&=6|=7", 5, false},
      {"=7|=5&=6", 7, true},
      {"=7|=5&=6", 6, false},
      {">=10&<=20&!=15", 15, false},
      {">=10&<=20&!=15", 16, true},
      // A separator at the end adds no term that could grant access.
      {"=5|", 1, false},
      {"=5|", 5, true},
      {"=5&", 5, true},
      {"|", 0, true},
      // Names: blanks written as "_", compared case-blind, trimmed.
      {"NAME=JOHN_SMITH", 0, true},
      {"name=john_smith", 0, true},
      {"NAME=JOHN", 0, false},
      {"NAME=JOHN SMITH", 0, false},
      {"ALIAS=JS", 0, true},
      {"ALIAS=JOHN_SMITH", 0, false},
      {"NAME=NOBODY|>=NORMAL", 30, true},
      {"NOACCESS", 65535, false},
      {"noaccess|=3", 3, true},
      // Numbers: leading zeros are fine, values past 65535 are invalid
      // however long the digit run.
      {"000000000000000000030", 30, true},
      {">=65535", 65535, true},
      {"65536", 65535, false, kKey1 | kKeyA, true},
      {"99999999999999999999999", 65535, false, kKey1 | kKeyA, true},
      // Invalid terms deny the whole string, even beside a true term.
      {">=NOSUCH", 65535, false, kKey1 | kKeyA, true},
      {">=0|>=NOSUCH", 65535, false, kKey1 | kKeyA, true},
      {">=10/1Z", 100, false, kKey1 | kKeyA, true},
      {">=10/1!", 100, false, kKey1 | kKeyA, true},
      {">=10/0", 100, false, kKey1 | kKeyA, true},
      // A caller without the keys is denied before the bad list matters.
      {">=10/C!", 100, false, kKey1, false},
  };
  for (const AcsCase& c : cases) {
    caller_.keys = c.keys;
    ResetLogForTests();
    LogSettings log;
    log.path = dir_ / "DOOR.LOG";
    ConfigureLog(log);
    // Removes the lines of earlier cases, so that a message found below belongs to this one.
    std::remove((dir_ / "DOOR.LOG").c_str());
    EXPECT_EQ(EvalAcs(c.acs, c.level, caller_), c.granted) << '"' << c.acs << "\" at " << c.level;
    const std::string log_text = Log();
    // Compares in both directions: an invalid string must be logged, and a valid or merely denied
    // one must not be.
    EXPECT_EQ(log_text.find(std::string("Invalid ACS: ") + c.acs) != std::string::npos, c.invalid)
        << '"' << c.acs << "\" logged: " << log_text;
  }
}

TEST_F(AcsTest, InvalidStringIsLoggedWithItsMark) {
  EXPECT_FALSE(EvalAcs(">=30|>=NOSUCH/1", 100, caller_));
  const std::string log = Log();
  const std::size_t at = log.find("Invalid ACS: >=30|>=NOSUCH/1");
  ASSERT_NE(at, std::string::npos) << log;
  // If the entry is on the first line, rfind returns npos, and adding 1 wraps to 0, the start of
  // the log.
  const std::size_t line_start = log.rfind('\n', at) + 1;
  EXPECT_EQ(log[line_start], '!') << log;
}

TEST_F(AcsTest, SessionCallerIsUsedByTheShortForm) {
  SessionAcsCaller() = caller_;
  EXPECT_TRUE(EvalAcs("NAME=JOHN_SMITH&>=NORMAL/1A", 30));
  // Besides testing a caller without names or classes, this drops the pointer to classes_, which
  // ends with the fixture while the session caller lives on.
  SessionAcsCaller() = AcsCaller{};
  EXPECT_FALSE(EvalAcs("NAME=JOHN_SMITH", 30));
  EXPECT_FALSE(EvalAcs(">=NORMAL", 30)) << "no classes known";
}

struct KeyCase {
  const char* keys;
  bool ok;
  std::uint32_t on;
  std::uint32_t off;
};

TEST(KeyListTest, LettersMapToBitsAndBangsToTheOffMask) {
  const KeyCase cases[] = {
      {"", true, 0, 0},
      {"1A", true, kKey1 | kKeyA, 0},
      {"18ax", true, 0x80000181u, 0},
      {"!c", true, 0, kKeyC},
      {"1!C8", true, kKey1 | 0x80u, kKeyC},
      {"0", false, 0, 0},
      {"9", false, 0, 0},
      {"Y", false, 0, 0},
      {"Z", false, 0, 0},
      {"1 A", false, kKey1, 0},
      {"!", false, 0, 0},
      {"1!", false, kKey1, 0},
      {"!!1", false, 0, 0},
  };
  for (const KeyCase& c : cases) {
    // The nonzero start values show that the parser sets both masks itself: an empty list must
    // leave 0 in each.
    std::uint32_t on = 0xDEADu;
    std::uint32_t off = 0xBEEFu;
    EXPECT_EQ(ParseKeyList(c.keys, on, off), c.ok) << '"' << c.keys << '"';
    // The masks are compared only for a valid list; after a failure just the result counts.
    if (c.ok) {
      EXPECT_EQ(on, c.on) << '"' << c.keys << '"';
      EXPECT_EQ(off, c.off) << '"' << c.keys << '"';
    }
  }
  EXPECT_EQ(KeyBitIndex('X'), 31);
  // The index function knows capitals only, although ParseKeyList accepts "18ax".
  EXPECT_EQ(KeyBitIndex('x'), -1);
  // Clearing bit 3 takes 0x08 from 0xFF and leaves 0xF7.
  EXPECT_EQ(SetKeyBit(0xFFu, 3, 0), 0xF7u);
  EXPECT_EQ(SetKeyBit(0u, 31, 1), 0x80000000u);
}

}  // namespace
}  // namespace door
