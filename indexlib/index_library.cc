// The public operations: library start and end, the open files and
// handles, and the argument checks in front of the tree operations.
#include "indexlib/index_library.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "indexlib/buffer_pool.h"
#include "indexlib/index_format.h"
#include "indexlib/index_state.h"
#include "indexlib/tree.h"
#include "platform/bytes/byte_field.h"
#include "platform/fs/dos_fs.h"

namespace indexlib {

// These three globals describe the latest call: which operation ran, what went wrong and where.
// They are shared by all handles and nothing here locks them, so a caller has to read them before
// its next call.
int indexOperation = 0;
int indexErrorClass = kIdxOk;
int indexErrorSite = 0;

namespace {

// These codes end up in indexOperation, which is visible outside this source, so renumbering one
// changes what callers read there.
enum Operation : int {
  kOpInit = 1,
  kOpExit = 2,
  kOpClose = 3,
  kOpCreate = 4,
  kOpFlush = 5,
  kOpOpen = 6,
  kOpInsert = 14,
  kOpDelete = 15,
  kOpFind = 17,
  kOpBufferCount = 21,
  kOpBufferSize = 22,
  kOpAddBuffers = 23,
  kOpRemoveBuffers = 24,
};

// Both a floor for the count asked for at init and the level below which RemoveIndexBuffers will
// not shrink the pool.
constexpr int kMinBuffers = 4;

struct Library {
  std::unique_ptr<IndexBufferPool> pool;
  // Null until InitIndexLibrary succeeds and again after ExitIndexLibrary; init, open and exit
  // test it to know whether the library is running.
  int buffer_size = 0;
  int buffer_count = 0;
  std::vector<std::unique_ptr<IndexHandle>> handles;  // oldest first
  // One record per open name, shared by all handles on that name. A record lives until its
  // open_count falls to zero.
  std::vector<std::unique_ptr<IndexFile>> files;
};

Library& Lib() {
  static Library lib;
  return lib;
}

void Begin(int operation) {
  indexOperation = operation;
  indexErrorClass = kIdxOk;
  indexErrorSite = 0;
}

// Names are compared exactly as the caller passed them, so two spellings of one path count as two
// files.
IndexFile* FindFile(std::string_view name) {
  for (auto& f : Lib().files)
    if (f->name == name) return f.get();
  return nullptr;
}

bool CheckHandle(IndexHandle* handle) {
  auto& lib = Lib();
  // The pointer is only compared with the addresses held, not followed, so a null or already
  // closed handle is refused without touching its memory. handle->file is read only once the
  // handle is known.
  const bool known = std::any_of(lib.handles.begin(), lib.handles.end(),
                                 [handle](const auto& h) { return h.get() == handle; });
  if (!known) {
    SetIndexError(kIdxNotOpenHandle, kSiteHandleCheck);
    return false;
  }
  const bool file_known = std::any_of(lib.files.begin(), lib.files.end(),
                                      [handle](const auto& f) { return f.get() == handle->file; });
  if (!file_known || handle->file->open_count <= 0) {
    SetIndexError(kIdxNotOpenFile, kSiteHandleCheck);
    return false;
  }
  return true;
}

// Frees the record `item` owned by `list`.
template <typename T>
void Drop(std::vector<std::unique_ptr<T>>& list, T* item) {
  list.erase(std::remove_if(list.begin(), list.end(), [item](const auto& p) { return p.get() == item; }),
             list.end());
}
void DropFile(IndexFile* file) { Drop(Lib().files, file); }
void DropHandle(IndexHandle* handle) { Drop(Lib().handles, handle); }

IndexHandle* NewHandle(IndexFile* file, KeyCompareFn compare, bool read_only) {
  auto h = std::make_unique<IndexHandle>();
  h->file = file;
  // A null compare function selects the library's own key order. The order belongs to the handle,
  // not to the file record, so two handles on one file may carry different functions.
  h->compare = compare ? compare : CompareIndexKeys;
  h->read_only = read_only;
  ++file->open_count;
  Lib().handles.push_back(std::move(h));
  // The list owns the handle; the caller gets a plain pointer. It stays valid when the vector
  // grows, since only the unique_ptr moves, and ends when the handle is dropped.
  return Lib().handles.back().get();
}

// Writes the control block as block 0 at once.
bool WriteControlBlock(IndexFile* file) {
  IndexBufferPool* pool = IndexPool();
  // The buffer comes zeroed and the old block is not read, so the bytes after the 26 of the
  // control block go to disk as zeros.
  IndexBuffer* b = pool->NewZeroedBlock(file->pool_file, 0);
  if (!b) {
    SetIndexError(kIdxAllocateFailed, kSiteWriteControlBlock);
    return false;
  }
  EncodeControlBlock(file->control, b->data.data());
  if (pool->ReleaseBlock(b, true) != 1) {
    SetIndexError(kIdxWriteFailed, kSiteWriteControlBlock);
    return false;
  }
  // Set only after the write succeeded. After a failure the two copies still differ, so the next
  // flush tries again.
  file->control_on_disk = file->control;
  return true;
}

// Reads and checks block 0 of a file just opened through the pool.
bool ReadControlBlock(IndexFile* file) {
  IndexBufferPool* pool = IndexPool();
  IndexBuffer* b = pool->PinBlock(file->pool_file, 0);
  if (!b) {
    SetIndexError(kIdxReadFailed, kSiteReadControlBlock);
    return false;
  }
  // Decoded into a local copy so that the buffer can be released before the checks and on every
  // path. file->control is untouched unless all of them pass.
  ControlBlock cb;
  const bool parity_ok = DecodeControlBlock(b->data.data(), cb);
  pool->ReleaseBlockClean(b);
  if (!parity_ok) {
    SetIndexError(kIdxParityMismatch, kSiteReadControlBlock);
    return false;
  }
  // The block size in the control block must also match the one the pool took from the file's
  // first two bytes, as the pool already uses that size for its transfers.
  if (!ControlBlockIsSane(cb) || cb.block_size != file->pool_file->block_size()) {
    SetIndexError(kIdxBrokenTree, kSiteReadControlBlock);
    return false;
  }
  file->control = file->control_on_disk = cb;
  return true;
}

IndexHandle* Open(std::string_view dos_name, KeyCompareFn compare, bool read_only) {
  Begin(kOpOpen);
  auto& lib = Lib();
  if (!lib.pool) {
    SetIndexError(kIdxNotInitialised, kSiteOpen);
    return nullptr;
  }
  if (IndexFile* file = FindFile(dos_name)) {
    // One view per name: a file opened for reading only cannot take writers.
    if (!read_only && !file->writable) {
      SetIndexError(kIdxOpenFailed, kSiteOpen);
      return nullptr;
    }
    // No second read of block 0 is needed: the new handle shares the record. A read-only handle on
    // a writable file is allowed, and CheckWrite refuses its edits through the handle's own flag.
    return NewHandle(file, compare, read_only);
  }
  auto file = std::make_unique<IndexFile>();
  file->name = std::string(dos_name);
  file->writable = !read_only;
  file->pool_file = lib.pool->OpenPoolFile(dos_name, !read_only);
  if (!file->pool_file) {
    // indexPoolStatus holds the status of the last pool operation, so it must be read before the
    // pool is called again.
    SetIndexError(indexPoolStatus == kPoolBadBlockSize ? kIdxBlockTooLarge : kIdxOpenFailed, kSiteOpen);
    return nullptr;
  }
  if (!ReadControlBlock(file.get())) {
    // ReadControlBlock has already recorded the exact error, so nothing is set here; the pool's
    // file still has to be closed because no handle will do it.
    lib.pool->ClosePoolFile(file->pool_file);
    return nullptr;
  }
  lib.files.push_back(std::move(file));
  return NewHandle(lib.files.back().get(), compare, read_only);
}

int Flush(IndexHandle* handle) {
  IndexFile* file = handle->file;
  if (!file->writable) return 1;
  // Tree blocks go out before the control block, so a control block that names a new root or a new
  // highest block is not written when the blocks it refers to failed to be.
  if (IndexPool()->WriteBackFile(file->pool_file) != 1) {
    SetIndexError(kIdxFlushFailed, kSiteFlushWriteBack);
    return -1;
  }
  // The control block is kept in file->control, outside the pool's dirty buffers, and is written
  // only when it differs from the copy last read or written.
  if (!(file->control == file->control_on_disk) && !WriteControlBlock(file)) return -1;
  return 1;
}

}  // namespace

void SetIndexError(IndexErrorClass error_class, IndexErrorSite site) {
  indexErrorClass = error_class;
  indexErrorSite = site;
}

IndexBufferPool* IndexPool() { return Lib().pool.get(); }

int InitIndexLibrary(std::int16_t count, std::int16_t size) {
  Begin(kOpInit);
  auto& lib = Lib();
  if (lib.pool) {
    SetIndexError(kIdxAlreadyInitialised, kSiteInitAndBuffers);
    return -1;
  }
  // A count of 0 gives 5 buffers, while 2 is raised to 4. A size below 26, such as 0, becomes 512.
  // The pool takes size first and count second, the reverse of this function's parameters.
  int n = count == 0 ? 5 : std::max<int>(count, kMinBuffers);
  int s = size < kControlBlockSize ? kDefaultBlockSize : size;
  lib.pool = IndexBufferPool::CreateBufferPool(s, n);
  if (!lib.pool) {
    SetIndexError(kIdxNoMemory, kSiteInitAndBuffers);
    return -1;
  }
  lib.buffer_count = n;
  lib.buffer_size = s;
  return 1;
}

int ExitIndexLibrary() {
  Begin(kOpExit);
  auto& lib = Lib();
  if (!lib.pool) {
    SetIndexError(kIdxNotInitialised, kSiteExitUninitialised);
    return -1;
  }
  // The first failure is kept aside because each CloseIndex starts by clearing the error globals.
  IndexErrorClass first_class = kIdxOk;
  IndexErrorSite first_site = kSiteNone;
  while (!lib.handles.empty()) {
    IndexHandle* h = lib.handles.back().get();
    if (CloseIndex(h) != 1) {
      if (first_class == kIdxOk) {
        first_class = static_cast<IndexErrorClass>(indexErrorClass);
        first_site = static_cast<IndexErrorSite>(indexErrorSite);
      }
      // Released all the same; its file goes with its last handle.
      IndexFile* file = h->file;
      DropHandle(h);
      if (--file->open_count <= 0) {
        lib.pool->ClosePoolFile(file->pool_file);
        DropFile(file);
      }
    }
  }
  // The closes above left their own operation code here.
  indexOperation = kOpExit;
  const int freed = lib.pool->FreeBufferPool();
  lib.pool.reset();
  lib.buffer_size = lib.buffer_count = 0;
  if (freed != 1 && first_class == kIdxOk) {
    // This class is shared with a second init; the site kSitePoolRelease tells the two apart.
    first_class = kIdxAlreadyInitialised;
    first_site = kSitePoolRelease;
  }
  SetIndexError(first_class, first_site);
  return first_class == kIdxOk ? 1 : -1;
}

IndexHandle* CreateIndex(std::string_view dos_name, KeyCompareFn compare,
                         std::int16_t block_size) {
  Begin(kOpCreate);
  auto& lib = Lib();
  // Zero gives 512 and 20 is raised to 37. The result must fit a pool buffer, as blocks are held
  // whole.
  int bs = block_size == 0 ? kDefaultBlockSize : std::max<int>(block_size, kMinBlockSize);
  if (bs > lib.buffer_size) {
    SetIndexError(kIdxBlockTooLarge, kSiteCreateSetup);
    return nullptr;
  }
  if (!lib.pool) {
    SetIndexError(kIdxNotInitialised, kSiteCreate);
    return nullptr;
  }
  // Truncating a file that handles still read would pull it from under them.
  if (FindFile(dos_name)) {
    SetIndexError(kIdxCreateFailed, kSiteCreate);
    return nullptr;
  }
  {
    // The pool learns the block size from the first two bytes, so they are written before
    // OpenPoolFile. The inner scope ends this File before the pool opens the same name.
    dosfs::File f = dosfs::File::Open(dos_name, dosfs::kReadWrite | dosfs::kCreate | dosfs::kTruncate,
                                      0666);
    if (!f.IsOpen()) {
      SetIndexError(kIdxCreateFailed, kSiteCreate);
      return nullptr;
    }
    std::uint8_t head[2];
    bytes::PutU16(head, static_cast<std::uint16_t>(bs));
    if (!f.Write(head, 2)) {
      SetIndexError(kIdxWriteFailed, kSiteCreate);
      return nullptr;
    }
  }
  auto file = std::make_unique<IndexFile>();
  file->name = std::string(dos_name);
  file->writable = true;
  file->pool_file = lib.pool->OpenPoolFile(dos_name, true);
  if (!file->pool_file) {
    SetIndexError(kIdxOpenFailed, kSiteOpen);
    return nullptr;
  }
  file->control = ControlBlock{};
  file->control.block_size = static_cast<std::uint16_t>(bs);
  if (!WriteControlBlock(file.get())) {
    lib.pool->ClosePoolFile(file->pool_file);
    return nullptr;
  }
  lib.files.push_back(std::move(file));
  return NewHandle(lib.files.back().get(), compare, false);
}

IndexHandle* OpenIndex(std::string_view dos_name, KeyCompareFn compare) {
  return Open(dos_name, compare, false);
}

IndexHandle* OpenIndexReadOnly(std::string_view dos_name, KeyCompareFn compare) {
  return Open(dos_name, compare, true);
}

int FlushIndex(IndexHandle* handle) {
  Begin(kOpFlush);
  if (!CheckHandle(handle)) return -1;
  return Flush(handle);
}

int CloseIndex(IndexHandle* handle) {
  Begin(kOpClose);
  if (!CheckHandle(handle)) return -1;
  // A failed flush leaves the handle open with its changes still in memory, so the caller can try
  // again.
  if (Flush(handle) != 1) return -1;
  // Taken before DropHandle, which frees the handle. The file record outlives it while other
  // handles are counted.
  IndexFile* file = handle->file;
  DropHandle(handle);
  if (--file->open_count > 0) return 1;
  const int closed = IndexPool()->ClosePoolFile(file->pool_file);
  DropFile(file);
  if (closed != 1) {
    SetIndexError(kIdxCloseFailed, kSiteClosePoolFile);
    return -1;
  }
  return 1;
}

namespace {

// The checks shared by insert and delete; false when the call must fail.
bool CheckWrite(IndexHandle* handle, int key_length) {
  if (!CheckHandle(handle)) return false;
  if (handle->read_only || !handle->file->writable) {
    SetIndexError(kIdxWriteFailed, kSiteHandleCheck);
    return false;
  }
  if (key_length < 0 || key_length > Lib().buffer_size - 28) return false;
  // The limit of the file itself: with 256-byte blocks in a 512-byte pool, a key of 228 bytes
  // passes and one of 229 is refused.
  if (key_length > MaxKeyLength(handle->file->control.block_size)) {
    SetIndexError(kIdxWriteFailed, kSiteInsertIntoBlock);
    return false;
  }
  return true;
}

const std::uint8_t* KeyBytes(const void* key) {
  // Gives a null key a real address to point at. There is only one byte behind it, so a null key
  // belongs with a length of 0.
  static const std::uint8_t kNoKey = 0;
  return key ? static_cast<const std::uint8_t*>(key) : &kNoKey;
}

}  // namespace

int InsertIndexKey(IndexHandle* handle, const void* key, std::int16_t key_length,
                   std::int32_t value, std::int16_t allow_duplicates) {
  indexOperation = kOpInsert;
  if (!CheckWrite(handle, key_length)) return -1;
  Tree tree(handle);
  return tree.Insert({KeyBytes(key), key_length, value}, allow_duplicates != 0);
}

int DeleteIndexKey(IndexHandle* handle, const void* key, std::int16_t key_length,
                   std::int32_t value) {
  indexOperation = kOpDelete;
  // Delete and find take a negative length as an empty key, whereas insert leaves it to
  // CheckWrite, which refuses it.
  if (key_length < 0) key_length = 0;
  if (!CheckWrite(handle, key_length)) return -1;
  if (handle->file->control.root == 0) {
    SetIndexError(kIdxDeleteFromEmpty, kSiteDeleteFromEmpty);
    return -1;
  }
  Tree tree(handle);
  return tree.Delete({KeyBytes(key), key_length, value});
}

int FindIndexKey(IndexHandle* handle, const void* key, std::int16_t key_length,
                 std::int32_t* value) {
  indexOperation = kOpFind;
  if (!CheckHandle(handle)) return -1;
  if (key_length < 0) key_length = 0;
  Tree tree(handle);
  return tree.Find({KeyBytes(key), key_length, 0}, value);
}

std::int16_t GetIndexBufferCount() {
  indexOperation = kOpBufferCount;
  return static_cast<std::int16_t>(Lib().buffer_count);
}

std::int16_t GetIndexBufferSize() {
  indexOperation = kOpBufferSize;
  return static_cast<std::int16_t>(Lib().buffer_size);
}

IndexIoCounts GetIndexIoCounts() {
  // Leaves the operation and error globals alone, so it can be called between an operation and the
  // reading of its error. The counts start again from zero with each new pool.
  const IndexBufferPool* pool = IndexPool();
  if (!pool) return {};
  return {pool->io_counts().block_reads, pool->io_counts().block_writes};
}

std::int16_t AddIndexBuffers(std::int16_t n) {
  Begin(kOpAddBuffers);
  auto& lib = Lib();
  if (!lib.pool) {
    SetIndexError(kIdxNotInitialised, kSiteInitAndBuffers);
    return 0;
  }
  const int added = n > 0 ? lib.pool->AddPoolBuffers(n) : 0;
  // Adding fewer than asked is reported as an error, yet the buffers that were added stay and are
  // counted.
  if (added < n) SetIndexError(kIdxNoMemory, kSiteInitAndBuffers);
  lib.buffer_count += added;
  return static_cast<std::int16_t>(added);
}

std::int16_t RemoveIndexBuffers(std::int16_t n) {
  Begin(kOpRemoveBuffers);
  auto& lib = Lib();
  if (!lib.pool) {
    SetIndexError(kIdxNotInitialised, kSiteInitAndBuffers);
    return 0;
  }
  // With 6 buffers and n = 5 only 2 may go. The pool may remove fewer still, since pinned buffers
  // stay, so the count drops by what was really removed.
  const int wanted = std::min<int>(n, lib.buffer_count - kMinBuffers);
  const int removed = wanted > 0 ? lib.pool->RemovePoolBuffers(wanted) : 0;
  lib.buffer_count -= removed;
  return static_cast<std::int16_t>(removed);
}

}  // namespace indexlib
