/*
 * Keeps the last failure as a code and a text set together; the pointer from MsgLastErrorText
 * holds only until the next Fail or ClearError.
 */
#include "platform/msgapi/msg_error.h"

#include <utility>

namespace msgapi {
namespace {

MsgError last_code = MsgError::kNone;
std::string last_text = "no error";

}  // namespace

bool Fail(MsgError code, std::string text) {
  last_code = code;
  last_text = std::move(text);
  return false;
}

void ClearError() {
  last_code = MsgError::kNone;
  last_text = "no error";
}

MsgError MsgLastError() { return last_code; }
const char* MsgLastErrorText() { return last_text.c_str(); }

}  // namespace msgapi
