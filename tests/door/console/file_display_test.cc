// The file display: "{PAUSE}" prompts, key aborts, missing files and the
// bytes of files that are not what they should be.
#include "door/console/file_display.h"

#include <gtest/gtest.h>

#include "door/comm/input_ring.h"
#include "door/console/terminal_screen.h"
#include "tests/door/console/console_bench.h"

namespace door {
namespace {

const std::string kEnterPrompt = "Press ENTER to continue...\r\n";

// Gives an empty string when n is zero or less.
std::string Times(const std::string& piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

class FileDisplayTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& bytes) { return bench_.dir().WriteFile(name, bytes); }
  qvtest::ConsoleBench bench_;
};

TEST_F(FileDisplayTest, TextFileEndsWithTheEnterPrompt) {
  const std::string path = Write("QVMAIN.HLP", "one\r\ntwo\nthree");
  bench_.TypeWhenWaiting("x\r");
  ShowTextFile(path);
  // The bare LF and the unfinished last line both go out with CR LF. The prompt appears twice
  // because x is not taken for Enter and brings it up again.
  EXPECT_EQ(bench_.CallerSaw(), "\fone\r\ntwo\r\nthree\r\n" + kEnterPrompt + kEnterPrompt + "\f");
  EXPECT_NE(bench_.local().Text().find("one\r\ntwo\r\nthree\r\n"), std::string::npos);
}

TEST_F(FileDisplayTest, PauseLineInAnyCaseIsNeverShownAndYesGoesOnOnAFreshScreen) {
  const std::string path = Write("NEWUSER.HLP", "page one\r\n  {pause}  \r\npage two\r\n");
  bench_.TypeWhenWaiting("q\r\r");  // Q is no answer; CR goes on; CR ends
  ShowTextFile(path);
  const std::string saw = bench_.CallerSaw();
  // The Q leaves no trace in the output. On Yes the prompt is only backed over, since the form
  // feed that follows clears the screen.
  EXPECT_EQ(saw, "\fpage one\r\nMore [Y,n]? " + std::string(13, '\b') + "\fpage two\r\n" + kEnterPrompt + "\f");
  EXPECT_EQ(saw.find("pause"), std::string::npos);
}

TEST_F(FileDisplayTest, NoAtAPauseStopsWithoutAbortedOrTheEnterPrompt) {
  const std::string path = Write("QVINTRO.TXT", "first\r\n{PAUSE}\r\nsecond\r\n");
  bench_.TypeWhenWaiting("n");
  ShowTextFile(path);
  // Here each place of the prompt is blanked, unlike after Yes, and the closing clear follows at
  // once with nothing of the second page.
  EXPECT_EQ(bench_.CallerSaw(), "\ffirst\r\nMore [Y,n]? " + Times("\b \b", 13) + "\f");
}

TEST_F(FileDisplayTest, AnyKeyTypedAheadAbortsAfterTheLineInHandAndIsConsumed) {
  std::string text;
  for (int i = 1; i <= 30; ++i) text += "line " + std::to_string(i) + "\r\n";
  const std::string path = Write("QVBUNDLE.HLP", text);
  // Keys fills the ring before the display starts, which makes this an abort. TypeWhenWaiting
  // holds its keys back until the door sleeps, so the other tests get through their text
  // undisturbed.
  bench_.Keys("z");
  ShowTextFile(path);
  EXPECT_EQ(bench_.CallerSaw(), "\fline 1\r\n\r\nAborted...\r\n");
  // The key that aborted must not stay behind and answer the next prompt.
  EXPECT_EQ(Ring().count.load(), 0u);
  EXPECT_EQ(bench_.local().clears(), 2) << "the opening clear, then the local window after the pause";
}

TEST_F(FileDisplayTest, RawScreenGoesOutAsStoredAndAbortsWithItsOwnWords) {
  const std::string path = Write("QVINTRO.ANS", "\033[2J\033[1;33mHello\r\n\033[0mWorld\r\n");
  bench_.TypeWhenWaiting("\r");
  ShowRawFile(path);
  EXPECT_EQ(bench_.CallerSaw(), "\f\033[2J\033[1;33mHello\r\n\033[0mWorld\r\n" + kEnterPrompt + "\f");

  // ESC is an ordinary abort key here. The second showing of the same file stops after its first
  // line, and CallerSaw returns this showing alone.
  bench_.Keys("\033");
  ShowRawFile(path);
  EXPECT_EQ(bench_.CallerSaw(), "\f\033[2J\033[1;33mHello\r\n\r\nAborted...\r\n");
}

TEST_F(FileDisplayTest, MissingFileIsLoggedAndNothingReachesTheCaller) {
  // No file is written first, so the path points to nothing in the fresh temporary directory.
  ShowTextFile(bench_.dir() / "QVINTRO.TXT");
  ShowRawFile(bench_.dir().path());  // a directory is no file either
  EXPECT_EQ(bench_.CallerSaw(), "");
  const std::string log = bench_.Log();
  EXPECT_NE(log.find("! "), std::string::npos);
  EXPECT_NE(log.find("Cannot display '" + (bench_.dir() / "QVINTRO.TXT") + "'.  File Not Found!"), std::string::npos)
      << log;
  EXPECT_NE(log.find("Cannot display '" + bench_.dir().path() + "'.  File Not Found!"), std::string::npos) << log;
}

TEST_F(FileDisplayTest, LongLinesComeInPiecesAndTheTextEndsAtControlZ) {
  const std::string path = Write("LONG.TXT", std::string(600, 'a') + "\r\nlast\r\n\x1A" + "hidden\r\n");
  bench_.TypeWhenWaiting("\r");
  ShowTextFile(path);
  // The 600 characters come as 252 + 252 + 96, each piece on a line of its own. Neither the Ctrl-Z
  // nor anything behind it is sent.
  EXPECT_EQ(bench_.CallerSaw(), "\f" + std::string(252, 'a') + "\r\n" + std::string(252, 'a') + "\r\n" +
                                    std::string(96, 'a') + "\r\nlast\r\n" + kEnterPrompt + "\f");
}

TEST_F(FileDisplayTest, HostileBytesAreDrawnLocallyAsGlyphsNeverAsTerminalCodes) {
  // The screen must be swapped before the display starts, so that the device records all of its
  // output.
  term::RecordingTerminal& device = bench_.UseTerminalScreen();
  // The literal is split after \x9B because the digits behind it would otherwise be read as part
  // of the hex escape. The length of 5 keeps the zero byte in the text, where a plain C string
  // would end.
  const std::string path =
      Write("EVIL.ANS", std::string("\033]0;owned\a\033[6n\x9B" "31m", 16) + std::string("x\0y\r\n", 5) + "\x1A" + "z\r\n");
  bench_.TypeWhenWaiting("\r");
  ShowRawFile(path);
  EXPECT_EQ(device.output().find("\033]0;owned"), std::string::npos) << "no title change on the sysop's terminal";
  EXPECT_EQ(device.output().find("\033[6n"), std::string::npos) << "no report request either";
  // The first line is drawn as CP437 glyphs (then cleared by the end's
  // clear screen, so look at the whole output for the escape glyph).
  EXPECT_NE(device.output().find("\xE2\x86\x90"), std::string::npos) << "ESC shown as its glyph";
  // The same bytes are harmless glyphs on one side and unchanged on the other: only the local
  // drawing translates them.
  const std::string saw = bench_.CallerSaw();
  EXPECT_NE(saw.find("\033]0;owned\a"), std::string::npos) << "the caller gets the stored screen as it is";
  EXPECT_NE(saw.find("\x1Az\r\n"), std::string::npos) << "a raw screen has no end-of-text byte";
}

// An ANSI screen looks on the sysop's screen as on the caller's: its
// colour, clear and cursor sequences act instead of being drawn.
TEST_F(FileDisplayTest, AnsiScreenSequencesActOnTheLocalScreen) {
  term::RecordingTerminal& device = bench_.UseTerminalScreen();
  const std::string path = Write("INTRO.ANS", "junk\r\n\033[2J\033[1;33mHi\033[0;44m there\033[3;5HX\033[0m\r\n");
  // The screen as it stands while the display waits for Enter at its end.
  std::vector<term::ScreenShadow> shown;
  // The copy is taken at the first sleep with an empty ring, before Enter is queued, because the
  // clear at the end would wipe the cells. Later sleeps return early, as shown is no longer empty.
  bench_.clock().on_sleep = [&](std::uint32_t) {
    if (!shown.empty() || Ring().count.load() > 0) return;
    shown.push_back(device.displayed());
    bench_.Keys("\r");
  };
  ShowRawFile(path);
  // Stops the test here if no copy was made, since front on an empty vector is undefined.
  ASSERT_FALSE(shown.empty());
  const term::ScreenShadow& screen = shown.front();
  EXPECT_EQ(screen.At(0, 0).ch, 'H');
  EXPECT_EQ(screen.At(0, 0).attr, 0x0E) << "bold yellow";
  // "Hi" fills columns 0 and 1 and the blank column 2, so the t stands in column 3. The 0 in
  // "0;44" drops bold and yellow before blue is set, giving background 1 and foreground 7.
  EXPECT_EQ(screen.At(0, 3).ch, 't');
  EXPECT_EQ(screen.At(0, 3).attr, 0x17) << "on blue, colour reset to grey";
  // Cells count from 0 and the cursor sequence from 1, so "3;5" is At(2, 4).
  EXPECT_EQ(screen.At(2, 4).ch, 'X') << "row 3, column 5";
  EXPECT_EQ(device.output().find("\xE2\x86\x90"), std::string::npos) << "no escape glyph";
  EXPECT_EQ(screen.At(1, 0).ch, ' ') << "the text before the clear is gone";
}

}  // namespace
}  // namespace door
