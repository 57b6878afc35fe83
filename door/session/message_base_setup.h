// Connects the message-base layer to the session once, at start-up: the
// console for its texts, the edition id of the PID line, the MSGID serial
// and the closing of the Squish API at exit.
#pragma once

namespace door {

// Call once the task number is known. The caller's own read settings are
// taken by the download, since the configuration menu can change them.
void InstallMessageBaseContext();

}  // namespace door
