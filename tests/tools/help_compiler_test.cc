// The help compiler: the bytes of the help file read back with a reader
// written here from the file's layout, faulty sources refused by line, and
// the caller's text files measured page by page.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "tests/support/common/temp_dir.h"
#include "tools/help-compiler/caller_text.h"
#include "tools/help-compiler/help_file_writer.h"
#include "tools/help-compiler/help_source.h"

namespace {

// Little-endian, lowest byte first. Each byte goes through unsigned char because a plain char may
// be signed, and a byte such as 0x82 would then spread ones over the higher bits. The caller sees
// to it that four bytes are there.
std::uint32_t U32(const std::string& b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}
std::uint16_t U16(const std::string& b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}

// The file as its layout gives it: 80 free bytes, version, highest topic,
// magic, one signed offset per topic, and at each offset the magic, a
// length and the text.
struct ReadBack {
  // The whole 80-byte field with its zero padding, so a comparison has to include the padding.
  std::string title;
  int version = 0;
  int highest = 0;
  std::map<int, std::string> topics;
  // Topic numbers in ascending order whose table slot holds a negative offset.
  std::vector<int> missing;
};

ReadBack ReadHelpBytes(const std::string& file) {
  ReadBack r;
  EXPECT_GE(file.size(), 88u);
  r.title = file.substr(0, 80);
  r.version = U16(file, 80);
  // The field is signed: 0xFFFF reads as -1, and the loop below then visits no slot.
  r.highest = static_cast<std::int16_t>(U16(file, 82));
  EXPECT_EQ(U32(file, 84), 0x12345678u);
  for (int t = 0; t <= r.highest; ++t) {
    // Offsets count from the start of the file, not from the end of the table. The slot of topic 3
    // is at 88 + 4 * 3 = 100.
    const auto offset = static_cast<std::int32_t>(U32(file, 88 + 4 * static_cast<std::size_t>(t)));
    if (offset < 0) {
      r.missing.push_back(t);
      continue;
    }
    EXPECT_EQ(U32(file, static_cast<std::size_t>(offset)), 0x12345678u) << t;
    const std::uint16_t length = U16(file, static_cast<std::size_t>(offset) + 4);
    // The text starts 6 bytes into the record, after the 4-byte magic and the 2-byte length.
    r.topics[t] = file.substr(static_cast<std::size_t>(offset) + 6, length);
  }
  return r;
}

// An empty string stands for refused sources, with the reason in error. A built file can't be
// mistaken for that, since its header alone takes 88 bytes.
std::string Compile(const std::vector<helpc::SourceFile>& sources, std::string& error) {
  const auto book = helpc::CompileHelpSources(sources, error);
  return book ? helpc::BuildHelpFile(*book, helpc::kSetupHelpVersion) : std::string();
}

TEST(HelpCompiler, HighlightsAndLinksCompileToTheFileLayout) {
  const std::string source =
      "# notes for the writer only\n"
      "@title Test help\n"
      "@topic 0 index Index\n"
      "See [[paths]] and [[3|the third]].\n"
      "\n"
      "@topic 3 third Third topic\n"
      "^Bold^ &amp& ~tilde~ a\\^caret\n"
      "  café \\[[not a link\\]]\n"
      "\n\n"
      "@topic 2 paths Paths ~and~ files\n"
      "Back to [[index]].\n";
  std::string error;
  const std::string file = Compile({{"t.src", source}}, error);
  ASSERT_FALSE(file.empty()) << error;
  const ReadBack r = ReadHelpBytes(file);
  // "Test help" is 9 characters, and 71 zeros fill the field to 80.
  EXPECT_EQ(r.title, std::string("Test help") + std::string(71, '\0'));
  EXPECT_EQ(r.version, 310);
  EXPECT_EQ(r.highest, 3);
  // The source has topics 0, 2 and 3, so the table runs to 3 and slot 1 stays without a record.
  EXPECT_EQ(r.missing, std::vector<int>{1});
  ASSERT_EQ(r.topics.size(), 3u);
  // A link by name alone shows the target's title with its highlight marks, while one with a bar
  // shows its own words. The target's number is padded with blanks to six columns, and the blank
  // line before the next @topic is dropped.
  EXPECT_EQ(r.topics.at(0),
            "See \x18\x12     2Paths ~and~ files\x18\x12\x05 and \x18\x12     3the third\x18\x12\x05.\n");
  // Highlight marks and backslash escapes pass through unchanged. The two UTF-8 bytes of the
  // accented letter become the single CP437 byte 0x82, and the indent is kept.
  EXPECT_EQ(r.topics.at(3), "^Bold^ &amp& ~tilde~ a\\^caret\n  caf\x82 \\[[not a link\\]]\n");
  EXPECT_EQ(r.topics.at(2), "Back to \x18\x12     0Index\x18\x12\x05.\n");
  // The topics follow the table in ascending order.
  EXPECT_EQ(U32(file, 88), 88u + 16u);
}

// The link in a.src names a topic that comes later and in another file, so names can't be resolved
// until all the sources have been read.
TEST(HelpCompiler, TopicsMaySpreadOverFilesAndLinkForward) {
  std::string error;
  const std::string file =
      Compile({{"a.src", "@topic 0 index Index\nGo to [[later]].\n"}, {"b.src", "@topic 7 later Later\nHere.\n"}},
              error);
  ASSERT_FALSE(file.empty()) << error;
  EXPECT_EQ(ReadHelpBytes(file).topics.at(7), "Here.\n");
}

TEST(HelpCompiler, FaultySourcesAreRefusedNamingTheLine) {
  // One column more than the 76 that the help window shows.
  const std::string wide(77, 'x');
  const struct {
    const char* what;
    std::string b;
    std::string message;
  } cases[] = {
      {"missing link target", "@topic 5 five Five\nline\nsee [[nowhere]]\n",
       "b.src:3: link to a topic that does not exist: nowhere"},
      {"number twice", "\n@topic 1 other Other\ntext\n", "b.src:2: topic number 1 is already used at a.src:1"},
      {"name twice", "@topic 5 one Again\ntext\n", "b.src:1: topic name one is already used at a.src:1"},
      {"open link", "@topic 5 five Five\n[[one\n", "b.src:2: a link without its closing \"]]\""},
      {"open highlight", "@topic 5 five Five\n^on\nstill on\n", "b.src:2: a '^' highlight that is not switched off"},
      {"wide line", "@topic 5 five Five\n" + wide + "\n", "b.src:2: 77 columns wide; the help window shows 76"},
      {"no text", "@topic 5 five Five\n\n", "b.src:1: topic five has no text"},
      {"text first", "stray\n@topic 5 five Five\nx\n", "b.src:1: text before the first @topic"},
      {"bad number", "@topic 99999 big Big\nx\n", "b.src:1: topic number 99999 is above 32767"},
      {"no glyph", "@topic 5 five Five\n\xE2\x82\xAC\n", "b.src:2: a character that CP437 does not have"},
      {"tab", "@topic 5 five Five\n\tx\n", "b.src:2: a tab (use blanks)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    // a.src is valid by itself and takes number 1 and the name one, which gives the two duplicate
    // cases something to collide with. The expected messages carry b.src and the line counted
    // within that file.
    EXPECT_EQ(Compile({{"a.src", "@topic 1 one One\ntext\n"}, {"b.src", c.b}}, error), "");
    EXPECT_EQ(error, c.message);
  }
}

TEST(HelpCompiler, ProgramRefusesAndWritesNothing) {
  qvtest::TempDir dir;
  dir.WriteFile("bad.src", "@topic 0 index Index\n\nsee [[gone]]\n");
  dir.WriteFile("good.src", "@topic 0 index Index\ntext\n");
  const std::string program = QV_HELP_COMPILER;
  const std::string bad = "'" + program + "' -o '" + dir / "OUT.HLP" + "' '" + dir / "bad.src" + "' 2>'" +
                          dir / "err.txt" + "'";
  EXPECT_NE(std::system(bad.c_str()), 0);
  EXPECT_EQ(dir.ReadFile("OUT.HLP"), "");
  EXPECT_NE(dir.ReadFile("err.txt").find("bad.src:3: link to a topic that does not exist: gone"), std::string::npos)
      << dir.ReadFile("err.txt");
  // The same program and output path with a valid source: this shows that the refusal above came
  // from the source and not from the way the command is put together.
  const std::string good = "'" + program + "' -o '" + dir / "OUT.HLP" + "' '" + dir / "good.src" + "'";
  EXPECT_EQ(std::system(good.c_str()), 0);
  EXPECT_EQ(ReadHelpBytes(dir.ReadFile("OUT.HLP")).topics.at(0), "text\n");
}

// The accented letter becomes 0x82, the double line becomes 0xCD and each line end becomes CR LF.
// The {PAUSE} line stays in the text as it was written.
TEST(CallerText, BecomesCp437WithDosLineEnds) {
  std::string error;
  const auto text = helpc::BuildCallerText("x.txt", "Caf\xC3\xA9 \xE2\x95\x90\n{PAUSE}\nend\n", false, error);
  ASSERT_TRUE(text) << error;
  EXPECT_EQ(*text, "Caf\x82 \xCD\r\n{PAUSE}\r\nend\r\n");
}

TEST(CallerText, AnsiScreensTakeEscapesWithoutColumns) {
  std::string error;
  // The two colour escapes take no columns and the doubled backslash counts as one character: 79
  // stars, a blank and a backslash make 81, two more than a line holds.
  const std::string line = "\\e[1;33m" + std::string(79, '*') + "\\e[0m \\\\\n";
  const auto wide = helpc::BuildCallerText("x.ans", line, true, error);
  EXPECT_FALSE(wide);
  EXPECT_EQ(error, "x.ans:1: 81 columns wide; a caller's line holds 79");
  const auto text = helpc::BuildCallerText("x.ans", "\\e[1;33mHi\\e[0m \\\\\n", true, error);
  ASSERT_TRUE(text) << error;
  EXPECT_EQ(*text, "\x1b[1;33mHi\x1b[0m \\\r\n");
}

TEST(CallerText, APageLongerThanTheScreenIsRefused) {
  std::string source;
  for (int i = 0; i < 22; ++i) source += "line\n";
  std::string error;
  EXPECT_TRUE(helpc::BuildCallerText("p.hlp", source + "{pause}\n" + source, false, error)) << error;
  EXPECT_FALSE(helpc::BuildCallerText("p.hlp", source + "one more\n", false, error));
  EXPECT_EQ(error, "p.hlp:23: the page has more than 22 lines; put {PAUSE} before it");
}

}  // namespace
