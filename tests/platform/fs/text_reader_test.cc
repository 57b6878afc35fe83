// Text files read line by line: line ends, ^Z, long lines and stepping back.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/fs/dos_fs.h"
#include "tests/support/common/temp_dir.h"

namespace {

using qvtest::TempDir;

// Checks how dosfs::TextReader splits bytes into lines, cuts long ones, and moves between line
// starts with Tell and Seek. ReadAll gathers lines until ReadLine returns false, so comparing its
// result checks both the lines and where the text ends. It starts wherever the reader stands,
// which lets the tests call it again after a seek.
std::vector<std::string> ReadAll(dosfs::TextReader& r, std::size_t max_length = 4096) {
  std::vector<std::string> lines;
  std::string line;
  while (r.ReadLine(line, max_length)) lines.push_back(line);
  return lines;
}

using Lines = std::vector<std::string>;

TEST(TextReader, LineEndsAndEndOfText) {
  // CR, LF and CRLF each end one line, so "one\n\r\ntwo" has a single empty line in the middle. A
  // last line without an end still counts. The byte 0x1a ends the text whatever follows it:
  // "cut\x1a off" gives "cut", while 0x1a alone gives no line at all, not an empty one.
  const struct {
    std::string bytes;
    Lines lines;
  } cases[] = {
      {"", {}},
      {"one\r\ntwo\r\n", {"one", "two"}},
      {"one\ntwo\n", {"one", "two"}},
      {"one\rtwo\r", {"one", "two"}},
      {"one\r\rtwo", {"one", "", "two"}},
      {"one\n\r\ntwo", {"one", "", "two"}},
      {"mixed\r\nends\nhere\rlast", {"mixed", "ends", "here", "last"}},
      {"text\r\n\x1ajunk\r\nmore\r\n", {"text"}},
      {"cut\x1a off", {"cut"}},
      {"\x1a", {}},
      {"\r\n", {""}},
      {"a\tb \r\n", {"a\tb "}},
  };
  for (const auto& c : cases) {
    TempDir tmp;
    const std::string path = tmp.WriteFile("t.txt", c.bytes);
    dosfs::TextReader r;
    ASSERT_TRUE(r.Open(path));
    EXPECT_EQ(ReadAll(r), c.lines) << testing::PrintToString(c.bytes);
    std::string line;
    EXPECT_FALSE(r.ReadLine(line)) << "stays at the end";
  }
}

TEST(TextReader, LongLinesAreCutAndTheRestSkipped) {
  TempDir tmp;
  const std::string path = tmp.WriteFile("t.txt", std::string(10000, 'x') + "\r\nnext\r\n");
  dosfs::TextReader r;
  ASSERT_TRUE(r.Open(path));
  // Of the 10000 characters, 255 are returned and the other 9745 are dropped up to the line end,
  // so the second line is "next" and not another piece of the first.
  EXPECT_EQ(ReadAll(r, 255), (Lines{std::string(255, 'x'), "next"}));
}

TEST(TextReader, SeekBackToTheStartOfALine) {
  TempDir tmp;
  // Lines long enough that stepping back crosses the reader's buffer.
  const std::string first(3000, 'a'), second(3000, 'b'), third = "[Next]";
  const std::string path = tmp.WriteFile("t.txt", first + "\r\n" + second + "\r\n" + third + "\r\n");
  dosfs::TextReader r;
  ASSERT_TRUE(r.Open(path));
  std::string line;
  EXPECT_EQ(r.Tell(), 0);
  ASSERT_TRUE(r.ReadLine(line));
  const std::int64_t second_start = r.Tell();
  // Tell counts the bytes of the file, line end included: 3000 letters plus CR and LF make 3002,
  // however far ahead the reader has buffered.
  EXPECT_EQ(second_start, 3002);
  ASSERT_TRUE(r.ReadLine(line));
  EXPECT_EQ(line, second);
  const std::int64_t third_start = r.Tell();
  ASSERT_TRUE(r.ReadLine(line));
  EXPECT_EQ(line, third);

  ASSERT_TRUE(r.Seek(third_start));
  ASSERT_TRUE(r.ReadLine(line));
  EXPECT_EQ(line, third);
  ASSERT_TRUE(r.Seek(second_start));
  ASSERT_TRUE(r.ReadLine(line));
  EXPECT_EQ(line, second);
  ASSERT_TRUE(r.Seek(0));
  EXPECT_EQ(ReadAll(r), (Lines{first, second, third}));
  // After the end, a seek makes the text readable again.
  ASSERT_TRUE(r.Seek(third_start));
  EXPECT_EQ(ReadAll(r), (Lines{third}));
  EXPECT_FALSE(r.Seek(-1));
}

TEST(TextReader, MissingFileDoesNotOpen) {
  TempDir tmp;
  dosfs::TextReader r;
  EXPECT_FALSE(r.Open(tmp / "none.txt"));
  EXPECT_FALSE(r.IsOpen());
  std::string line;
  EXPECT_FALSE(r.ReadLine(line));
}

}  // namespace

namespace {

// An open file read with a bound: nothing past it is text, and a seek back
// reads the same bounded bytes again; a device that never ends is cut too.
TEST(TextReader, ABoundedReaderStopsAtItsBound) {
  TempDir dir;
  dir.WriteFile("big.txt", "first\r\nsecond\r\nthird\r\n");
  dosfs::TextReader r;
  // The first line and its CRLF use 7 of the 10 bytes, which leaves 3 for the second: it comes out
  // as "sec", an unfinished last line.
  ASSERT_TRUE(r.Open(dosfs::File::Open(dir / "big.txt", dosfs::kRead), 10));
  EXPECT_EQ(ReadAll(r), (Lines{"first", "sec"}));
  ASSERT_TRUE(r.Seek(0));
  EXPECT_EQ(ReadAll(r), (Lines{"first", "sec"}));
  EXPECT_FALSE(r.Open(dosfs::File(), 10)) << "a closed file";

  // The device supplies zero bytes and never a line end, so skipping the rest of the cut line
  // stops only at the bound of 1048576 bytes. The zeros themselves are kept as ordinary
  // characters.
  ASSERT_TRUE(r.Open(dosfs::File::Open("/dev/zero", dosfs::kRead), 1 << 20));
  std::string line;
  EXPECT_TRUE(r.ReadLine(line, 80));
  EXPECT_EQ(line, std::string(80, '\0'));
  EXPECT_FALSE(r.ReadLine(line, 80)) << "one line of a mebibyte, then the end";
}

}  // namespace
