// The data and index files of bases that a run of reads has closed, kept
// open for a second run over the same base that follows soon (a scan of
// every area, then the bundle of their new messages). Opening a base by its
// path walks every directory on the way, twice; taking kept files over asks
// each file one question. The files are kept without any lock, so that a
// writer waits for no more than one run of reads, and the run that takes
// them reads the base afresh under its own lock.
//
// Kept files are bounded: no more than a quarter of the process's soft
// descriptor limit, and no more than a fixed number of bases; past that the
// oldest go first. Their descriptors are close-on-exec, as every file of
// the library is. Single-threaded, as the library is.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/fs/dos_fs.h"

namespace msgapi {

struct KeptFiles {
  dosfs::File sqd;
  dosfs::File sqi;
  // The run that kept them began its reads near the start of the data
  // file: the next run over the base will likely do the same.
  bool readsBeganAtFront = false;
};

// Keeps `files` (open, unlocked) for the base at `basePath`, in place of any
// kept for it before; the oldest kept go when the bound is reached.
void KeepBaseFiles(std::string_view basePath, KeptFiles files);

// Moves the files kept for `basePath` into `out` and returns true when both
// still have a name on disk; false (and `out` untouched) otherwise. Either
// way none stay kept for it.
bool TakeKeptBaseFiles(std::string_view basePath, KeptFiles& out);

// Closes the files kept for `basePath`, if any.
void DropKeptBaseFiles(std::string_view basePath);

// Closes every kept file.
void DropAllKeptBaseFiles();

// Bases whose files are kept now.
std::size_t KeptBaseCount();

// Enough for every area of a large board, and few enough descriptors for
// the kernel to hold without notice.
inline constexpr std::size_t kDefaultKeptBaseLimit = 4096;

// Raises the process's soft descriptor limit toward its hard one, as far
// as the most kept files need (two descriptors a base within a quarter of
// the limit), when it is lower: a stock limit of 1,024 would keep no more
// than 128 bases. Where the system refuses, the bound stays lower.
void MakeRoomForKeptFiles();

// Keeps the files of no more than `bases` bases at once (within the quarter
// of the descriptor limit all the same); 0 keeps none. Bases kept past the
// new limit are closed, the oldest first.
void SetKeptBaseLimit(std::size_t bases);

}  // namespace msgapi
