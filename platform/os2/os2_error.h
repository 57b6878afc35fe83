// Return codes of the control-program services.
//
// Every service returns 0 for success and one of these codes otherwise, so
// that callers written against the usual "rc != 0 means trouble" test keep
// working; the values are the customary ones of that convention.
#pragma once

#include <cstdint>

namespace os2 {

using ApiRet = std::uint32_t;

inline constexpr ApiRet kNoError = 0;
inline constexpr ApiRet kErrorFileNotFound = 2;
inline constexpr ApiRet kErrorPathNotFound = 3;
inline constexpr ApiRet kErrorAccessDenied = 5;
inline constexpr ApiRet kErrorInvalidHandle = 6;
inline constexpr ApiRet kErrorNotEnoughMemory = 8;
inline constexpr ApiRet kErrorWriteFault = 29;
inline constexpr ApiRet kErrorReadFault = 30;
inline constexpr ApiRet kErrorInvalidParameter = 87;
inline constexpr ApiRet kErrorInterrupt = 95;
inline constexpr ApiRet kErrorBrokenPipe = 109;
inline constexpr ApiRet kErrorTooManyPosts = 298;
inline constexpr ApiRet kErrorAlreadyPosted = 299;
inline constexpr ApiRet kErrorAlreadyReset = 300;
inline constexpr ApiRet kErrorTimeout = 640;

}  // namespace os2
