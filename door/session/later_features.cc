/*
 * Answers the download, upload and configuration entry points with one shared notice; the
 * pending-packet entry does nothing.
 */
#include "door/session/later_features.h"

#include "door/console/caller_console.h"

namespace door {

namespace {

void NotAvailable() {
  SetColor(12);
  PrintLine(kNotAvailableText);
}

}  // namespace

void DownloadMail() { NotAvailable(); }
void UploadReplies() { NotAvailable(); }
void ConfigMenu() { NotAvailable(); }
void ProcessPendingReplyPacket() {}

}  // namespace door
