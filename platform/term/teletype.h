// Text written like a teletype onto a shadow: the door's local screen shows
// what it sends the caller this way. Carriage return, line feed, backspace
// and tab move the cursor; every other byte is drawn as its glyph, so text
// from outside cannot steer the terminal.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/term/screen_shadow.h"

namespace term {

class Teletype {
 public:
  explicit Teletype(ScreenShadow& screen) : screen_(screen) {}

  // Writes bytes at the shadow's cursor in attr and leaves the cursor after
  // them. Text wraps at the right edge; a line feed or a wrap on the last
  // row scrolls the whole screen up, the new row blank in attr. Backspace
  // moves left (not past column 0) without erasing; tab moves to the next
  // multiple of 8.
  void Write(std::string_view bytes, std::uint8_t attr);

  // Blanks the whole screen in attr and homes the cursor.
  void Clear(std::uint8_t attr);

 private:
  void Put(std::uint8_t ch, std::uint8_t attr);
  void LineFeed(std::uint8_t attr);

  ScreenShadow& screen_;
  int row_ = 0;
  int column_ = 0;
  // A write that filled the last column leaves the cursor there with the
  // wrap pending, as terminals do: a line of the screen's full width and
  // then CR LF leaves no empty line.
  bool wrap_pending_ = false;
};

}  // namespace term
