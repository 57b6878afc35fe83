/*
 * Checks how a PC text attribute byte becomes an ANSI colour sequence, with bit 7 read either as a
 * bright background or as blink, and pins the colour renumbering seen in those sequences.
 */
#include "platform/term/attribute_sgr.h"

#include <gtest/gtest.h>

namespace term {
namespace {

TEST(AttributeSgr, Table) {
  const struct {
    std::uint8_t attr;
    // Settles what bit 7 means: 0x8C ends in background 100 when it is brightness, but in 40;5
    // when it is blink.
    BlinkBit blink;
    const char* sgr;
  } rows[] = {
      {0x07, BlinkBit::kBrightBackground, "\x1b[0;37;40m"},
      {0x00, BlinkBit::kBrightBackground, "\x1b[0;30;40m"},
      {0x1B, BlinkBit::kBrightBackground, "\x1b[0;96;44m"},   // bright cyan on blue
      {0x1E, BlinkBit::kBrightBackground, "\x1b[0;93;44m"},   // yellow on blue
      {0x4F, BlinkBit::kBrightBackground, "\x1b[0;97;41m"},   // white on red
      {0x31, BlinkBit::kBrightBackground, "\x1b[0;34;46m"},   // blue on cyan
      {0x62, BlinkBit::kBrightBackground, "\x1b[0;32;43m"},   // green on brown
      {0x8C, BlinkBit::kBrightBackground, "\x1b[0;91;100m"},  // bit 7: bright black background
      {0xF0, BlinkBit::kBrightBackground, "\x1b[0;30;107m"},
      {0x8C, BlinkBit::kBlink, "\x1b[0;91;40;5m"},
      {0x5D, BlinkBit::kBlink, "\x1b[0;95;45m"},
  };
  for (const auto& row : rows) {
    std::string out;
    AppendAttributeSgr(out, row.attr, row.blink);
    EXPECT_EQ(out, row.sgr) << "attribute 0x" << std::hex << int(row.attr);
  }
}

TEST(AttributeSgr, PcColourOrderIsBlueGreenRed) {
  // Blue and red swap bits between the two orders, so PC 1 becomes 4, while 2 and 5 stay put.
  const int ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  for (int pc = 0; pc < 8; ++pc) EXPECT_EQ(PcToAnsiColour(pc), ansi[pc]) << pc;
}

}  // namespace
}  // namespace term
