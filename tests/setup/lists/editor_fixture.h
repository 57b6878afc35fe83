// The editors run in the setup screens' fixture, with a default origin set
// so the override editor has one to show.
#pragma once

#include "tests/setup/setup_screen_fixture.h"

namespace liststest {

using namespace setuptest;

class EditorTest : public setuptest::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    state.config.default_origin = "The harbour's default origin";
  }
};

}  // namespace liststest
