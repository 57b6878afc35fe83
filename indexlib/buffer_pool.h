// The buffer pool under every index file: equal buffers reused in
// least-recently-used order, the upper levels of the tree kept longest (all
// but the buffers the operation at hand works in). The tree code pins a
// block, reads or changes it, and releases it clean, dirty (written later)
// or written at once; a block that an operation is done with can be
// released to go first.
// Buffers belong to the open file, never to an OS handle number, so a
// closed file's blocks can never be taken for another file's.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs/dos_fs.h"

namespace indexlib {

// Status of the last pool operation (the values below); for diagnosis only.
extern int indexPoolStatus;

enum PoolStatus : int {
  kPoolOk = 0,
  kPoolUnknown = 1,
  kPoolNoMemory = 2,
  kPoolNoBuffer = 3,
  kPoolIoFailed = 4,
  kPoolPinnedAtClose = 6,
  kPoolBadBlockSize = 7,
  kPoolUnknownFile = 8,
};

class IndexBufferPool;

// Blocks moved between the pool and the files since the pool was made.
struct PoolIoCounts {
  std::int64_t block_reads = 0;
  std::int64_t block_writes = 0;
};

// One open index file as the pool sees it.
class PoolFile {
 public:
  std::int16_t block_size() const { return block_size_; }
  bool writable() const { return writable_; }

 private:
  friend class IndexBufferPool;
  dosfs::File file_;
  std::int16_t block_size_ = 0;
  bool writable_ = false;
  std::uint64_t id_ = 0;
};

struct IndexBuffer {
  IndexBuffer* older = nullptr;  // towards the least recently used end
  IndexBuffer* newer = nullptr;
  // The same order among the buffers of one class: empty, or holding a
  // block of one tree level.
  IndexBuffer* class_older = nullptr;
  IndexBuffer* class_newer = nullptr;
  std::int64_t used_at = 0;  // when last used, to compare across classes
  int pins = 0;
  PoolFile* file = nullptr;  // null: holds nothing
  std::int32_t block = -1;
  bool dirty = false;
  // Set by the tree code once it has checked the block's entries; cleared
  // whenever the buffer takes in bytes from the file or is zeroed.
  bool checked = false;
  // Height in the tree of the block held (0: leaf or not a tree block).
  // Higher blocks are on every descent, so they are given up last.
  int level = 0;
  bool unwritable = false;  // its write failed while a buffer was sought
  std::vector<std::uint8_t> data;  // buffer-size bytes
};

// The buffers by file and block: open addressing in one array, as every
// pin looks a block up and every read replaces one.
class BufferTable {
 public:
  // Room for `buffers` entries; the entries held are kept.
  void Reserve(int buffers);
  IndexBuffer* Find(std::uint64_t key) const;
  void Put(std::uint64_t key, IndexBuffer* b);
  // Removes the key when it maps to `b`.
  void Erase(std::uint64_t key, const IndexBuffer* b);
  void Clear();

 private:
  struct Slot {
    std::uint64_t key = 0;
    IndexBuffer* buffer = nullptr;  // null: empty
  };
  std::size_t Home(std::uint64_t key) const {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & mask_;
  }
  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
};

class IndexBufferPool {
 public:
  // A pool of `count` buffers of `size` bytes; null when they cannot all be
  // allocated (status 2).
  static std::unique_ptr<IndexBufferPool> CreateBufferPool(int size, int count);
  ~IndexBufferPool();
  IndexBufferPool(const IndexBufferPool&) = delete;
  IndexBufferPool& operator=(const IndexBufferPool&) = delete;

  // Writes every dirty buffer back and closes the files still open: 1, or -1
  // when a write failed (status 4). The pool is empty afterwards.
  int FreeBufferPool();
  // Adds up to n buffers; returns how many were added.
  int AddPoolBuffers(int n);
  // Removes up to n unpinned buffers (written back first when dirty);
  // returns how many were removed.
  int RemovePoolBuffers(int n);
  int buffer_count() const { return static_cast<int>(buffers_.size()); }
  // How many buffers the operation at hand works in below the kept top
  // levels: the top levels may fill every other buffer.
  static constexpr int kFindWorkingBuffers = 1;  // one block at a time
  static constexpr int kEditWorkingBuffers = 3;  // a block, its neighbour and their parent
  void SetWorkingBuffers(int n) { working_buffers_ = n; }
  int buffer_size() const { return size_; }
  const PoolIoCounts& io_counts() const { return io_; }

