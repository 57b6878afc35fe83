// The status window as the sysop sees it: layout, messages, the file panel
// and the progress figures, on a recording screen and a virtual clock.
#include <gtest/gtest.h>

#include "platform/os2/clock.h"
#include "platform/term/recording_terminal.h"
#include "proto/protocol_module.h"
#include "proto/status_window.h"
#include "tests/support/common/temp_dir.h"

namespace {

using proto::StatusWindow;

// Drives a StatusWindow against a recorded screen and a hand-moved clock, then reads characters
// and colours back by position. The tests build a window through Make, feed it status records and
// compare screen text, usually for a window whose top row is 8. The terminal, clock and job belong
// to the fixture and outlive each window, so a test that calls Make again draws on the same screen
// and its clock keeps the time already advanced. Time moves only when a test advances the clock,
// which makes every speed and pacing figure exact. The two plain tests at the end check the time
// estimate and block size functions without a window.
class Window : public ::testing::Test {
 protected:
  // A window for a job at top row `top`.
  StatusWindow& Make(int protocol, bool send, long connect_rate = 115200, int top = 8) {
    // Each call rewrites the shared job and replaces the window, so a reference returned by an
    // earlier Make dangles after the next one.
    job_.protocol = protocol;
    job_.send = send ? 1 : 0;
    job_.connect_rate = connect_rate;
    job_.locked_rate = 115200;
    job_.top_row = top;
    job_.user_name = "Jane Caller";
    window_ = std::make_unique<StatusWindow>(terminal_, clock_, job_);
    window_->DrawTransferWindow();
    return *window_;
  }
  // Text of the shadow at 1-based column and row.
  std::string Text(int column, int row, int length) const {
    std::string text;
    // The tests count from 1 but the screen indexes from 0, with the row first, so both
    // coordinates drop by one here.
    for (int i = 0; i < length; ++i) text += static_cast<char>(terminal_.screen().At(row - 1, column - 1 + i).ch);
    return text;
  }
  std::uint8_t Char(int column, int row) const { return terminal_.screen().At(row - 1, column - 1).ch; }
  std::uint8_t Attr(int column, int row) const { return terminal_.screen().At(row - 1, column - 1).attr; }
  // Columns 7 to 70 make a full bar of 64 cells, nine rows below the top border: row 17 for a
  // window at row 8. Callers must pass the row the window really got, not one it was moved from.
  int BarCells(int top) const {
    int cells = 0;
    for (int column = 7; column <= 70; ++column) cells += Char(column, top + 9) == 0xB2;
    return cells;
  }
  // A record naming an open file, as the engine hands it over.
  serial::TransferStatus Record(const std::string& name, std::int64_t size) {
    // The name and size are only claims: the open file is always the same one-byte open.bin,
    // rewritten on each call. That lets a test report sizes such as 2^62 without having the data.
    serial::TransferStatus st;
    st.file_name = name;
    st.file_size = size;
    st.new_file = true;
    st.file = dosfs::File::Open(dir_.WriteFile("open.bin", "x"), dosfs::kRead);
    return st;
  }

  // What an X or Y engine reports for a file: its panel, block 1 (the
  // file's clock starts), then `ms` later block `block` with `bytes` done.
  void PlayXYFile(StatusWindow& w, serial::TransferStatus& st, int ms, std::int64_t block, std::int64_t bytes) {
    // The order matters: the first call carries new_file and opens the panel, the second starts
    // the clock at block 1, and only then does time pass. Advancing earlier would leave those
    // milliseconds out of the measured speed.
    w.ShowXYmodemStatus(st);
    st.block_number = 1;
    w.ShowXYmodemStatus(st);
    clock_.Advance(static_cast<std::uint64_t>(ms));
    st.block_number = block;
    st.bytes_done = bytes;
    w.ShowXYmodemStatus(st);
  }

