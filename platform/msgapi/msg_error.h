// The last error of the library, kept for MsgLastError.
#pragma once

#include <string>

#include "platform/msgapi/msgapi.h"

namespace msgapi {

// Records a failure and returns false, so a failing step can end with
// `return Fail(...)`.
bool Fail(MsgError code, std::string text);
void ClearError();

}  // namespace msgapi
