// The help category stack.
#include "video/help_categories.h"

#include "video/video_error.h"
#include "video/windows.h"

namespace video {
namespace {

// All category calls share these three variables and CurrentHelpCategory. While set_up is false,
// the calls that change a category return 1 and leave VideoError as it was.
bool set_up = false;
std::int16_t stack[kHelpStackSize];
// Index of the last pushed category, -1 when the stack is empty and 15 when it is full.
int top = -1;

}  // namespace

bool HelpIsSetUp() { return set_up; }

// Turning help on and turning it off both start from an empty stack and category 0.
void MarkHelpSetUp(bool on) {
  set_up = on;
  top = -1;
  CurrentHelpCategory = 0;
}

std::int16_t SetHelpCategory(std::int16_t c) {
  if (!set_up) return 1;
  CurrentHelpCategory = c;
  if (TextWindow* w = ActiveWindow()) w->help_category = c;
  VideoError = 0;
  return 0;
}

std::int16_t PushHelpCategory(std::int16_t c) {
  if (!set_up) return 1;
  if (top + 1 >= kHelpStackSize) return Fail(kErrHelpStackFull);
  stack[++top] = c;
  VideoError = 0;
  return 0;
}

std::int16_t PushCurrentHelpCategory() { return PushHelpCategory(CurrentHelpCategory); }

std::int16_t PushHelp(std::int16_t c) {
  // The push comes first, so a full stack leaves the current category and the active window
  // unchanged.
  std::int16_t r = PushCurrentHelpCategory();
  if (r != 0) return r;
  return SetHelpCategory(c);
}

std::int16_t PopHelp() {
  if (!set_up) return 1;
  if (top < 0) return Fail(kErrHelpStackEmpty);
  // The active window keeps the category it has.
  CurrentHelpCategory = stack[top--];
  VideoError = 0;
  return 0;
}

std::int16_t DropHelpCategory() {
  if (!set_up) return 1;
  if (top < 0) return Fail(kErrHelpStackEmpty);
  --top;
  VideoError = 0;
  return 0;
}

std::int16_t ClearHelpCategories() {
  if (!set_up) return 1;
  CurrentHelpCategory = 0;
  top = -1;
  VideoError = 0;
  return 0;
}

// Looks without popping. Needs no set_up test, because top stays -1 while help is off.
std::int16_t NearestStackedCategory() {
  for (int i = top; i >= 0; --i) {
    if (stack[i] != 0) return stack[i];
  }
  return 0;
}

}  // namespace video
