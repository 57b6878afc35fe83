// The library-wide error variable and its codes.
#pragma once

#include <cstdint>

namespace video {

// 0 after a reporting operation succeeded, else one of the codes below.
extern std::int16_t VideoError;

enum VideoErrorCode : std::int16_t {
  kErrNone = 0,
  kErrCancelled = 1,
  kErrNoMemory = 2,
  kErrNotFound = 3,
  kErrNoWindow = 4,
  kErrPosition = 5,
  kErrPicture = 6,
  kErrFieldCount = 7,
  kErrTooLong = 8,
  kErrBoxType = 9,
  kErrNoBorder = 10,
  kErrMenuOrder = 14,
  kErrMenuOpen = 15,
  kErrNoMenu = 16,
  kErrItemOutsideMenu = 17,
  kErrNoFormRun = 18,
  kErrNoFormDefine = 19,
  kErrNoHelp = 20,
  kErrHelpStackFull = 21,
  kErrHelpStackEmpty = 22,
  kErrInitialTag = 25,
  kErrFormOpen = 27,
  kErrTooManyFields = 31,
  kErrTooManyItems = 32,
  kErrFormIncomplete = 33,
  kErrNothingEditable = 34,
};

// Sets VideoError and returns the result, so failures read as one line.
inline std::int16_t Fail(std::int16_t code, std::int16_t result = -1) {
  VideoError = code;
  return result;
}

}  // namespace video
