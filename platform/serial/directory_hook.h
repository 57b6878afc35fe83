// A plain file-open hook: files to send are opened as named, files to
// receive go into one directory under the last component of the peer's
// name. An existing file is resumed or skipped only when the file-CRC
// exchange shows its bytes are the start of the offered file, never when
// this run wrote it; any other clash gets a new name "NAME.n".
#pragma once

#include <string>

#include "platform/serial/transfer_status.h"

namespace serial {

// The hook for a receive directory (a DOS path; "" = current directory).
FileOpenHook DirectoryHook(const std::string& directory);

// The name a peer's file is stored under: its last path component, or
// empty when that is empty, "." or "..".
std::string SafeReceiveName(const std::string& offered);

}  // namespace serial
