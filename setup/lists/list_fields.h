// The small screen pieces the list editors share: one-field forms over a
// text or a number, and the small centred windows that tell the sysop to
// wait or ask a question.
#pragma once

#include <cstdint>
#include <string>

namespace setup {

// Attributes of the one-field forms: the field at rest and under edit.
inline constexpr std::uint8_t kFieldAttr = 11;
inline constexpr std::uint8_t kFieldEditAttr = 0x70;

// A one-field form of `length` positions of `picture_class` at a window
// position, starting with `text` (replaced by the first character typed);
// trailing blanks are cut. `controls` are the field's initial controls
// (video::kCtlUpper upper-cases the text, video::kCtlPassword hides it).
// `text` changes only when the form is accepted; false on Esc.
bool EditReplacingField(int row, int column, std::string& text, int length, char picture_class,
                      std::uint8_t controls, int help_category);
// A one-field form of `digits` '#' positions starting with the value; the
// number read is stored (an empty field reads as 0). False on Esc.
bool EditReplacingNumber(int row, int column, long& value, int digits, int help_category);

// Opens a small centred window (attribute 79, border 78) showing `text`;
// close it with video::CloseWindow.
void OpenWaitWindow(const char* text);
// Opens a centred question window of `width` x 5 cells (attribute 79,
// border 78) with `title` and `question` written as teletype text.
void OpenQuestionWindow(int width, const char* title, const char* question);

}  // namespace setup
