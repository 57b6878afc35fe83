// Chooses the path style of the running test for the lifetime of the object,
// as a program's start-up would, and restores the one before.
#pragma once

#include "common/support/shown_path.h"

namespace qvtest {

class ScopedPathStyle {
 public:
  explicit ScopedPathStyle(support::PathStyle style) : old_(support::CurrentPathStyle()) {
    support::SetPathStyle(style);
  }
  ~ScopedPathStyle() { support::SetPathStyle(old_); }
  ScopedPathStyle(const ScopedPathStyle&) = delete;
  ScopedPathStyle& operator=(const ScopedPathStyle&) = delete;

 private:
  support::PathStyle old_;
};

}  // namespace qvtest