  // Opens an existing index file, shared with other processes, and reads its
  // block size from the first two bytes; block 0 comes in with them and is
  // kept when a buffer is free. Null with status 4 when it cannot be opened
  // or read or its block size is below the smallest block, status 7 when
  // the block size is above the buffer size.
  PoolFile* OpenPoolFile(std::string_view dos_name, bool writable);
  // Writes the file's dirty buffers back and drops its buffers, then closes
  // it: 1; -1 when a write failed (status 4) or a buffer was still pinned
  // (status 6; the pinned buffer no longer belongs to any file).
  int ClosePoolFile(PoolFile* file);

  // The block in a pinned buffer; null when no buffer is free (status 3),
  // the read fails (status 4) or the file is unknown (status 8). `level` is
  // the block's height in the tree: when a buffer must be given up, the
  // least recently used one of the lowest level goes first.
  IndexBuffer* PinBlock(PoolFile* file, std::int32_t block, int level = 0);
  // Whether a block of the file is in a buffer (pinning it reads nothing).
  bool Holds(const PoolFile* file, std::int32_t block) const { return FindPoolBuffer(file, block) != nullptr; }
  // A pinned, zeroed buffer for a block that is not read; not dirty.
  IndexBuffer* NewZeroedBlock(PoolFile* file, std::int32_t block);
  // Unpins after a change: marked dirty, or with write_now written at once
  // (-1 and status 4 when that write fails).
  int ReleaseBlock(IndexBuffer* buffer, bool write_now);
  // Unpins after a change that ends the block's part in the work at hand:
  // marked dirty and placed where the next buffer is taken from.
  int ReleaseBlockForReuse(IndexBuffer* buffer);
  // Unpins after a read; the dirty mark stays as it was.
  int ReleaseBlockClean(IndexBuffer* buffer);
  // Writes every dirty buffer of the file, least recently used first: 1, or
  // -1 when a write failed (status 4; the others are written all the same).
  int WriteBackFile(PoolFile* file);

 private:
  IndexBufferPool() = default;
  bool KnownFile(const PoolFile* file) const;
  // Resets the status; false (status 8) for a file the pool does not know.
  bool BeginFileOperation(const PoolFile* file);
  // Makes an emptied buffer hold a block of a file, clean.
  void Hold(IndexBuffer* b, PoolFile* file, std::int32_t block);
  static std::uint64_t Slot(const PoolFile* file, std::int32_t block);
  IndexBuffer* FindPoolBuffer(const PoolFile* file, std::int32_t block) const;
  IndexBuffer* TakeFreeBuffer();
  void TouchBuffer(IndexBuffer* b);
  // Sets the tree level of a buffer's block, keeping the counts per level.
  void SetLevel(IndexBuffer* b, int level);
  void Unlink(IndexBuffer* b);
  void PushOldest(IndexBuffer* b);
  // The class lists: 0 for empty buffers, level + 1 for a block's level.
  static int ClassOf(const IndexBuffer* b) { return b->file ? b->level + 1 : 0; }
  void ClassUnlink(IndexBuffer* b);
  void ClassPush(IndexBuffer* b, bool newest);
  // The least recently used buffer of a class that may be reused.
  IndexBuffer* OldestReusable(int cls) const;
  void Forget(IndexBuffer* b);
  bool TransferIndexBlock(PoolFile* f, std::int32_t block, std::uint8_t* data, bool write);
  bool WriteIndexBlock(IndexBuffer* b);
  bool ReadIndexBlock(PoolFile* file, std::int32_t block, std::uint8_t* out);

  int size_ = 0;
  static constexpr int kPoolLevels = 64;
  // From this many buffers on, every level above the leaves is kept.
  static constexpr int kLargePool = 16;
  int top_level_ = 0;  // the highest level pinned so far
  int working_buffers_ = kEditWorkingBuffers;
  int held_at_level_[kPoolLevels] = {};  // buffers holding a block of each level
  IndexBuffer* class_oldest_[kPoolLevels + 1] = {};
  IndexBuffer* class_newest_[kPoolLevels + 1] = {};
  std::int64_t clock_ = 0;   // counts uses up
  std::int64_t before_ = 0;  // counts down for buffers placed before every other
  std::uint64_t next_file_id_ = 1;
  std::vector<std::unique_ptr<IndexBuffer>> buffers_;
  std::vector<std::unique_ptr<PoolFile>> files_;
  IndexBuffer* oldest_ = nullptr;
  IndexBuffer* newest_ = nullptr;
  BufferTable by_block_;
  PoolIoCounts io_;
};

}  // namespace indexlib