  qvtest::TempDir dir_;
  term::RecordingTerminal terminal_;
  os2::ManualClock clock_;
  proto::ProtocolJob job_;
  // Declared last so that it is destroyed first, before the terminal, clock and job it was built
  // from.
  std::unique_ptr<StatusWindow> window_;
};

TEST_F(Window, FrameLabelsAndKeyBar) {
  Make(proto::kZmodem, false, 115200, 8);
  EXPECT_EQ(Char(2, 8), 0xDA);
  EXPECT_EQ(Text(23, 8, 32), "Quorvane Protocol Module/2 v1.02");
  EXPECT_EQ(Attr(23, 8), 0x1E);
  EXPECT_EQ(Char(77, 8), 0xBF);
  EXPECT_EQ(Char(2, 23), 0xC0);  // the sides leave the bottom corners
  EXPECT_EQ(Char(77, 23), 0xD9);
  EXPECT_EQ(Text(18, 23, 44), proto::kWindowNotice);
  EXPECT_EQ(Char(2, 12), 0xB3);
  EXPECT_EQ(Char(78, 23), 0xDB);
  EXPECT_EQ(Char(2, 16), 0xC3);
  EXPECT_EQ(Char(77, 18), 0xB4);
  EXPECT_EQ(Text(4, 17, 2), "0%");
  EXPECT_EQ(Text(72, 17, 4), "100%");
  EXPECT_EQ(Text(4, 9, 18), "User : Jane Caller");
  EXPECT_EQ(Text(4, 10, 6), "Mode :");
  EXPECT_EQ(Text(4, 15, 6), "Lock :");
  EXPECT_EQ(Text(50, 11, 11), "# Received:");
  EXPECT_EQ(Text(50, 12, 11), "Block Size:");
  EXPECT_EQ(Text(2, 25, 20), " Press ESC to abort ");
  EXPECT_EQ(Attr(80, 25), 0x31);
  EXPECT_EQ(BarCells(8), 0);
  // The empty bar is filled with 0xFE, which BarCells does not count, so a fresh window has zero
  // cells.
  EXPECT_EQ(Char(7, 17), 0xFE);

  // Everything moves with the top row: the key bar sits at top + 17, so row 25 before and row 18
  // here. Sending also changes the two counter labels.
  Make(proto::kYmodem, true, 2400, 1);
  EXPECT_EQ(Text(50, 4, 11), "Bytes Sent:");
  EXPECT_EQ(Text(50, 5, 11), "Block Sent:");
  EXPECT_EQ(Text(2, 18, 19), " Press ESC to abort");
}

// The window's key bar must stay on the terminal: a terminal of 24 rows
// moves a window asked for below row 7 up; a higher one stays as asked.
TEST_F(Window, FitsTheRowsOfTheTerminal) {
  const struct {
    // The lowest top row is the terminal's rows minus 17: 24 rows give 7. Spare rows never push a
    // window down, and with 10 rows the result would be -7, so it stops at 1.
    int terminal_rows, asked, top;
  } cases[] = {{25, 8, 8}, {24, 8, 7}, {24, 7, 7}, {24, 3, 3}, {60, 8, 8}, {10, 8, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.terminal_rows) + " rows, top row " + std::to_string(c.asked));
    // The size has to be set before Make, which both builds and draws the window.
    terminal_.SetReportedSize({80, c.terminal_rows});
    StatusWindow& w = Make(proto::kZmodem, true, 115200, c.asked);
    EXPECT_EQ(w.top_row(), c.top);
    EXPECT_EQ(w.bottom_row(), c.top + 15);
    EXPECT_EQ(Text(2, c.top + 17, 19), " Press ESC to abort");
  }
}

TEST_F(Window, MessagesScrollUpAndAreCut) {
  StatusWindow& w = Make(proto::kZmodem, true);
  std::string long_text(80, 'm');
  // Index 70 is the 71st character. With the "- " prefix the line fills 73 columns, 4 to 76, and
  // stops just short of the border at 77.
  long_text[70] = 'L';  // the last one shown
  w.ShowTransferMessage("first");
  w.ShowTransferMessage(long_text);
  EXPECT_EQ(Text(4, 22, 73), "- " + long_text.substr(0, 71));
  EXPECT_EQ(Char(77, 22), 0xB3);
  EXPECT_EQ(Text(4, 21, 8), "- first ");
  EXPECT_EQ(Attr(4, 21), 0x1A);
  // Messages enter at row 22 and move up through row 19, so four more push out both earlier ones.
  for (int i = 0; i < 4; ++i) w.ShowTransferMessage("later");
  EXPECT_EQ(Text(4, 19, 7), "- later");  // "first" scrolled out of the four lines
  EXPECT_EQ(Char(2, 18), 0xC3);          // the separator above stays
}

TEST_F(Window, FilePanelShowsTheNameThatFits) {
  struct NameCase {
    std::string name;
    std::string shown;
  };
  // Both slash kinds end a directory part, letters become capitals, and a long name is cut to 37,
  // leaving two blanks before the label at column 50.
  const NameCase cases[] = {
      {"short.zip", "SHORT.ZIP"},
      {"/home/bbs/uploads/very/deep/directory/tree/PacketNameHere.zip", "PACKETNAMEHERE.ZIP"},
      {std::string(40, 'n'), std::string(37, 'N')},
      {"C:\\" + std::string(45, 'q'), std::string(37, 'Q')},
  };
  StatusWindow& w = Make(proto::kZedZap, false);
  for (const NameCase& c : cases) {
    serial::TransferStatus st = Record(c.name, 100);
    w.ShowZmodemStatus(st);
    // Drawing the panel clears the flag, so the caller's record itself is changed.
    EXPECT_FALSE(st.new_file);
    EXPECT_EQ(Text(11, 11, 39), c.shown + std::string(39 - c.shown.size(), ' ')) << c.name;
  }
  EXPECT_EQ(Text(11, 10, 19), "Receiving ZedZap/16");
  EXPECT_EQ(Text(11, 14, 11), "115200 bps ");
  // Between files the engine names none: the panel stays, the flag too.
  serial::TransferStatus between = Record("<none>", -1);
  w.ShowZmodemStatus(between);
  EXPECT_TRUE(between.new_file);
  // The name row held a run of Q from the last case, so blanks here show that the name was cleared
  // although the flag survived.
  EXPECT_EQ(Text(11, 11, 4), "    ");
}

