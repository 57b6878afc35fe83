// Line-mode chat between the sysop at the local keyboard and the caller.
#pragma once

namespace door {

// Runs the chat until the sysop presses ESC: the input thread is held, the
// local keyboard and the line are read here, both sides see every key (the
// sysop's in colour 15, the caller's in 11), and a word typed past column
// 77 moves to a new line. Ends the program when the session must end.
void SysopChat();

// True while a chat runs.
bool ChatRunning();

// The chat key: the session's text window is kept, the chat runs, and the
// kept window is drawn again for both sides.
void ChatOverTheSession();

// The column at which a chat line wraps.
inline constexpr int kChatWrapColumn = 77;

}  // namespace door
