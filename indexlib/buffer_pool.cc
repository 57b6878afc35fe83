/*
 * Keeps index file blocks in a fixed set of buffers and writes changed ones back. PinBlock looks a
 * block up in a hash table by file and number; on a miss, TakeFreeBuffer empties a buffer, the
 * block is read and Hold enters it. A pinned buffer cannot be taken until released, and releasing
 * marks it changed, writes it or leaves it as it was. Each buffer is in two linked lists, one over
 * the whole pool and one for its class: class 0 for buffers without a file, level + 1 for the
 * others. Changes of file or level must keep lists, table and level counts in step.
 */
#include "indexlib/buffer_pool.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "indexlib/index_format.h"
#include "platform/bytes/byte_field.h"

namespace indexlib {

int indexPoolStatus = kPoolOk;

// Sizes the table to a power of two above twice the number of buffers, so that probes can wrap
// with a mask and find an empty slot to stop at. Example: 7 buffers need 15 slots and get 16, 8
// buffers need 17 and get 32. The table is not made smaller.
void BufferTable::Reserve(int buffers) {
  std::size_t size = 16;
  while (size < static_cast<std::size_t>(buffers) * 2 + 1) size *= 2;
  if (size <= slots_.size()) return;
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(size, Slot{});
  // The mask must match the new size before the old entries are put in again, since their places
  // depend on it.
  mask_ = size - 1;
  for (const Slot& s : old)
    if (s.buffer) Put(s.key, s.buffer);
}

IndexBuffer* BufferTable::Find(std::uint64_t key) const {
  if (slots_.empty()) return nullptr;
  for (std::size_t i = Home(key);; i = (i + 1) & mask_) {
    const Slot& s = slots_[i];
    // A null buffer marks an empty slot, and it ends the search: entries of one probe run have no
    // gap between them, which Erase takes care to keep so.
    if (!s.buffer) return nullptr;
    if (s.key == key) return s.buffer;
  }
}

// Replaces the buffer if the key is there already. The loop has no other end than a match or an
// empty slot, so Reserve must have made room first.
void BufferTable::Put(std::uint64_t key, IndexBuffer* b) {
  for (std::size_t i = Home(key);; i = (i + 1) & mask_) {
    Slot& s = slots_[i];
    if (!s.buffer || s.key == key) {
      s = {key, b};
      return;
    }
  }
}

void BufferTable::Erase(std::uint64_t key, const IndexBuffer* b) {
  if (slots_.empty()) return;
  std::size_t i = Home(key);
  for (;; i = (i + 1) & mask_) {
    if (!slots_[i].buffer) return;
    if (slots_[i].key == key) break;
  }
  // Only the buffer that is entered under the key may remove it; an entry that now names another
  // buffer stays.
  if (slots_[i].buffer != b) return;
  // Moves later entries of the same probe run back into the gap, so that
  // no lookup stops early at it.
  for (std::size_t j = (i + 1) & mask_; slots_[j].buffer; j = (j + 1) & mask_) {
    const std::size_t home = Home(slots_[j].key);
    // An entry stays if its home lies after the gap and up to its own slot, counted around the end
    // of the table. Example: with the gap at 4, an entry in slot 6 with home 5 stays, one with
    // home 4 moves. With the gap at 14 of 16 and an entry in slot 1, homes 15, 0 and 1 stay.
    const bool stays = i <= j ? (home > i && home <= j) : (home > i || home <= j);
    if (stays) continue;
    slots_[i] = slots_[j];
    i = j;
  }
  slots_[i] = Slot{};
}

void BufferTable::Clear() { std::fill(slots_.begin(), slots_.end(), Slot{}); }

std::unique_ptr<IndexBufferPool> IndexBufferPool::CreateBufferPool(int size, int count) {
  indexPoolStatus = kPoolOk;
  std::unique_ptr<IndexBufferPool> pool(new (std::nothrow) IndexBufferPool());
  if (!pool) {
    indexPoolStatus = kPoolNoMemory;
    return nullptr;
  }
  // Must be set before buffers are added, as it is the number of bytes each one gets.
  pool->size_ = size;
  if (pool->AddPoolBuffers(count) != count) {
    indexPoolStatus = kPoolNoMemory;
    return nullptr;
  }
  return pool;
}

IndexBufferPool::~IndexBufferPool() { FreeBufferPool(); }

// Goes on after a failed write, so one bad block does not keep the others from being written; the
// bytes of the failed ones are given up with their buffers. Writing comes first because it needs
// the files still open. Pointers to buffers and files handed out earlier are invalid afterwards.
int IndexBufferPool::FreeBufferPool() {
  indexPoolStatus = kPoolOk;
  bool ok = true;
  for (auto& b : buffers_) {
    if (b->dirty && b->file && !WriteIndexBlock(b.get())) ok = false;
  }
  buffers_.clear();
  by_block_.Clear();
  files_.clear();
  std::fill(std::begin(held_at_level_), std::end(held_at_level_), 0);
  std::fill(std::begin(class_oldest_), std::end(class_oldest_), nullptr);
  std::fill(std::begin(class_newest_), std::end(class_newest_), nullptr);
  oldest_ = newest_ = nullptr;
  if (!ok) indexPoolStatus = kPoolIoFailed;
  return ok ? 1 : -1;
}

// Returns how many buffers were added; those made before memory ran out stay in the pool. The
// table grows first, since it must have room for each buffer that may later hold a block.
int IndexBufferPool::AddPoolBuffers(int n) {
  indexPoolStatus = kPoolOk;
  int added = 0;
  try {
    by_block_.Reserve(buffer_count() + std::max(n, 0));
  } catch (const std::bad_alloc&) {
    indexPoolStatus = kPoolNoMemory;
    return 0;
  }
  for (; added < n; ++added) {
    std::unique_ptr<IndexBuffer> b(new (std::nothrow) IndexBuffer());
    if (!b) break;
    try {
      b->data.assign(static_cast<std::size_t>(size_), 0);
    } catch (const std::bad_alloc&) {
      break;
    }
    PushOldest(b.get());
    buffers_.push_back(std::move(b));
  }
  if (added < n) indexPoolStatus = kPoolNoMemory;
  return added;
}

// Stops early when the remaining buffers are pinned or cannot be written, and returns the number
// removed. Changed blocks are written before their buffer goes.
int IndexBufferPool::RemovePoolBuffers(int n) {
  indexPoolStatus = kPoolOk;
  int removed = 0;
  for (; removed < n; ++removed) {
    IndexBuffer* b = TakeFreeBuffer();
    if (!b) break;
    // The buffer must leave both lists before it is freed, as they link buffers by plain pointers.
    Unlink(b);
    auto it = std::find_if(buffers_.begin(), buffers_.end(),
                           [b](const auto& p) { return p.get() == b; });
    buffers_.erase(it);
  }
  indexPoolStatus = kPoolOk;
  return removed;
}

PoolFile* IndexBufferPool::OpenPoolFile(std::string_view dos_name, bool writable) {
  indexPoolStatus = kPoolOk;
  auto pf = std::make_unique<PoolFile>();
  // Every find reads several blocks; their access times tell nobody anything.
  pf->file_ = dosfs::File::Open(dos_name, (writable ? dosfs::kReadWrite : dosfs::kRead) | dosfs::kNoAccessTime);
  if (!pf->file_.IsOpen()) {
    indexPoolStatus = kPoolIoFailed;
    return nullptr;
  }
  // The control block is read right after the open: read it with the block
  // size in one go when a buffer is free, and keep it as block 0.
  std::uint8_t head[2];
  // Taking a buffer may push out a block of another file. If the open fails later, the buffer
  // simply stays empty and is among the first to be reused.
  IndexBuffer* first = TakeFreeBuffer();
  const std::int64_t got = first ? pf->file_.ReadAt(first->data.data(), static_cast<std::size_t>(size_), 0)
                                 : pf->file_.Read(head, 2);
  // A failed write of some other file's block while looking for a buffer is no failure of this
  // open, so the status is reset.
  indexPoolStatus = kPoolOk;
  if (got < 2) {
    indexPoolStatus = kPoolIoFailed;
    return nullptr;
  }
  // The first two bytes of the file hold its block size. It must not exceed the size of the pool's
  // buffers, since each block has to fit in one.
  const int block_size = bytes::GetU16(first ? first->data.data() : head);
  if (block_size < kMinBlockSize) {
    indexPoolStatus = kPoolIoFailed;
    return nullptr;
  }
  if (block_size > size_) {
    indexPoolStatus = kPoolBadBlockSize;
    return nullptr;
  }
  pf->block_size_ = static_cast<std::int16_t>(block_size);
  pf->writable_ = writable;
  // Ids are handed out in rising order and are part of the table key, so blocks of a reopened file
  // are not mixed up with those of its earlier opening.
  pf->id_ = next_file_id_++;
  files_.push_back(std::move(pf));
  PoolFile* file = files_.back().get();
  // The read asks for a full buffer, which may be more than one block: with 4096-byte buffers and
  // 1024-byte blocks the first 1024 bytes are block 0. A file shorter than its block size is still
  // opened, but nothing is kept.
  if (first && got >= block_size) {
    ++io_.block_reads;
    Hold(first, file, 0);
  }
  return file;
}

// The file is closed and its buffers let go even if writing back fails; changes not written by
// then are lost, and the result is -1.
int IndexBufferPool::ClosePoolFile(PoolFile* file) {
  if (!KnownFile(file)) {
    indexPoolStatus = kPoolUnknownFile;
    return -1;
  }
  int result = WriteBackFile(file);
  if (result == 1) {
    for (auto& b : buffers_) {
      if (b->file != file) continue;
      // A pinned buffer keeps its bytes but belongs to no file any more: its
      // release must not write into whatever gets this file's place.
      if (b->pins > 0) {
        indexPoolStatus = kPoolPinnedAtClose;
        result = -1;
      }
      Forget(b.get());
    }
  } else {
    for (auto& b : buffers_) {
      if (b->file == file) Forget(b.get());
    }
  }
  // Comes last, because Forget still reads the file's id to find the table entries.
  auto it = std::find_if(files_.begin(), files_.end(),
                         [file](const auto& p) { return p.get() == file; });
  files_.erase(it);
  return result;
}

// Returns the block with one more pin, which the caller must give back through one of the release
// calls. The level steers which blocks are given up first, and a block already in the pool takes
// on the level named last.
IndexBuffer* IndexBufferPool::PinBlock(PoolFile* file, std::int32_t block, int level) {
  if (!BeginFileOperation(file)) return nullptr;
  level = std::clamp(level, 0, kPoolLevels - 1);
  IndexBuffer* b = FindPoolBuffer(file, block);
  if (b) {
    SetLevel(b, level);
  } else {
    b = TakeFreeBuffer();
    if (!b) {
      indexPoolStatus = kPoolNoBuffer;
      return nullptr;
    }
    // On a failed read the buffer has not been entered yet, so no lookup can find the partly
    // filled bytes.
    if (!ReadIndexBlock(file, block, b->data.data())) {
      indexPoolStatus = kPoolIoFailed;
      return nullptr;
    }
    // Setting the level directly works only because the buffer has no file: it is in class 0
    // whatever its level. For a held buffer SetLevel has to move it between classes.
    b->level = level;  // an empty buffer: counted by Hold
    Hold(b, file, block);
  }
  top_level_ = std::max(top_level_, level);
  ++b->pins;
  TouchBuffer(b);
  return b;
}

// For blocks whose old contents do not matter: nothing is read from the file. The zeros are not
// marked changed, so they reach the file only if the buffer is released with ReleaseBlock or
// ReleaseBlockForReuse.
IndexBuffer* IndexBufferPool::NewZeroedBlock(PoolFile* file, std::int32_t block) {
  if (!BeginFileOperation(file)) return nullptr;
  // A stale copy of the same block must not survive next to the new one.
  if (IndexBuffer* old = FindPoolBuffer(file, block)) {
    if (old->pins > 0) {
      indexPoolStatus = kPoolNoBuffer;
      return nullptr;
    }
    // Changes in the old copy are dropped unwritten. Its buffer is now at the front of class 0, so
    // the call below takes it and no other block has to go.
    Forget(old);
  }
  IndexBuffer* b = TakeFreeBuffer();
  if (!b) {
    indexPoolStatus = kPoolNoBuffer;
    return nullptr;
  }
  std::fill(b->data.begin(), b->data.end(), 0);
  Hold(b, file, block);
  b->pins = 1;
  TouchBuffer(b);
  return b;
}

// Without write_now the block is only marked, and gets written when its buffer is taken, at
// WriteBackFile or when the pool is freed. Returns -1 for a buffer whose file was closed while it
// was pinned.
int IndexBufferPool::ReleaseBlock(IndexBuffer* b, bool write_now) {
  indexPoolStatus = kPoolOk;
  if (b->pins > 0) --b->pins;
  TouchBuffer(b);
  if (!b->file) return -1;
  if (!write_now) {
    b->dirty = true;
    return 1;
  }
  if (!WriteIndexBlock(b)) {
    // The mark stays so that a later write can try again.
    b->dirty = true;
    indexPoolStatus = kPoolIoFailed;
    return -1;
  }
  b->dirty = false;
  return 1;
}

// Puts the buffer at the old end of both lists, so that within its level it is the first to be
// taken once no pin is left. Its contents still count as changed and are written before that.
int IndexBufferPool::ReleaseBlockForReuse(IndexBuffer* b) {
  indexPoolStatus = kPoolOk;
  if (b->pins > 0) --b->pins;
  if (!b->file) return -1;
  b->dirty = true;
  Unlink(b);
  PushOldest(b);
  return 1;
}

// Leaves the changed mark alone: a block marked by an earlier release is still written.
int IndexBufferPool::ReleaseBlockClean(IndexBuffer* b) {
  indexPoolStatus = kPoolOk;
  if (b->pins > 0) --b->pins;
  TouchBuffer(b);
  return 1;
}

// Goes on after a failure; blocks that could not be written stay marked, and the result is -1 if
// there was at least one.
int IndexBufferPool::WriteBackFile(PoolFile* file) {
  if (!BeginFileOperation(file)) return -1;
  int result = 1;
  for (IndexBuffer* b = oldest_; b; b = b->newer) {
    if (b->file != file || !b->dirty) continue;
    if (WriteIndexBlock(b)) {
      b->dirty = false;
    } else {
      indexPoolStatus = kPoolIoFailed;
      result = -1;
    }
  }
  return result;
}

bool IndexBufferPool::BeginFileOperation(const PoolFile* file) {
  indexPoolStatus = KnownFile(file) ? kPoolOk : kPoolUnknownFile;
  return indexPoolStatus == kPoolOk;
}

// The unlinking must come before the level changes, since the class to leave is worked out from
// the old level.
void IndexBufferPool::SetLevel(IndexBuffer* b, int level) {
  if (b->level == level) return;
  ClassUnlink(b);
  if (b->file) {
    --held_at_level_[b->level];
    ++held_at_level_[level];
  }
  b->level = level;
  ClassPush(b, true);
}

// Expects a buffer that Forget has emptied, or a fresh one; its level must be set already, as it
// decides the count and the class. The class is left before the file is set and entered after it.
void IndexBufferPool::Hold(IndexBuffer* b, PoolFile* file, std::int32_t block) {
  ClassUnlink(b);
  if (!b->file) ++held_at_level_[b->level];
  b->file = file;
  ClassPush(b, true);
  b->block = block;
  b->dirty = false;
  by_block_.Put(Slot(file, block), b);
}

// Only compares addresses and does not read through the pointer, so one to a closed file can be
// asked about.
bool IndexBufferPool::KnownFile(const PoolFile* file) const {
  return file && std::any_of(files_.begin(), files_.end(),
                             [file](const auto& p) { return p.get() == file; });
}

// The file id goes in the upper 32 bits, the block in the lower: id 3 and block 5 give
// 0x300000005. The unsigned cast keeps a negative number from spreading its sign over the id.
std::uint64_t IndexBufferPool::Slot(const PoolFile* file, std::int32_t block) {
  return (file->id_ << 32) | static_cast<std::uint32_t>(block);
}

IndexBuffer* IndexBufferPool::FindPoolBuffer(const PoolFile* file, std::int32_t block) const {
  return by_block_.Find(Slot(file, block));
}

// Walks from least to most recently used, passing over pinned buffers and those whose write failed
// during the current search.
IndexBuffer* IndexBufferPool::OldestReusable(int cls) const {
  for (IndexBuffer* b = class_oldest_[cls]; b; b = b->class_newer)
    if (b->pins == 0 && !b->unwritable) return b;
  return nullptr;
}

// The order is: an empty buffer, a kept level if those levels exceed their share, the least
// recently used block below them, and at last a kept level after all. The result has no file but
// is not pinned and still sits in class 0, so the caller must Hold it or the next call may return
// it again. Null means that the rest are pinned or could not be written.
IndexBuffer* IndexBufferPool::TakeFreeBuffer() {
  // Every descent passes the top levels of the tree. Plain least-recently-
  // used order would give them up whenever an operation touches one block
  // more than a path, and the next descents would read them again; so they
  // go only when nothing else can: in a small pool the top two levels, in
  // a large one every level above the leaves. Yet they never crowd out the
  // buffers the operation at hand works in (a find one block at a time, an
  // insert a block, its sibling or new neighbour, and their parent): past
  // that share, the least recently used block of their lowest level goes
  // first.
  const int kept_level = buffer_count() >= kLargePool ? 1 : std::max(1, top_level_ - 1);
  const int kept_share = std::max(1, buffer_count() - working_buffers_);
  int kept = 0;
  for (int level = kept_level; level <= top_level_; ++level) kept += held_at_level_[level];
  auto lowest_kept = [&]() -> IndexBuffer* {
    for (int level = kept_level; level <= top_level_; ++level)
      if (IndexBuffer* b = OldestReusable(level + 1)) return b;
    return nullptr;
  };
  bool failed = false;
  IndexBuffer* taken = nullptr;
  for (;;) {
    IndexBuffer* victim = OldestReusable(0);
    if (!victim && kept > kept_share) victim = lowest_kept();
    if (!victim) {
      // Each class is in order of use by itself, so comparing the oldest reusable buffer of each
      // level by used_at is enough; no full walk is needed.
      for (int level = 0; level < kept_level; ++level) {
        IndexBuffer* b = OldestReusable(level + 1);
        if (b && (!victim || b->used_at < victim->used_at)) victim = b;
      }
    }
    if (!victim) victim = lowest_kept();
    if (!victim) break;
    // A buffer that cannot be written keeps its block; try the next one.
    if (victim->file && victim->dirty && !WriteIndexBlock(victim)) {
      indexPoolStatus = kPoolIoFailed;
      // The mark makes the next round pass over this buffer, so the loop comes to an end even if
      // no write succeeds.
      victim->unwritable = failed = true;
      continue;
    }
    Forget(victim);
    taken = victim;
    break;
  }
  // The marks last for one search only; the next one tries those writes again.
  if (failed)
    for (IndexBuffer* b = oldest_; b; b = b->newer) b->unwritable = false;
  return taken;
}

// Makes the buffer the most recently used in its class and in the whole pool. The two lists are
// checked apart, since a buffer can be newest in its class without being newest overall.
void IndexBufferPool::TouchBuffer(IndexBuffer* b) {
  b->used_at = ++clock_;
  if (class_newest_[ClassOf(b)] != b) {
    ClassUnlink(b);
    ClassPush(b, true);
  }
  if (newest_ == b) return;
  if (b->older) b->older->newer = b->newer;
  if (b->newer) b->newer->older = b->older;
  if (oldest_ == b) oldest_ = b->newer;
  b->older = newest_;
  b->newer = nullptr;
  if (newest_) newest_->newer = b;
  newest_ = b;
  if (!oldest_) oldest_ = b;
}

// Takes the buffer out of both lists but leaves its file, block and table entry as they are.
void IndexBufferPool::Unlink(IndexBuffer* b) {
  ClassUnlink(b);
  if (b->older) b->older->newer = b->newer;
  if (b->newer) b->newer->older = b->older;
  if (oldest_ == b) oldest_ = b->newer;
  if (newest_ == b) newest_ = b->older;
  b->older = b->newer = nullptr;
}

// The buffer must be in neither list. before_ counts down while clock_ counts up, so the newest
// arrival here gets a lower stamp than those pushed before it.
void IndexBufferPool::PushOldest(IndexBuffer* b) {
  b->used_at = --before_;
  b->newer = oldest_;
  b->older = nullptr;
  if (oldest_) oldest_->older = b;
  oldest_ = b;
  if (!newest_) newest_ = b;
  ClassPush(b, false);
}

// Must run while file and level are still those the buffer was pushed with. Otherwise the ends of
// the wrong class are checked, and the right one may go on pointing at this buffer.
void IndexBufferPool::ClassUnlink(IndexBuffer* b) {
  const int c = ClassOf(b);
  if (b->class_older) b->class_older->class_newer = b->class_newer;
  if (b->class_newer) b->class_newer->class_older = b->class_older;
  if (class_oldest_[c] == b) class_oldest_[c] = b->class_newer;
  if (class_newest_[c] == b) class_newest_[c] = b->class_older;
  b->class_older = b->class_newer = nullptr;
}

// Puts an unlinked buffer at the newest or the oldest end of the class given by its present file
// and level. In an empty class it becomes both ends.
void IndexBufferPool::ClassPush(IndexBuffer* b, bool newest) {
  const int c = ClassOf(b);
  if (newest) {
    b->class_older = class_newest_[c];
    b->class_newer = nullptr;
    if (class_newest_[c]) class_newest_[c]->class_newer = b;
    class_newest_[c] = b;
    if (!class_oldest_[c]) class_oldest_[c] = b;
  } else {
    b->class_newer = class_oldest_[c];
    b->class_older = nullptr;
    if (class_oldest_[c]) class_oldest_[c]->class_older = b;
    class_oldest_[c] = b;
    if (!class_newest_[c]) class_newest_[c] = b;
  }
}

// Cuts the buffer's tie to its block without writing, so callers that need the changes must have
// written them. Pins and bytes stay, which lets a holder of a pinned buffer go on reading. Count
// and table entry are undone first, while level, file and block are still known.
void IndexBufferPool::Forget(IndexBuffer* b) {
  ClassUnlink(b);
  if (b->file) {
    --held_at_level_[b->level];
    by_block_.Erase(Slot(b->file, b->block), b);
  }
  b->file = nullptr;
  b->block = -1;
  b->dirty = false;
  b->checked = false;
  b->level = 0;
  ClassPush(b, false);
}

// Fails for a negative block number, for writing to a file opened for reading only, and for a read
// that ends short of a full block. The counters include transfers that fail in the file call.
bool IndexBufferPool::TransferIndexBlock(PoolFile* f, std::int32_t block, std::uint8_t* data,
                                         bool write) {
  if (block < 0 || (write && !f->writable_)) return false;
  // Widened before multiplying: block 3000000 of 1024 bytes starts at 3072000000, beyond a 32-bit
  // signed number.
  const std::int64_t at = static_cast<std::int64_t>(block) * f->block_size_;
  // Positioned transfers: a seek and a read would cost two system calls
  // per block, most of the price of a tree operation on a small pool.
  const auto size = static_cast<std::size_t>(f->block_size_);
  ++(write ? io_.block_writes : io_.block_reads);
  if (write) return f->file_.WriteAt(data, size, at);
  return f->file_.ReadAt(data, size, at) == static_cast<std::int64_t>(size);
}

// Leaves the changed mark to the caller, which clears it only on success. The buffer must have a
// file.
bool IndexBufferPool::WriteIndexBlock(IndexBuffer* b) {
  return TransferIndexBlock(b->file, b->block, b->data.data(), true);
}

bool IndexBufferPool::ReadIndexBlock(PoolFile* f, std::int32_t block, std::uint8_t* out) {
  return TransferIndexBlock(f, block, out, false);
}

}  // namespace indexlib
