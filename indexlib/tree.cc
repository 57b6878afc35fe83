// Descent, find, and the block allocation shared by insert and delete.
#include "indexlib/tree.h"

#include "indexlib/index_library.h"

namespace indexlib {
namespace {

// The default order taken inline: most indexes use it, and a search step
// through a call costs more than the compare itself.
struct DefaultOrder {
  int operator()(const std::uint8_t* a, std::int16_t la, const std::uint8_t* b, std::int16_t lb) const {
    return key_order::CompareDefault(a, la, b, lb);
  }
};

template <typename Compare>
BlockHit SearchWith(const BlockView& b, const Probe& p, Compare compare) {
  int low = 0;
  int high = b.Count();
  while (low < high) {
    const int middle = low + (high - low) / 2;
    int c = compare(p.key, p.length, b.Key(middle), static_cast<std::int16_t>(b.KeyLength(middle)));
    if (c == 0) {
      const std::int32_t v = b.Value(middle);
      if (p.value == v) return {0, middle};
      c = p.value < v ? -1 : 1;
    }
    if (c < 0)
      high = middle;
    else
      low = middle + 1;
  }
  return {low < b.Count() ? -1 : 1, low};
}

}  // namespace

BlockHit SearchBlock(const BlockView& b, const Probe& p, KeyCompareFn compare) {
  if (compare == CompareIndexKeys) return SearchWith(b, p, DefaultOrder{});
  return SearchWith(b, p, compare);
}

bool Pinned::ReleaseDirty() {
  if (!buffer_) return true;
  const int r = pool_->ReleaseBlock(buffer_, false);
  buffer_ = nullptr;
  return r == 1;
}

bool Pinned::ReleaseDone() {
  if (!buffer_) return true;
  const int r = pool_->ReleaseBlockForReuse(buffer_);
  buffer_ = nullptr;
  return r == 1;
}

void Pinned::Release() {
  if (!buffer_) return;
  pool_->ReleaseBlockClean(buffer_);
  buffer_ = nullptr;
}

Tree::Tree(IndexHandle* handle)
    : handle_(handle),
      file_(handle->file),
      pool_(IndexPool()),
      compare_(handle->compare),
      block_size_(handle->file->control.block_size) {}

bool Tree::PinRaw(std::int32_t block, Pinned& out, IndexErrorSite site, int level) {
  if (!ValidLink(block)) {
    SetIndexError(kIdxBrokenTree, site);
    return false;
  }
  IndexBuffer* b = pool_->PinBlock(file_->pool_file, block, level);
  if (!b) {
    SetIndexError(kIdxReadFailed, site);
    return false;
  }
  out = Pinned(pool_, b, block_size_);
  return true;
}

bool Tree::Pin(std::int32_t block, int height, Pinned& out, IndexErrorSite site) {
  if (!PinRaw(block, out, site, height)) return false;
  // The entries are checked when the block comes in from the file; after
  // that only this code changes them, and it keeps them inside the block.
  IndexBuffer* b = out.buffer();
  const bool ok = b->checked ? out->HeaderIsWellFormed() : out->IsWellFormed();
  if (!ok || out->IsLeaf() != (height == 0)) {
    out.Release();
    SetIndexError(kIdxBrokenTree, site);
    return false;
  }
  b->checked = true;
  return true;
}

bool Tree::Descend(const Probe& p, int height, Path& path, IndexErrorSite site, KeyBounds* bounds) {
  int h = root_height();
  std::int32_t block = file_->control.root;
  int index = -2;  // the root has no parent
  if (height > h || height < 0) {
    SetIndexError(kIdxBrokenTree, site);
    return false;
  }
  for (;;) {
    path.block[h] = block;
    path.index[h] = index;
    if (h == height) return true;
    Pinned b;
    if (!Pin(block, h, b, site)) return false;
    const BlockHit hit = SearchBlock(b.view(), p, compare_);
    index = hit.code == 0 ? hit.index : hit.index - 1;
    block = b->Child(index);
    if (bounds) {
      // Every entry below the child is at least its separator, and below
      // the next separator; outside the block the bounds from above hold.
      auto equal_key = [&](int i) {
        return compare_(p.key, p.length, b->Key(i), static_cast<std::int16_t>(b->KeyLength(i))) == 0;
      };
      if (index >= 0) bounds->prev_may_equal = equal_key(index);
      if (index + 1 < b->Count()) bounds->next_may_equal = equal_key(index + 1);
    }
    if (!ValidLink(block)) {
      SetIndexError(kIdxBrokenTree, site);
      return false;
    }
    --h;
  }
}

int Tree::PositionAt(const Probe& p, std::int32_t* value, bool* equal) {
  IndexPosition& pos = handle_->position;
  if (file_->control.root == 0) {
    pos = {kPositionPastEnd, -1, -1};
    return kFindPastEnd;
  }
  Path path;
  if (!Descend(p, 0, path, kSiteFindDescent)) return -1;
  Pinned leaf;
  if (!Pin(path.block[0], 0, leaf, kSiteFindDescent)) return -1;
  const BlockHit hit = SearchBlock(leaf.view(), p, compare_);
  if (hit.code == 1) {
    const std::int32_t next = leaf->Next();
    if (next == 0) {
      pos = {kPositionPastEnd, -1, -1};
      return kFindPastEnd;
    }
    pos = {kPositionOnEntry, next, 0};
    // The entry stands in the next leaf: read there.
    leaf.Release();
    if (!Pin(next, 0, leaf, kSiteValueAtPosition)) return -1;
  } else {
    pos = {kPositionOnEntry, path.block[0], hit.index};
  }
  const int i = pos.entry;
  if (i < 0 || i >= leaf->Count()) {
    SetIndexError(kIdxNoCurrentEntry, kSiteValueAtPosition);
    return -1;
  }
  if (value) *value = leaf->Value(i);
  *equal = compare_(p.key, p.length, leaf->Key(i), static_cast<std::int16_t>(leaf->KeyLength(i))) == 0;
  return 1;
}

int Tree::Find(const Probe& p, std::int32_t* value) {
  pool_->SetWorkingBuffers(IndexBufferPool::kFindWorkingBuffers);
  bool equal = false;
  const int r = PositionAt(p, value, &equal);
  if (r != 1) return r;
  return equal ? kFindExact : kFindGreater;
}

std::int32_t Tree::AllocateIndexBlock() {
  ControlBlock& cb = file_->control;
  if (cb.free_head != 0) {
    const std::int32_t block = cb.free_head;
    Pinned b;
    if (!PinRaw(block, b, kSiteAllocateBlock)) return 0;
    const std::int32_t next_free = b->Prev();
    // Only a block marked free may be reused; anything else means the free
    // list runs into the tree (a damaged or cyclic list).
    if (b->FirstChild() != kFreeMark || next_free < 0 || next_free > cb.highest ||
        next_free == block) {
      SetIndexError(kIdxBrokenTree, kSiteAllocateBlock);
      return 0;
    }
    cb.free_head = next_free;
    return block;
  }
  if (cb.highest >= 0x7FFFFFFE) {
    SetIndexError(kIdxAllocateFailed, kSiteAllocateBlock);
    return 0;
  }
  const std::int32_t block = cb.highest + 1;
  IndexBuffer* b = pool_->NewZeroedBlock(file_->pool_file, block);
  if (!b) {
    SetIndexError(kIdxAllocateFailed, kSiteAllocateBlock);
    return 0;
  }
  // Left dirty rather than written twice: a flush writes it before the
  // control block that counts it, and a later block written first leaves
  // zeros in its place.
  if (pool_->ReleaseBlock(b, false) != 1) {
    SetIndexError(kIdxWriteFailed, kSiteAllocateBlock);
    return 0;
  }
  cb.highest = block;
  return block;
}

bool Tree::FreeIndexBlock(std::int32_t block, int height) {
  ControlBlock& cb = file_->control;
  Pinned y;
  if (!Pin(block, height, y, kSiteSetNextLink)) return false;
  const std::int32_t prev = y->Prev();
  const std::int32_t next = y->Next();
  if ((prev != 0 && !ValidLink(prev)) || (next != 0 && !ValidLink(next))) {
    SetIndexError(kIdxBrokenTree, kSiteSetNextLink);
    return false;
  }
  if (height == 0) {
    if (prev == 0) cb.first_leaf = next;
    if (next == 0) cb.last_leaf = prev;
  }
  // A freed block may have been on the right edge.
  file_->right_edge_known = false;
  y->SetPrev(cb.free_head);
  y->SetFirstChild(kFreeMark);
  cb.free_head = block;
  if (!y.ReleaseDirty()) {
    SetIndexError(kIdxWriteFailed, kSiteSetNextLink);
    return false;
  }
  if (prev != 0) {
    Pinned b;
    if (!Pin(prev, height, b, kSiteSetNextLink)) return false;
    b->SetNext(next);
    b.ReleaseDirty();
  }
  if (next != 0) {
    Pinned b;
    if (!Pin(next, height, b, kSiteSetPreviousLink)) return false;
    b->SetPrev(prev);
    b.ReleaseDirty();
  }
  return true;
}

}  // namespace indexlib
