// The routines every setup screen shares: note boxes, window shadows and the
// one-field editors for texts, long texts and access-control strings.
#pragma once

#include <string>

#include "video/keys.h"

namespace setup {

// A note box with `message` in `attribute`; waits for a key.
void ShowNote(const std::string& message, int attribute, int help_category);

// Gives the active window a shadow in attribute 8; also the open hook of the
// help window, pick lists and string picks.
void AddWindowShadow();

// A one-field form of `length` positions (any character) at a window
// position; trailing blanks trimmed. The text changes only when the form is
// accepted; false when it ended with Esc.
bool EditTextField(int row, int column, std::string& text, int length, int help_category);

// A line input of at most `length` characters that scrolls inside the room
// from `column` to the right side of the window; false on Esc.
bool EditScrollingField(int row, int column, std::string& text, int length, int help_category);

// An access-control string of up to 40 characters; unchanged on Esc.
void EditAcsField(int row, int column, std::string& text);

// Key reader for forms: F10 becomes Ctrl-Enter, so F10 accepts a form.
video::KeyCode MapF10ToCtrlEnter();

}  // namespace setup