TEST_F(Window, ModeTextMarksTheCheck) {
  struct ModeCase {
    int protocol;
    bool send;
    unsigned crc_flags;
    char receive_crc;
    const char* text;
  };
  // The check comes from crc_flags: the first case sets receive_crc to 'C' and still reads /32.
  // Xmodem with no flags reads Checksum, while the Ymodem texts name no check.
  const ModeCase cases[] = {
      {proto::kZmodem, false, serial::kCrcFlag32, 'C', "Receiving Zmodem/32"},
      {proto::kZmodem, false, serial::kCrcFlag16, 0, "Receiving Zmodem/16"},
      {proto::kZedZap, true, serial::kCrcFlag32, 0, "Sending ZedZap/32"},
      {proto::kXmodem, true, 0, 0, "Sending Xmodem/Checksum"},
      {proto::kXmodem, false, serial::kCrcFlag16, 0, "Receiving Xmodem/CRC"},
      {proto::kXmodem1k, false, serial::kCrcFlag16, 0, "Receiving Xmodem-1K/CRC"},
      {proto::kYmodem1k, true, serial::kCrcFlag16, 0, "Sending Ymodem-Batch 1K"},
      {proto::kYmodemG, false, serial::kCrcFlag16, 0, "Receiving Ymodem-G"},
  };
  for (const ModeCase& c : cases) {
    StatusWindow& w = Make(c.protocol, c.send);
    serial::TransferStatus st = Record("f.bin", 10);
    st.crc_flags = c.crc_flags;
    st.receive_crc = c.receive_crc;
    w.ShowFilePanel(st);
    std::string text = c.text;
    EXPECT_EQ(Text(11, 10, static_cast<int>(text.size())), text);
  }
}

TEST_F(Window, XmodemReceiveHasNoSizeAndNoBar) {
  StatusWindow& w = Make(proto::kXmodem, false);
  serial::TransferStatus st = Record("IN.DAT", -1);
  st.crc_flags = serial::kCrcFlag16;
  PlayXYFile(w, st, 2000, 40, 5120);
  EXPECT_EQ(Text(62, 10, 9), "(Unknown)");
  // Without a size both time rows stay at 0:00, even though two seconds have passed.
  EXPECT_EQ(Text(11, 12, 4), "0:00");
  EXPECT_EQ(Text(11, 13, 4), "0:00");
  EXPECT_EQ(Text(62, 11, 10), "5120 bytes");
  EXPECT_EQ(Text(62, 12, 3), "40 ");
  EXPECT_EQ(Text(62, 13, 8), "2563 cps");  // 5120 / 2 + 3
  EXPECT_EQ(BarCells(8), 0);
}

TEST_F(Window, SmallTransferShowsNoThroughput) {
  StatusWindow& w = Make(proto::kYmodem, true, 9600);
  serial::TransferStatus st = Record("tiny.txt", 1000);
  PlayXYFile(w, st, 5000, 8, 1000);
  EXPECT_EQ(Text(62, 10, 10), "1000 bytes");
  EXPECT_EQ(Text(62, 13, 15), std::string(15, ' '));
  EXPECT_EQ(Text(62, 14, 15), std::string(15, ' '));
  // The bar stays empty although all 1000 bytes are done, so an empty bar doesn't mean that
  // nothing has arrived.
  EXPECT_EQ(BarCells(8), 0);
}

TEST_F(Window, ZmodemFiguresAfterTwoSeconds) {
  StatusWindow& w = Make(proto::kZmodem, false, 115200);
  serial::TransferStatus st = Record("half.zip", 40000);
  st.zmodem_block_length = 1024;
  w.ShowZmodemStatus(st);
  clock_.Advance(2000);
  st.bytes_done = 20000;
  w.ShowZmodemStatus(st);
  EXPECT_EQ(Text(62, 10, 11), "40000 bytes");
  EXPECT_EQ(Text(62, 11, 11), "20000 bytes");
  EXPECT_EQ(Text(62, 12, 10), "1024 bytes");
  // 20000 bytes over 2 seconds is exactly 10000; the 3 added to the speed in the Xmodem test does
  // not appear here. The percentage below is 86.8 cut down to 86, and half the file fills 32 of 64
  // cells.
  EXPECT_EQ(Text(62, 13, 10), "10000 cps ");
  EXPECT_EQ(Text(62, 14, 4), "86% ");  // 10000 * 1000 / 115200
  EXPECT_EQ(Text(11, 13, 4), "0:02");
  EXPECT_EQ(BarCells(8), 32);
}

