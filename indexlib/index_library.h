// The Index library: B+tree index files of fixed-size blocks whose entries
// are variable-length keys with signed 32-bit values, ordered by a
// comparison the caller gives. One module-wide buffer pool serves every
// open file. Results: 1 or -1, a handle or null; a find gives 2, 3, -3 or
// -1. The diagnostic globals tell why the last operation failed.
#pragma once

#include <cstdint>
#include <string_view>

#include "indexlib/key_compare.h"

namespace indexlib {

// Diagnostics: the code of the last operation, its error class and the
// number of the failing step. No caller depends on them.
extern int indexOperation;
extern int indexErrorClass;
extern int indexErrorSite;

enum IndexErrorClass : int {
  kIdxOk = 0,
  kIdxCreateFailed = 1,
  kIdxOpenFailed = 2,
  kIdxNotInitialised = 3,
  kIdxAlreadyInitialised = 4,
  kIdxNoMemory = 5,
  kIdxReadFailed = 6,
  kIdxAllocateFailed = 7,
  kIdxWriteFailed = 8,
  kIdxReleaseFailed = 9,
  kIdxFlushFailed = 10,
  kIdxCloseFailed = 11,
  kIdxParityMismatch = 12,
  kIdxBlockTooLarge = 13,
  kIdxNotOpenFile = 14,
  kIdxNotOpenHandle = 15,
  kIdxNoCurrentEntry = 16,
  kIdxDuplicateKey = 17,
  kIdxDuplicateEntry = 18,
  kIdxDeleteFromEmpty = 19,
  kIdxBrokenTree = 20,
  kIdxNotFound = 21,
};

// The failing step that indexErrorSite holds.
enum IndexErrorSite : int {
  kSiteNone = 0,
  kSiteCreate = 1,
  kSiteOpen = 2,
  kSiteExitUninitialised = 3,
  kSiteInitAndBuffers = 4,
  kSitePoolRelease = 5,
  kSiteNewFileRecord = 6,
  kSiteReadControlBlock = 7,
  kSiteWriteControlBlock = 8,
  kSiteCreateSetup = 9,  // create's size check and control-block set-up
  kSiteHandleCheck = 10,
  kSiteNewHandle = 11,
  kSiteHandleRelease = 12,
  kSiteValueAtPosition = 13,
  kSiteClosePoolFile = 18,
  kSiteKeyAtPosition = 19,
  kSiteFindDescent = 20,
  kSiteInsertIntoBlock = 21,
  kSiteFirstLeaf = 22,  // the first leaf of an empty index
  kSiteAllocateBlock = 23,
  kSiteReadFirstChild = 24,
  kSiteDeleteFromEmpty = 25,
  kSiteDeleteBrokenRoot = 26,
  kSiteDeleteDescent = 27,  // and the leaf delete
  kSiteShiftRight = 28,
  kSiteShiftLeft = 29,
  kSiteChooseChild = 30,
  kSiteLeftmostLeaf = 31,
  kSiteSetNextLink = 32,
  kSiteSetPreviousLink = 33,
  kSiteMoveToNewBlock = 34,
  kSiteMoveToLeftSibling = 35,
  kSiteGrowRoot = 38,
  kSiteReadNextLink = 39,
  kSiteReadEntryCount = 41,
  kSiteAddSeparators = 42,
  kSiteMergedSize = 45,
  kSiteRemoveFreedChildren = 46,  // and the merge that follows
  kSiteMerge = 47,
  kSiteShrinkRoot = 48,
  kSiteFlushWriteBack = 49,
};

// Results of FindIndexKey.
constexpr int kFindExact = 2;     // an equal key; its first entry's value
constexpr int kFindGreater = 3;   // no equal key; the next greater entry's value
constexpr int kFindPastEnd = -3;  // empty index, or the key is above every entry

struct IndexHandle;

// Starts the library with a pool of `count` buffers of `size` bytes (0: 5
// and 512; fewer than 4 buffers become 4, a size below 26 becomes 512).
// 1, or -1 when already started (class 4) or out of memory (class 5).
[[nodiscard]] int InitIndexLibrary(std::int16_t count, std::int16_t size);
// Closes every open handle, newest first, and frees the pool: 1, or -1 when
// anything failed (class 3 when the library was not started).
[[nodiscard]] int ExitIndexLibrary();

// Creates (truncates) an index file of one control block and opens it. A
// block size of 0 becomes 512, one below 37 becomes 37; one above the
// buffer size fails with class 13. A null comparison selects
// CompareIndexKeys. Null on failure, also when the name is open already.
[[nodiscard]] IndexHandle* CreateIndex(std::string_view dos_name, KeyCompareFn compare,
                         std::int16_t block_size);
// Opens an existing index for reading and writing; null on failure (class
// 2; 12 for a damaged control block; 13 for a block size the pool cannot
// hold). Handles of the same name share one view of the file.
[[nodiscard]] IndexHandle* OpenIndex(std::string_view dos_name, KeyCompareFn compare);
// Opens an existing index for finds only: the file is opened read-only and
// never written, so it may be read-only on disk or rebuilt by another
// program. Insert and delete through the handle fail (class 8).
[[nodiscard]] IndexHandle* OpenIndexReadOnly(std::string_view dos_name, KeyCompareFn compare);
// Writes the file's changed blocks and, when it changed, the control block:
// 1 or -1 (class 10 or 8).
[[nodiscard]] int FlushIndex(IndexHandle* handle);
// Flushes and releases the handle; the file is closed with its last handle.
// 1, or -1 with the handle still open when the flush failed.
[[nodiscard]] int CloseIndex(IndexHandle* handle);

// Adds (key, value). With allow_duplicates 0 an equal key anywhere in the
// index is refused (class 17); the same key and value is always refused
// (class 18). Keys longer than the buffer size - 28 fail with no class,
// keys longer than the block size - 28 with class 8. 1 or -1.
[[nodiscard]] int InsertIndexKey(IndexHandle* handle, const void* key, std::int16_t key_length,
                   std::int32_t value, std::int16_t allow_duplicates);
// Removes the entry (key, value): 1, or -1 (class 19 on an empty index, 21
// when no such entry exists).
[[nodiscard]] int DeleteIndexKey(IndexHandle* handle, const void* key, std::int16_t key_length,
                   std::int32_t value);
// Finds the first entry not below (key, 0): 2 when its key equals `key`, 3
// when it is greater (the value is returned in both cases), -3 when there
// is none, -1 on failure.
[[nodiscard]] int FindIndexKey(IndexHandle* handle, const void* key, std::int16_t key_length,
                 std::int32_t* value);

// The pool's buffer count and buffer size (0 while not started).
std::int16_t GetIndexBufferCount();
std::int16_t GetIndexBufferSize();
// Adds n buffers; returns how many were added.
[[nodiscard]] std::int16_t AddIndexBuffers(std::int16_t n);
// Removes up to n unpinned buffers, never leaving fewer than 4; returns how
// many were removed.
[[nodiscard]] std::int16_t RemoveIndexBuffers(std::int16_t n);

// Blocks read from and written to index files since the library started;
// for measurements.
struct IndexIoCounts {
  std::int64_t block_reads = 0;
  std::int64_t block_writes = 0;
};
IndexIoCounts GetIndexIoCounts();

}  // namespace indexlib
