#include "platform/term/mouse_decoder.h"

#include <gtest/gtest.h>

#include <vector>

namespace term {
namespace {

TEST(MouseDecoder, SgrForms) {
  EXPECT_EQ(DecodeSgrMouse("0;1;1", 'M'), (MouseReport{0, false, 0, 0}));
  EXPECT_EQ(DecodeSgrMouse("2;300;200", 'm'), (MouseReport{2, true, 299, 199}));
  EXPECT_EQ(DecodeSgrMouse("0;1;1", 'x'), std::nullopt);
  for (const char* bad : {"", "0", "0;1", "0;1;", "0;0;1", "a;1;1", "0;1;1;4", "-1;1;1", "0;1;1x"}) {
    EXPECT_EQ(DecodeSgrMouse(bad, 'M'), std::nullopt) << bad;
  }
}

TEST(MouseDecoder, OldForm) {
  EXPECT_EQ(DecodeX10Mouse(32, 33, 33), (MouseReport{0, false, 0, 0}));
  EXPECT_EQ(DecodeX10Mouse(35, 0x70, 0x3A), (MouseReport{3, false, 79, 25}));
  EXPECT_EQ(DecodeX10Mouse(0, 0, 0), (MouseReport{0, false, 0, 0}));  // bytes below the offset
}

// Reports in order and the state each one leaves.
TEST(MouseDecoder, TrackerFollowsButtons) {
  const struct {
    MouseReport report;
    MouseEvent after;
  } steps[] = {
      {{0, false, 5, 2}, {kMouseLeft, 5, 2}},                   // left press
      {{32, false, 6, 2}, {kMouseLeft, 6, 2}},                  // drag
      {{2, false, 6, 3}, {kMouseLeft | kMouseRight, 6, 3}},     // right too
      {{0, true, 7, 3}, {kMouseRight, 7, 3}},                   // SGR left release
      {{64, false, 1, 1}, {kMouseRight, 1, 1}},                 // wheel: buttons as they were
      {{1, false, 1, 1}, {kMouseRight | kMouseMiddle, 1, 1}},   // middle press
      {{35, false, 9, 9}, {kMouseRight | kMouseMiddle, 9, 9}},  // motion without button
      {{3, false, 9, 9}, {0, 9, 9}},                            // old-form release: all up
      {{128, false, 0, 0}, {0, 0, 0}},                          // extra button ignored
  };
  MouseTracker tracker;
  for (const auto& step : steps) {
    EXPECT_EQ(tracker.Apply(step.report), step.after) << "code " << step.report.code;
  }
  EXPECT_EQ(tracker.buttons(), 0);
}

}  // namespace
}  // namespace term
