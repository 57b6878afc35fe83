// The reply upload: receiving the caller's reply packet, unpacking it and
// tossing its replies.
#pragma once

namespace door {

// The main menu's U key and the automatic upload mode.
void UploadReplies();
// Tosses a reply packet that waits in the upload directory.
void ProcessPendingReplyPacket();

}  // namespace door
