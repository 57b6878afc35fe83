// The library's records of open files and handles, shared by the public
// operations and the tree code.
#pragma once

#include <cstdint>
#include <string>

#include "indexlib/buffer_pool.h"
#include "indexlib/index_format.h"
#include "indexlib/index_library.h"
#include "indexlib/key_compare.h"

namespace indexlib {

// Where a handle stands: before its first find, on an entry, or past the
// last entry.
enum IndexPositionState : int {
  kPositionUnset = -2,
  kPositionOnEntry = 1,
  kPositionPastEnd = -3,
};

// Where a handle stands after a find.
struct IndexPosition {
  IndexPositionState state = kPositionUnset;
  std::int32_t block = -1;
  int entry = -1;
};

// One record per open file name, shared by all its handles.
struct IndexFile {
  std::string name;
  PoolFile* pool_file = nullptr;
  ControlBlock control;
  ControlBlock control_on_disk;  // block 0 is rewritten only when they differ
  int open_count = 0;
  bool writable = false;
  // The rightmost block of each level below the root as last seen, so that
  // inserts in ascending order reach the parent of the last leaf without a
  // descent. A hint: each link is checked before it is used.
  std::int32_t right_edge[kMaxLevels] = {};
  bool right_edge_known = false;
};

struct IndexHandle {
  IndexFile* file = nullptr;
  KeyCompareFn compare = nullptr;
  IndexPosition position;
  bool read_only = false;
};

// Sets the error class and the failing step.
void SetIndexError(IndexErrorClass error_class, IndexErrorSite site);
// The module's pool; null while the library is not started.
IndexBufferPool* IndexPool();

}  // namespace indexlib