// Subpackets come thousands a second: the figures follow a few times a
// second, and the end of the file shows at once.
TEST_F(Window, FiguresKeepPaceAndShowTheEnd) {
  for (const bool zmodem : {true, false}) {
    StatusWindow& w = Make(zmodem ? proto::kZmodem : proto::kYmodem, false, 115200);
    serial::TransferStatus st = Record("fast.zip", 30720);
    st.zmodem_block_length = 1024;
    const auto show = [&] { zmodem ? w.ShowZmodemStatus(st) : w.ShowXYmodemStatus(st); };
    show();
    st.block_number = 1;
    show();
    struct Step {
      std::uint64_t after_ms;
      std::int64_t block;
      const char* shown;
    };
    // Block 11 comes 40 ms after the last drawn figure and is held back; block 12 comes 110 ms
    // after it and is drawn. Block 30 follows only 1 ms later but reaches 30 * 1024 = 30720, the
    // file size, so it skips the wait.
    const Step steps[] = {
        {0, 10, "10240 bytes"}, {40, 11, "10240 bytes"}, {70, 12, "12288 bytes"},
        {1000, 29, "29696 bytes"}, {1, 30, "30720 bytes"}};
    for (const Step& step : steps) {
      clock_.Advance(step.after_ms);
      st.block_number = step.block;
      st.bytes_done = step.block * 1024;
      show();
      EXPECT_EQ(Text(62, 11, 11), step.shown) << zmodem << " " << step.block;
    }
    EXPECT_EQ(BarCells(8), 64) << zmodem;
  }
}

TEST_F(Window, RatesAndSizesThatWouldDivideByZeroOrOverflow) {
  for (long rate : {0L, 5L, -1L}) {
    StatusWindow& w = Make(proto::kYmodem, true, rate);
    serial::TransferStatus st = Record("big.bin", INT64_C(1) << 62);
    // Five bytes short of 2^62 must round down to 63 cells. Multiplying the byte count by 64 first
    // would need about 2^68, beyond a 64-bit integer.
    PlayXYFile(w, st, 3000, 99, (INT64_C(1) << 62) - 5);
    EXPECT_EQ(Text(11, 12, 4), "0:00") << rate;
    EXPECT_EQ(BarCells(8), 63) << rate;
    // More bytes than the size (a peer that lied): the bar stops at its end.
    st.bytes_done = INT64_MAX;
    // The clock has not moved since the last draw, so this shows only because the size has been
    // reached. Unbounded, the bar would run to about 127 cells; column 71 is the first one past
    // its end.
    w.ShowXYmodemStatus(st);
    EXPECT_EQ(BarCells(8), 64) << rate;
    EXPECT_EQ(Char(71, 17), ' ') << rate;
  }
}

TEST(TimeEstimate, AddsSevenPercentAndGuardsTheRate) {
  struct TimeCase {
    std::int64_t bytes, rate;
    const char* text;
  };
  // 1000000 / 1000 is 1000 seconds, plus 7% is 1070, or 17:50. Minutes are not split into hours.
  // The last case gives a number of seconds above INT64_MAX, so a signed 64-bit result would
  // overflow.
  const TimeCase cases[] = {
      {1000000, 1000, "17:50"}, {240, 240, "0:01"}, {5000, 0, "0:00"}, {5000, -3, "0:00"}, {0, 100, "0:00"},
      {INT64_MAX, 1, "164483467990576835:13"},
  };
  for (const TimeCase& c : cases) EXPECT_EQ(proto::FormatTime(proto::EstimateTime(c.bytes, c.rate)), c.text);
}

TEST(LargestZmodemBlock, GrowsWithTheRateForZedZapOnly) {
  EXPECT_EQ(proto::LargestZmodemBlock(proto::kZedZap, 4800), 4096);
  EXPECT_EQ(proto::LargestZmodemBlock(proto::kZedZap, 9600), 8192);
  EXPECT_EQ(proto::LargestZmodemBlock(proto::kZedZap, 2400), 2048);
  // The steps include their lower bound: 2400 still earns 2048, and one less falls back to 1024.
  // Plain Zmodem stays at 1024 even at 115200.
  EXPECT_EQ(proto::LargestZmodemBlock(proto::kZedZap, 2399), 1024);
  EXPECT_EQ(proto::LargestZmodemBlock(proto::kZmodem, 115200), 1024);
}

}  // namespace
