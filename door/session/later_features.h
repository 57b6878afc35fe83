// The session's entry points into the mail download, the reply upload, the
// configuration menu and the area list, which the door does not offer yet:
// each tells the caller so, and the menus keep working around them.
#pragma once

namespace door {

void DownloadMail();
void UploadReplies();
void ConfigMenu();
// Tosses a reply packet that waits in the upload directory.
void ProcessPendingReplyPacket();
// Builds the caller's area list and numbers it (no areas yet).
void BuildAreaList();
void AssignAreaIds();
// Lists the default areas of a new caller.
void ShowDefaultAreas();

inline constexpr char kNotAvailableText[] = "This function is not available yet.";

}  // namespace door
