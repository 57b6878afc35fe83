// A fresh recording screen and library state for every test.
#pragma once

#include <gtest/gtest.h>

#include "tests/video/recording_backend.h"

namespace videotest {

class VideoTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetVideo(); }
  void TearDown() override { EXPECT_EQ(Rec().hide_depth, 0) << "HideMouse and ShowMouse unbalanced"; }
  Recorder& rec() { return Rec(); }
};

}  // namespace videotest
