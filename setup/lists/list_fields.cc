// One-field forms and small windows of the list editors.
#include "setup/lists/list_fields.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/support/text_helpers.h"
#include "setup/kit/screen_kit.h"
#include "setup/kit/screen_routines.h"
#include "video/field_picture.h"
#include "video/form.h"
#include "video/window_output.h"
#include "video/windows.h"

namespace setup {

namespace {

// Runs forms of a single field on a scratch character buffer and opens small centred boxes. Both
// edit functions fill the buffer, hand it to RunOneField and copy it back to the caller's variable
// only after acceptance. The boxes are left open, so the caller must close each one.
constexpr std::uint8_t kQuestionAttr = 79;
constexpr std::uint8_t kQuestionBorderAttr = 78;
constexpr std::uint8_t kQuestionTitleAttr = 30;

// Runs a one-field form over `buffer` (length + 1 bytes); true when accepted.
bool RunOneField(int row, int column, std::vector<char>& buffer, const std::string& picture,
                 std::uint16_t flags, int help_category) {
  if (video::BeginForm(kFieldAttr, kFieldEditAttr, 1) != 0) return false;
  if (video::AddFormField(static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(column), buffer.data(),
                          picture.c_str(), flags, 1, video::kLoadReplaceOnType, nullptr,
                          static_cast<std::int16_t>(help_category)) != 0) {
    // The form has already begun, and RunForm is not reached on this path.
    video::FreeForm();
    return false;
  }
  return video::RunForm(1) >= 0;
}

}  // namespace

bool EditReplacingField(int row, int column, std::string& text, int length, char picture_class,
                      std::uint8_t controls, int help_category) {
  // Must come before the conversion to size_t, where a negative length would become a huge one.
  if (length < 1) return false;
  const std::size_t room = static_cast<std::size_t>(length);
  std::vector<char> buffer(room + 1, '\0');
  // copy adds no terminator; the extra zero byte supplies it. Longer text is cut to the field.
  text.copy(buffer.data(), room);
  const std::string picture(static_cast<std::size_t>(length), picture_class);
  const std::uint16_t flags = kTrimOnCopy | (controls & 0x0F);
  if (!RunOneField(row, column, buffer, picture, flags, help_category)) return false;
  text = buffer.data();
  support::TrimRight(text);
  if (controls & video::kCtlUpper) text = support::UpperCased(text);
  return true;
}

bool EditReplacingNumber(int row, int column, long& value, int digits, int help_category) {
  std::vector<char> buffer(static_cast<std::size_t>(digits) + 1, '\0');
  // A value too wide keeps its leading digits: 12345 in 3 digits starts as "123".
  std::snprintf(buffer.data(), buffer.size(), "%ld", value);
  if (!RunOneField(row, column, buffer, std::string(static_cast<std::size_t>(digits), '#'), kTrimOnCopy,
                   help_category)) {
    return false;
  }
  value = std::strtol(buffer.data(), nullptr, 10);
  return true;
}

void OpenWaitWindow(const char* text) {
  // The last column counts from 0: 36 characters give 41, so 42 cells, 40 inside the border, two
  // blanks each side.
  const int width = static_cast<int>(std::strlen(text)) + 5;
  video::OpenCenteredWindow(3, 0, 0, 2, static_cast<std::int16_t>(width), 0, kQuestionBorderAttr,
                            kQuestionAttr);
  AddWindowShadow();
  video::PrintCenteredRow(0, kQuestionAttr, text);
}

void OpenQuestionWindow(int width, const char* title, const char* question) {
  video::OpenCenteredWindow(3, 0, 0, 4, static_cast<std::int16_t>(width - 1), 0, kQuestionBorderAttr,
                            kQuestionAttr);
  video::SetWindowTitle(title, 1, kQuestionTitleAttr);
  AddWindowShadow();
  video::WriteText(question);
}

}  // namespace setup
