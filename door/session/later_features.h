// The session's entry points into the mail download, the reply upload and
// the configuration menu, which the door does not offer yet:
// each tells the caller so, and the menus keep working around them.
#pragma once

namespace door {

void DownloadMail();
void UploadReplies();
void ConfigMenu();
// Tosses a reply packet that waits in the upload directory.
void ProcessPendingReplyPacket();

inline constexpr char kNotAvailableText[] = "This function is not available yet.";

}  // namespace door
