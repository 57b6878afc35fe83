/*
 * Checks the configuration text helpers in two layers. The string helpers come first: a raw line
 * is cleaned, the cleaned line is split at its equals sign, and a word is read as a boolean. The
 * section helpers then run on a real file, where a search places the reader behind a header and
 * each read hands out one cleaned line until the next header or the end of the file. The reader is
 * shared by all the searches, so its position carries over from one step to the next.
 */
#include "common/support/config_text.h"

#include <string>

#include <gtest/gtest.h>

#include "tests/support/common/temp_dir.h"

namespace {

using namespace support;

TEST(ConfigLines, CleanSplitAndBoolean) {
  std::string line = "\t Key\t= value ; a comment\n";
  CleanConfigLine(line);
  EXPECT_EQ(line, "Key = value");
  std::string key, value;
  EXPECT_TRUE(SplitKeyValue(line, key, value));
  EXPECT_EQ(key, "Key");
  EXPECT_EQ(value, "value");

  // The outputs are shared by all rows, so leftovers would show: the row " = value" fails but
  // still stores "value", and the row after it must clear that again. "a=b=c" splits at the first
  // equals sign only.
  const struct {
    const char* line;
    bool ok;
    const char* key;
    const char* value;
  } cases[] = {
      {"Name   =   Some Value   ", true, "Name", "Some Value"},
      {"a=b=c", true, "a", "b=c"},
      {"Empty =", true, "Empty", ""},
      {" = value", false, "", "value"},
      {"no equals sign", false, "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SplitKeyValue(c.line, key, value), c.ok) << c.line;
    EXPECT_EQ(key, c.key) << c.line;
    EXPECT_EQ(value, c.value) << c.line;
  }
  // Key and value are each cut to 80 characters, and the cut does not make the split fail.
  const std::string long_value(100, 'v');
  EXPECT_TRUE(SplitKeyValue(std::string(90, 'k') + "=" + long_value, key, value));
  EXPECT_EQ(key, std::string(80, 'k'));
  EXPECT_EQ(value, std::string(80, 'v'));

  // The start of the text decides, in any case, so "Yessir" passes while "Y" and " yes" do not.
  // The output begins with the opposite value to prove that it is written.
  for (const char* yes : {"YES", "yes", "Yessir", "on", "True", "TRUE please"}) {
    bool out = false;
    EXPECT_TRUE(ParseBoolean(&out, yes)) << yes;
    EXPECT_TRUE(out) << yes;
  }
  for (const char* no : {"OFF", "1", "no", "", " yes", "Y"}) {
    bool out = true;
    EXPECT_FALSE(ParseBoolean(&out, no)) << no;
    EXPECT_FALSE(out) << no;
  }
  EXPECT_TRUE(ParseBoolean(nullptr, "on"));
}

TEST(ConfigSections, FindAndReadStopAtTheNextSection) {
  qvtest::TempDir tmp;
  const std::string path = tmp.WriteFile("X.OLC",
                                         "; offline configuration\r\n"
                                         "[Global]\r\n"
                                         "Alpha = 1\r\n"
                                         "[  areas\t] ; the areas\r\n"
                                         "  MUFFIN\r\n"
                                         "\r\n"
                                         "NET_MAIL ; comment\r\n"
                                         "   [Keywords]\r\n"
                                         "word\r\n");
  dosfs::TextReader file;
  ASSERT_TRUE(file.Open(path));
  ASSERT_TRUE(FindConfigSection("AREAS", file));
  std::string line;
  ASSERT_TRUE(ReadSectionLine(line, 256, file));
  EXPECT_EQ(line, "MUFFIN");
  // A blank line is a successful read of an empty string, so only the return value tells the end
  // of a section.
  ASSERT_TRUE(ReadSectionLine(line, 256, file));
  EXPECT_EQ(line, "");
  ASSERT_TRUE(ReadSectionLine(line, 4, file));
  EXPECT_EQ(line, "NET");  // size 4: three characters, the rest of the line skipped
  EXPECT_FALSE(ReadSectionLine(line, 256, file));
  EXPECT_FALSE(ReadSectionLine(line, 256, file)) << "stays in front of the next section";

  // The reader stands at "[Keywords]": a new search starts from the top anyway.
  ASSERT_TRUE(FindConfigSection("global", file));
  ASSERT_TRUE(ReadSectionLine(line, 256, file));
  EXPECT_EQ(line, "Alpha = 1");
  EXPECT_FALSE(ReadSectionLine(line, 256, file));

  ASSERT_TRUE(FindConfigSection("Keywords", file));
  ASSERT_TRUE(ReadSectionLine(line, 256, file));
  EXPECT_EQ(line, "word");
  EXPECT_FALSE(ReadSectionLine(line, 256, file));

  EXPECT_FALSE(FindConfigSection("Missing", file));
  // The whole name must match; "Area" is only the beginning of "areas".
  EXPECT_FALSE(FindConfigSection("Area", file));
}

}  // namespace
