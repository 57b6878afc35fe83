// The B+tree operations on one open index file: descent, find, insert and
// delete. Every block is checked as it is pinned and every descent is
// bounded by the tree's levels, so a damaged file ends an operation with -1
// and an error class, never with a loop or a read outside a block.
#pragma once

#include <cstdint>
#include <vector>

#include "indexlib/block_edit.h"
#include "indexlib/buffer_pool.h"
#include "indexlib/index_format.h"
#include "indexlib/index_state.h"

namespace indexlib {

// A search triple: key, then value.
struct Probe {
  const std::uint8_t* key;
  std::int16_t length;
  std::int32_t value;
};

// Result of searching one block: code 0 = the entry at index equals the
// probe, -1 = it is the first greater entry, 1 = every entry is less (index
// = count).
struct BlockHit {
  int code;
  int index;
};
BlockHit SearchBlock(const BlockView& b, const Probe& p, KeyCompareFn compare);

// A copy of one entry that outlives its block's pin.
struct SavedEntry {
  std::vector<std::uint8_t> key;
  std::int32_t value = 0;
  std::int32_t child = 0;
  void From(const BlockView& b, int i) {
    key.assign(b.Key(i), b.Key(i) + b.KeyLength(i));
    value = b.Value(i);
    child = b.IsLeaf() ? 0 : b.Child(i);
  }
  EntryRef Ref(std::int32_t with_child) const {
    return {key.data(), static_cast<std::int16_t>(key.size()), value, with_child};
  }
};

// A pinned block, released clean when it goes unless released otherwise.
class Pinned {
 public:
  Pinned() = default;
  Pinned(IndexBufferPool* pool, IndexBuffer* buffer, int block_size)
      : pool_(pool), buffer_(buffer), view_(buffer->data.data(), block_size) {}
  ~Pinned() { Release(); }
  Pinned(Pinned&& o) noexcept { *this = std::move(o); }
  Pinned& operator=(Pinned&& o) noexcept {
    Release();
    pool_ = o.pool_;
    buffer_ = o.buffer_;
    view_ = o.view_;
    o.buffer_ = nullptr;
    return *this;
  }
  Pinned(const Pinned&) = delete;
  Pinned& operator=(const Pinned&) = delete;

  BlockView& view() { return view_; }
  IndexBuffer* buffer() { return buffer_; }
  BlockView* operator->() { return &view_; }
  // Releases the block as changed (written back later); false on failure.
  bool ReleaseDirty();
  // Releases the block as changed and done with: its buffer is the next
  // one to be reused.
  bool ReleaseDone();
  void Release();

 private:
  IndexBufferPool* pool_ = nullptr;
  IndexBuffer* buffer_ = nullptr;
  BlockView view_{nullptr, 0};
};

class Tree {
 public:
  Tree(IndexHandle* handle);

  // FindIndexKey's work: 2, 3, -3 or -1.
  int Find(const Probe& p, std::int32_t* value);
  // 1 or -1; the argument checks are done.
  int Insert(const Probe& p, bool allow_duplicates);
  int Delete(const Probe& p);

 private:
  // Blocks from the root down to the level reached, by height (0 = leaf),
  // with each block's index in its parent (-1: its first child).
  struct Path {
    std::int32_t block[kMaxLevels];
    int index[kMaxLevels];
    // Taken from the remembered right edge: the indexes are unknown, and
    // each parent is checked to hold its child last before it is used.
    bool along_right_edge = false;
  };
  // Whether the leaf's neighbours may hold the probe's key: false when a
  // separator on the way down bounds the leaf by a different key.
  struct KeyBounds {
    bool prev_may_equal = true;
    bool next_may_equal = true;
  };

  int root_height() const { return file_->control.levels - 1; }
  bool ValidLink(std::int32_t block) const {
    return block > 0 && block <= file_->control.highest;
  }
  // Pins any block in the file (a new or free one) without checking it.
  bool PinRaw(std::int32_t block, Pinned& out, IndexErrorSite site, int level = 0);
  // Pins a tree block that must be a leaf exactly when `height` is 0.
  bool Pin(std::int32_t block, int height, Pinned& out, IndexErrorSite site);
  // Descends from the root to `height` along the probe; false on failure.
  bool Descend(const Probe& p, int height, Path& path, IndexErrorSite site, KeyBounds* bounds = nullptr);
  // The first entry not below the probe: sets the handle's position and
  // gives the entry's value and whether its key equals the probe's. 1,
  // -3 past the last entry, -1 on failure.
  int PositionAt(const Probe& p, std::int32_t* value, bool* equal);

  // Insert steps.
  // Appends above the last entry when the last leaf is in the pool: in the
  // leaf while it has room, else in a new last leaf along the remembered
  // right edge. 1 done, 0 when the insert must take the general way, -1
  // failure.
  int AppendToLastLeaf(const Probe& p);
  // Remembers the path when it ends in the last leaf.
  void NoteRightEdge(const Path& path);
  // Inserts `e` into the level at `height` below the root, found afresh.
  int InsertAt(int height, const EntryRef& e);
  // Inserts `e` into the block at `height` of a path already descended.
  int InsertIntoLevel(const Path& path, int height, const EntryRef& e);
  // Copies the block's entries with `e` at `index` into `run`.
  bool GatherWithEntry(std::int32_t block, int height, int index, const EntryRef& e,
                       EntryRun& run, std::int32_t* next);
  // Shifts return 0 when they cannot make room, 1 done, -1 failure.
  int ShiftRight(const Path& path, int height, int index, const EntryRef& e);
  int ShiftLeft(const Path& path, int height, int index, const EntryRef& e);
  int Split(const Path& path, int height, int index, const EntryRef& e);
  // A full block at the right edge of its level taking an entry past its
  // last: the entry starts a new block and the full one stays as it is.
  int AppendAtRightEdge(const Path& path, int height, const EntryRef& e, Pinned& b);
  // Inserts the separator of a new block into the level above.
  int InsertSeparator(const Path& path, int height, bool grew_root, const EntryRef& sep);
  // Whether a leaf's sibling has room for the first entry that a shift
  // would move into it.
  bool SiblingTakes(std::int32_t block, std::int32_t sibling, int index, const EntryRef& e,
                    bool to_right, int& takes);
  // Writes a run cut at k into two neighbouring blocks (see EvenCut).
  bool WriteCut(const EntryRun& run, int k, std::int32_t left, std::int32_t right, int height,
                IndexErrorSite site);
  int ReplaceSeparator(const Path& path, int height, int entry, const EntryRef& sep);
  int GrowRoot();
  std::int32_t AllocateIndexBlock();

  // Delete steps.
  int RemoveChild(const Path& path, int height);
  int MergeSiblings(const Path& path, int height);
  bool TryMerge(std::int32_t left, std::int32_t right, const EntryRef& sep, int height,
                bool& merged);
  // The size of the block that merging Y into X would give.
  int MergedSize(const BlockView& x, const BlockView& y, const EntryRef& sep, bool leaf) const;
  int ShrinkRoot();
  bool FreeIndexBlock(std::int32_t block, int height);

  IndexHandle* handle_;
  IndexFile* file_;
  IndexBufferPool* pool_;
  KeyCompareFn compare_;
  int block_size_;
};

}  // namespace indexlib
