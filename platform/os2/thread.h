// Threads of the process.
//
// A thread runs until its function returns or the process ends; the door
// never joins its workers, tests do (DosWaitThread).
#pragma once

#include <cstdint>
#include <functional>

#include "platform/os2/os2_error.h"

namespace os2 {

using Tid = std::uint32_t;  // 0 is never a valid id

// Starts `body` on a new thread and stores its id into `*tid` (when given).
// `stack_bytes` is a lower bound: sizes below the system's default get the
// default, since a few kilobytes do not hold a Linux thread's frames.
// kErrorNotEnoughMemory when the thread cannot be made.
ApiRet DosCreateThread(Tid* tid, std::function<void()> body, std::uint32_t stack_bytes);
// Waits until the thread has ended: 0, or kErrorInvalidHandle for an
// unknown id (or one already waited for).
ApiRet DosWaitThread(Tid tid);

}  // namespace os2
