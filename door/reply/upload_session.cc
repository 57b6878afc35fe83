#include "door/reply/upload_session.h"

#include "door/console/caller_console.h"

namespace door {

void UploadReplies() {
  SetColor(12);
  PrintLine("This function is not available yet.");
}

void ProcessPendingReplyPacket() {}

}  // namespace door
