// Scripted keys for form tests: a key reader over a list of keys in which
// marker keys run a step of the test (a look at the screen, a mouse click,
// a text set from outside) before the next key is read.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tests/video/video_fixture.h"
#include "video/form.h"
#include "video/keys.h"

namespace videotest {

// AddFormField flags that cut the trailing blanks of the copied-back text.
inline constexpr std::uint16_t kTrim = static_cast<std::uint16_t>(video::kFieldTrimOnCopy) << 8;

// Runs the step given to FormScript::At instead of being returned.
inline constexpr video::KeyCode kStep = 0xFFFE;

class FormScript {
 public:
  static FormScript& Get() {
    static FormScript script;
    return script;
  }
  void Reset() {
    keys_.clear();
    steps_.clear();
    next_ = 0;
    step_ = 0;
    overrun_ = 0;
  }
  // Appends keys; a plain text types its characters.
  FormScript& Keys(std::initializer_list<video::KeyCode> keys) {
    keys_.insert(keys_.end(), keys);
    return *this;
  }
  FormScript& Keys(const std::vector<video::KeyCode>& keys) {
    keys_.insert(keys_.end(), keys.begin(), keys.end());
    return *this;
  }
  FormScript& Type(const std::string& text) {
    for (char c : text) keys_.push_back(static_cast<unsigned char>(c));
    return *this;
  }
  // A step run at this point of the script.
  FormScript& At(std::function<void()> step) {
    keys_.push_back(kStep);
    steps_.push_back(std::move(step));
    return *this;
  }
  static video::KeyCode Read() { return Get().Next(); }

 private:
  video::KeyCode Next() {
    while (next_ < keys_.size()) {
      video::KeyCode key = keys_[next_++];
      if (key != kStep) return key;
      steps_.at(step_++)();
    }
    // A form that will not end on Esc would wait here for ever.
    if (++overrun_ > 64) {
      std::fprintf(stderr, "form script ran dry\n");
      std::abort();
    }
    return video::kKeyEsc;
  }
  std::vector<video::KeyCode> keys_;
  std::vector<std::function<void()>> steps_;
  std::size_t next_ = 0, step_ = 0;
  int overrun_ = 0;
};

// A window whose interior starts at screen row 3, column 3, and a fresh script.
class FormTest : public VideoTest {
 protected:
  static constexpr int kTop = 3, kLeft = 3;
  void SetUp() override {
    VideoTest::SetUp();
    video::EscEnabled = 1;
    video::FreeForm();
    video::OpenWindow(2, 2, 14, 70, 0, 0x1F, 0x1F);
    FormScript::Get().Reset();
  }
  void TearDown() override {
    video::FreeForm();
    VideoTest::TearDown();
  }
  FormScript& script() { return FormScript::Get(); }
  // Screen text of a field at a window position.
  std::string Shown(int row, int column, int count) { return rec().Text(kTop + row, kLeft + column, count); }
  // Starts a form with the script as its key reader.
  void Begin(std::int16_t count) {
    ASSERT_EQ(video::BeginForm(0x17, 0x70, count), 0);
    ASSERT_EQ(video::SetFormKeyHandler(&FormScript::Read, nullptr), 0);
  }
};

}  // namespace videotest
