/*
 * Runs the text helpers mostly over tables of inputs and wanted results: replacing and editing in
 * place, case-blind search, trimming and fitting, decimal output, removal of control lines and
 * address parsing. Capacities count a terminating NUL, so a capacity of 61 leaves room for 60
 * characters. Helpers that edit a string in place often also return whether they found something,
 * so both the result and the edited text are compared. The tests share no state and can run in any
 * order.
 */
#include "common/support/text_helpers.h"

#include <climits>
#include <cstdio>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "common/support/fido_address.h"

namespace {

using namespace support;

TEST(ReplaceAllText, NodeTokenTwiceWithATwoCharacterText) {
  std::string path = "C:\\QV\\WORK%T\\%t.LOG";
  // The search ignores case, so the same call also replaces the lower-case %t before ".LOG".
  EXPECT_TRUE(ReplaceAllText(path, "%T", "0A", 61));
  EXPECT_EQ(path, "C:\\QV\\WORK0A\\0A.LOG");
}

// The next search starts at the previous start plus the replacement's length, wherever the match
// lay. In "x^|^|^" a search resumed behind the inserted "^" would start at 2 and leave "x^|^".
TEST(ReplaceAllText, SearchStartMovesByTheReplacementFromThePreviousStart) {
  // A null want stands for a token that does not occur: the call must return false and leave the
  // text as it was.
  const struct {
    const char* text;
    const char* find;
    const char* replacement;
    const char* want;
  } cases[] = {
      // Round 1 replaces at 0; the occurrence it formed starts at 0, before
      // the new start 1, so it stays.
      {"^|^|^", "^|^", "^", "^|^"},
      {"%|%|%", "%|%", "%", "%|%"},
      // Round 1 replaces at 1 from start 0; the formed occurrence starts at
      // the new start 1 and is found again.
      {"x^|^|^", "^|^", "^", "x^"},
      {"^|%", "^|%", "^", "^"},
      {"%|^&^|%", "%|^", "^", "^&^|%"},
      // The start moves past the occurrence that the replacement carries.
      {"AB", "AB", "AAB", "AAB"},
      {"no token", "%N", "7", nullptr},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    const bool found = ReplaceAllText(text, c.find, c.replacement, kNoCapacityLimit);
    EXPECT_EQ(found, c.want != nullptr) << c.text;
    EXPECT_EQ(text, c.want != nullptr ? c.want : c.text) << c.text << " / " << c.find;
  }
}

TEST(ReplaceAllText, NeverGrowsPastTheCapacity) {
  std::string field = std::string(57, 'p') + "%N\\";  // 60 characters in a 61-byte field
  // The token starts at 57, so only "123" fits into the 60 usable characters; "45" and the
  // backslash behind the token are cut off.
  EXPECT_TRUE(ReplaceAllText(field, "%N", "12345", 61));
  EXPECT_EQ(field, std::string(57, 'p') + "123");
  std::string many = "%T%T%T%T%T%T%T%T%T%T";
  // The text starts out at 20 characters, already over the 15 that fit. One whole replacement and
  // seven characters of the second remain.
  EXPECT_TRUE(ReplaceAllText(many, "%t", "ABCDEFGH", 16));
  EXPECT_EQ(many, "ABCDEFGHABCDEFG");
  std::string empty_find = "abc";
  // An empty search text counts as not found here, while FindTextNoCase finds it at the start
  // position.
  EXPECT_FALSE(ReplaceAllText(empty_find, "", "x", 100));
  EXPECT_EQ(empty_find, "abc");
}

TEST(TextEdits, InsertDeleteReplaceWithCapacity) {
  std::string t = "C:\\WORK\\";
  EXPECT_TRUE(InsertText("QV\\", t, 3, 20));
  EXPECT_EQ(t, "C:\\QV\\WORK\\");
  // False reports that the result was cut, not that nothing was inserted: of 10 + 11 characters
  // the first 11 stay, which are the digits and the "C".
  EXPECT_FALSE(InsertText("0123456789", t, 0, 12));
  EXPECT_EQ(t, "0123456789C");
  // A position behind the end appends.
  EXPECT_TRUE(InsertText("!", t, 99, 20));
  EXPECT_EQ(t, "0123456789C!");

  std::string d = "Hello World world";
  // The search text includes a blank, so it matches "World " but not the last word, which has none
  // behind it.
  EXPECT_TRUE(DeleteText("WORLD ", d));
  EXPECT_EQ(d, "Hello world");
  EXPECT_FALSE(DeleteText("moon", d));
  EXPECT_EQ(d, "Hello world");

  std::string r = "one TWO two";
  // Only the first match is replaced, here "TWO" because case is ignored; the later "two" stays,
  // unlike with ReplaceAllText.
  EXPECT_TRUE(ReplaceText(r, "two", "2", 100));
  EXPECT_EQ(r, "one 2 two");
  // A cut result still returns true here, unlike with InsertText: "eleven 2 two" keeps 7
  // characters.
  EXPECT_TRUE(ReplaceText(r, "one", "eleven", 8));
  EXPECT_EQ(r, "eleven ");
  EXPECT_FALSE(ReplaceText(r, "zero", "0", 100));
}

TEST(TextSearch, CaseBlindPositions) {
  EXPECT_EQ(FindTextNoCase("ab", "xxAB"), 2u);
  EXPECT_EQ(FindTextNoCase("ab", "xxAB", 3), std::nullopt);
  EXPECT_EQ(FindTextNoCase("abc", "ab"), std::nullopt);
  // IndexOfNoCase takes the text first and the search second, the reverse of FindTextNoCase. It
  // reports a miss as -1, which is also its answer for two empty strings.
  EXPECT_EQ(IndexOfNoCase("ECHOMAIL", "mail"), 4);
  EXPECT_EQ(IndexOfNoCase("ECHOMAIL", "net"), -1);
  EXPECT_EQ(IndexOfNoCase("", ""), -1);
}

// The keyword match of the scan: ASCII letters fold, every other byte
// (CP437 letters above 0x7F too) matches only itself, at any position.
TEST(TextSearch, FindsTheFirstCaseBlindOccurrence) {
  const struct {
    const char* find;
    const char* text;
    std::size_t from;
    std::optional<std::size_t> at;
  } cases[] = {
      {"message 7", "Message 7", 0, 0},
      {"MESSAGE 7", "re: message 77", 0, 4},
      {"age", "Message", 0, 4},
      {"e", "Message", 2, 6},
      {"e", "Message", 7, std::nullopt},
      {"mess", "Mes", 0, std::nullopt},
      {"", "text", 0, 0},
      {"", "text", 4, 4},
      {"", "text", 5, std::nullopt},
      {"aab", "aAaAAb", 0, 3},
      {"ab", "aaaa", 0, std::nullopt},
      {"x", "", 0, std::nullopt},
      {"7", "Message 7", 0, 8},
      {"\x84", "Gr\x8E\x84n", 0, 3},
      {"\x8E", "gr\x84n", 0, std::nullopt},
      {"\x84", "gr\x8En", 0, std::nullopt},
      {"\xE1x", "\xC1X \xE1X", 0, 3},
      {"@z", "`z @Z", 0, 3},
  };
  // Short texts and long ones (a message text) take different searches.
  const std::string padding(100, '.');
  for (const auto& c : cases) {
    EXPECT_EQ(FindTextNoCase(c.find, c.text, c.from), c.at) << c.find << " in " << c.text << " from " << c.from;
    // Behind the 100 dots a match at 3 must be reported at 103. The start moves by the same
    // amount, so the dots in front are not searched.
    const std::optional<std::size_t> behind = c.at ? std::optional(*c.at + padding.size()) : std::nullopt;
    EXPECT_EQ(FindTextNoCase(c.find, padding + c.text, c.from + padding.size()), behind)
        << c.find << " in a long text ending in " << c.text;
    // With dots behind it, "text" would offer an empty search from 5 a valid position, so the miss
    // expected in the table would no longer hold.
    if (c.from > std::string_view(c.text).size()) continue;  // a start past the text: none, checked above
    EXPECT_EQ(FindTextNoCase(c.find, padding + c.text + padding, c.from + padding.size()),
              c.at ? behind : std::nullopt)
        << c.find << " in a long text holding " << c.text;
  }
  // The explicit length keeps the bytes behind the first NUL. Starting at 1 passes the match at 0
  // and leaves the one at 3.
  const std::string with_nul("a\0bA\0B", 6);
  EXPECT_EQ(FindTextNoCase(std::string_view("a\0b", 3), with_nul, 1), 3u);
}

// A record's text field ends at its first NUL wherever that falls, bytes
// such as 0x01 and 0x80 before it included; a field without one is whole.
TEST(TextShapes, FieldTextEndsAtTheFirstNul) {
  for (const std::size_t size : {0u, 1u, 7u, 8u, 9u, 20u, 36u, 72u, 128u, 129u, 300u}) {
    // When nul equals size no NUL is written, which is the case of a field that is filled
    // completely.
    for (std::size_t nul = 0; nul <= size; ++nul) {
      std::string field(size, '\x80');
      for (std::size_t i = 0; i < size; i += 3) field[i] = '\x01';
      // Copied before the NULs go in, so it holds just the 0x01 and 0x80 bytes that must survive.
      const std::string expected = field.substr(0, nul);
      if (nul < size) field[nul] = '\0';
      for (std::size_t i = nul + 1; i < size; i += 2) field[i] = '\0';  // more NULs behind the first
      EXPECT_EQ(FieldText(field.data(), size), expected) << "size " << size << ", NUL at " << nul;
    }
  }
}

TEST(TextShapes, TrimmedBlanksIsWhatTrimBlanksLeaves) {
  for (const char* text : {"", " ", " \t\x01 Caller Name \r\n", "All", "\x01x\x01", "a b"}) {
    std::string trimmed = text;
    TrimBlanks(trimmed);
    // TrimmedBlanks returns its result and TrimBlanks edits in place; both must agree, also on
    // texts that are empty or all blank.
    EXPECT_EQ(TrimmedBlanks(text), trimmed) << text;
  }
}

TEST(TextShapes, TrimFitCase) {
  std::string t = " \t\x01 text \r\n";
  // The control code 0x01 counts as a blank once it stands at an edge, as it does for TrimLeft
  // below.
  TrimRight(t);
  EXPECT_EQ(t, " \t\x01 text");
  TrimLeft(t);
  EXPECT_EQ(t, "text");
  std::string e;
  TrimBlanks(e);
  EXPECT_EQ(e, "");
  // Where char is signed, 0xE9 is negative, so a plain signed comparison with 32 would trim it.
  std::string high = "\xE9 x \xE9";  // codes above 32 stay
  TrimBlanks(high);
  EXPECT_EQ(high, "\xE9 x \xE9");

  std::string six = "ABCDEF", two = "AB";
  FitToWidth(six, 4);
  FitToWidth(two, 4);
  EXPECT_EQ(six, "ABCD");
  EXPECT_EQ(two, "AB  ");

  std::string under = "Some_Long_name";
  EXPECT_EQ(ReplaceChars(under, '_', ' '), 2);
  EXPECT_EQ(under, "Some Long name");
  std::string letters = "aAbA";
  // The searched character matches in both cases, so "A" is replaced and counted too.
  EXPECT_EQ(ReplaceChars(letters, 'a', '-'), 3);
  EXPECT_EQ(letters, "--b-");

  EXPECT_TRUE(HasOnlyUpperLetters("JOHN O'NEIL-SMITH 3"));
  EXPECT_FALSE(HasOnlyUpperLetters("John"));
  // Digits and signs do not disturb the check, but at least one letter is needed.
  EXPECT_FALSE(HasOnlyUpperLetters("1234 -"));
  std::string name = "JOHN O'NEIL-SMITH jr";
  // A blank or a hyphen starts a new word, an apostrophe does not: "O'NEIL" becomes "O'neil".
  CapitalizeWords(name);
  EXPECT_EQ(name, "John O'neil-Smith Jr");

  EXPECT_EQ(CopyTrimmedRange("  a long  description ", 1, 8), "a long");
  // The last argument is an end position, not a count, which would give "c" here. An end before
  // the start yields an empty text, and one past the text stops at its last character.
  EXPECT_EQ(CopyTrimmedRange("abc", 2, 1), "");
  EXPECT_EQ(CopyTrimmedRange("abc", 1, 99), "bc");
  EXPECT_TRUE(IsAllDigits("0123"));
  // An empty text passes, so a caller that needs a number must test for emptiness itself.
  EXPECT_TRUE(IsAllDigits(""));
  EXPECT_FALSE(IsAllDigits("12a"));
}

TEST(AppendDecimal, WritesWhatTheCFormatWrites) {
  // LLONG_MIN has no positive counterpart in long long, so it cannot simply be negated before its
  // digits are written.
  const long long values[] = {0, 7, -7, 42, 9999, 10000, 65535, 123456, -12345, LLONG_MAX, LLONG_MIN};
  for (long long value : values) {
    for (std::size_t width : {0, 1, 3, 5, 6}) {
      for (bool plus_blank : {false, true}) {
        char expected[64];
        // The blank flag puts a blank where a minus would stand, and the width includes it: 42
        // gives " 42" at width 0 with the flag and "42" without, but the same "   42" at width 5.
        std::snprintf(expected, sizeof expected, plus_blank ? "% *lld" : "%*lld", static_cast<int>(width), value);
        // The leading "x" shows that the number is added behind existing text.
        std::string out = "x";
        AppendDecimal(out, value, width, plus_blank);
        EXPECT_EQ(out, std::string("x") + expected) << value << " width " << width << " blank " << plus_blank;
      }
    }
  }
}

// A line is removed only if 0x01 is its first byte. The line ends that follow go with it, so the
// empty line after "PID: x" disappears too. Some literals are split because "\x01A" would be read
// as one longer hex escape.
TEST(StripKludgeLines, RemovesControlLinesAndTheirLineEnds) {
  const struct {
    std::string text, want;
  } cases[] = {
      {"\x01MSGID: 1:2/3 abc\rHello\r", "Hello\r"},
      {"Hi\r\n\x01PID: x\r\n\r\nThere", "Hi\r\nThere"},
      {"Hi\r\x01""A\r\x01""B\rEnd", "Hi\rEnd"},
      {"Mid\x01line stays\r", "Mid\x01line stays\r"},
      {"\x01only", ""},
      {"plain", "plain"},
  };
  for (const auto& c : cases) {
    std::string t = c.text;
    StripKludgeLines(t);
    EXPECT_EQ(t, c.want) << testing::PrintToString(c.text);
  }
}

TEST(ParseFidoAddress, Forms) {
  const struct {
    const char* text;
    bool ok;
    int zone, net, node, point;
  } cases[] = {
      {"1:234/567.8", true, 1, 234, 567, 8},
      {"1:234/567", true, 1, 234, 567, 0},
      {"2/3", true, 0, 2, 3, 0},
      {"7", true, 0, 0, 7, 0},
      {"567.8", true, 0, 0, 567, 8},
      {"   2:250/0 trailing", true, 2, 250, 0, 0},
      {"123456/7", true, 0, 0, 12345, 0},  // five digits at most
      {"1:2/3.4@net", true, 1, 2, 3, 4},
      {"", false, 0, 0, 0, 0},
      {"abc", false, 0, 0, 0, 0},
      {" :1/2", false, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    // The nines show that every field gets written: parts the text leaves out become 0, and so do
    // all four when parsing fails.
    FidoAddress a{9, 9, 9, 9};
    EXPECT_EQ(ParseFidoAddress(c.text, a), c.ok) << c.text;
    EXPECT_EQ(a.zone, c.zone) << c.text;
    EXPECT_EQ(a.net, c.net) << c.text;
    EXPECT_EQ(a.node, c.node) << c.text;
    EXPECT_EQ(a.point, c.point) << c.text;
  }
}

}  // namespace

namespace {

// Padded returns exactly the given width and cuts "LONGNAME" to "LONG", while AlignedRight only
// fills and lets "WIDER" through at width 3. A negative count repeats nothing. YesNo keeps both
// answers three characters wide.
TEST(ScreenTexts, PaddingRepeatsAndSwitches) {
  struct Case {
    std::string got;
    std::string want;
  } cases[] = {
      {support::Padded("AREA", 6), "AREA  "},
      {support::Padded("LONGNAME", 4), "LONG"},
      {support::Padded("", 2), "  "},
      {support::AlignedRight("7", 3), "  7"},
      {support::AlignedRight("WIDER", 3), "WIDER"},
      {support::Repeated(196, 3), "\xC4\xC4\xC4"},
      {support::Repeated('\xFA', 2), "\xFA\xFA"},
      {support::Repeated('-', -1), ""},
      {support::Repeated("\b \b", 2), "\b \b\b \b"},
      {support::YesNo(true), "Yes"},
      {support::YesNo(false), "No "},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(ScreenTexts, PrefixIgnoresCaseOnBothSides) {
  EXPECT_TRUE(support::StartsWithNoCase("name=John", "NAME="));
  EXPECT_TRUE(support::StartsWithNoCase("YES please", "yes"));
  // A prefix longer than the text is a miss, even though the text matches as far as it goes.
  EXPECT_FALSE(support::StartsWithNoCase("NO", "NOACCESS"));
  EXPECT_TRUE(support::StartsWithNoCase("anything", ""));
}

}  // namespace
