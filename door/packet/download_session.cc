#include "door/packet/download_session.h"

#include "door/console/caller_console.h"

namespace door {

void DownloadMail() {
  SetColor(12);
  PrintLine("This function is not available yet.");
}

}  // namespace door
