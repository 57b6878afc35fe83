// Event semaphores: private, unnamed, shared by the threads of the process.
//
// A semaphore is posted or reset. Waiting on a posted one returns at once;
// waiting on a reset one blocks until another thread posts it, the time-out
// passes (measured on the clock that was active when the semaphore was
// made, which must outlive it) or the semaphore is closed. Handles are
// never reused, so a stale handle gives kErrorInvalidHandle rather than
// another semaphore.
#pragma once

#include <cstdint>

#include "platform/os2/os2_error.h"

namespace os2 {

using Hev = std::uint32_t;  // 0 is never a valid handle

// Time-outs of DosWaitEventSem.
inline constexpr std::int32_t kSemIndefiniteWait = -1;
inline constexpr std::int32_t kSemImmediateReturn = 0;

// Makes a semaphore, posted or reset, into `*hev`. kErrorInvalidParameter
// when `hev` is null.
ApiRet DosCreateEventSem(Hev* hev, bool initially_posted);
// Closes a semaphore; threads waiting on it wake with kErrorInvalidHandle.
ApiRet DosCloseEventSem(Hev hev);
// Posts: 0, or kErrorAlreadyPosted when it was posted already (the post
// still counts); kErrorTooManyPosts when the count is full.
ApiRet DosPostEventSem(Hev hev);
// Resets, storing the number of posts since the last reset into
// `*post_count` (when given): 0, or kErrorAlreadyReset.
ApiRet DosResetEventSem(Hev hev, std::uint32_t* post_count);
// Waits until posted: 0; kErrorTimeout after `timeout_ms` (kSemIndefiniteWait
// never times out, kSemImmediateReturn only tests); kErrorInvalidHandle for
// a handle that is not (or no longer) a semaphore.
ApiRet DosWaitEventSem(Hev hev, std::int32_t timeout_ms);
// Stores the number of posts since the last reset (0 when reset).
ApiRet DosQueryEventSem(Hev hev, std::uint32_t* post_count);

}  // namespace os2
