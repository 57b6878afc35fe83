// Delete: remove the entry from its leaf; a leaf left empty leaves the tree
// at once, a leaf left small (below MergeTrigger) is merged whole into a
// neighbour under the same parent when the merged block stays below three
// quarters of a block.
// Parents drop the entries of freed children and merge the same way; a root
// left with a single child is replaced by it.
#include <vector>

#include "indexlib/index_library.h"
#include "indexlib/tree.h"

namespace indexlib {
int Tree::MergedSize(const BlockView& x, const BlockView& y, const EntryRef& sep, bool leaf) const {
  auto same = [&](const std::uint8_t* a, int la, const std::uint8_t* b, int lb) {
    return compare_(a, static_cast<std::int16_t>(la), b, static_cast<std::int16_t>(lb)) == 0;
  };
  int size = x.Used() + y.Used() - kBlockHeaderSize;
  const int nx = x.Count();
  const int ny = y.Count();
  if (leaf) {
    // The first key of Y shares the last key of X when they are equal.
    if (nx > 0 && ny > 0 && same(x.Key(nx - 1), x.KeyLength(nx - 1), y.Key(0), y.KeyLength(0)))
      size -= y.KeyLength(0);
    return size;
  }
  // The separator comes down between them, sharing an equal neighbour's copy.
  size += kInnerEntrySize + sep.length;
  if (nx > 0 && same(x.Key(nx - 1), x.KeyLength(nx - 1), sep.key, sep.length))
    size -= sep.length;
  if (ny > 0 && same(sep.key, sep.length, y.Key(0), y.KeyLength(0))) size -= y.KeyLength(0);
  return size;
}

int Tree::Delete(const Probe& p) {
  pool_->SetWorkingBuffers(IndexBufferPool::kEditWorkingBuffers);
  ControlBlock& cb = file_->control;
  Path path;
  if (!Descend(p, 0, path, kSiteDeleteDescent)) return -1;
  int count;
  int used;
  {
    Pinned leaf;
    if (!Pin(path.block[0], 0, leaf, kSiteDeleteDescent)) return -1;
    const BlockHit hit = SearchBlock(leaf.view(), p, compare_);
    if (hit.code != 0) {
      SetIndexError(kIdxNotFound, kSiteDeleteDescent);
      return -1;
    }
    RemoveEntry(leaf.view(), hit.index);
    count = leaf->Count();
    used = leaf->Used();
    leaf.ReleaseDirty();
  }
  if (count == 0) {
    if (!FreeIndexBlock(path.block[0], 0)) return -1;
    if (root_height() == 0) {
      cb.root = cb.first_leaf = cb.last_leaf = 0;
      cb.levels = 0;
      return 1;
    }
    return RemoveChild(path, 1);
  }
  if (root_height() > 0 && used < MergeTrigger(block_size_)) return MergeSiblings(path, 0);
  return 1;
}

int Tree::RemoveChild(const Path& path, int height) {
  const std::int32_t P = path.block[height];
  const int c = path.index[height - 1];
  int used;
  {
    Pinned p;
    if (!Pin(P, height, p, kSiteRemoveFreedChildren)) return -1;
    if (c >= p->Count() || p->Child(c) != path.block[height - 1]) {
      SetIndexError(kIdxBrokenTree, kSiteRemoveFreedChildren);
      return -1;
    }
    if (c == -1 && p->Count() == 0) {
      // The block's only child is gone: the block goes too.
      p.Release();
      if (!FreeIndexBlock(P, height)) return -1;
      if (height == root_height()) {
        ControlBlock& cb = file_->control;
        cb.root = cb.first_leaf = cb.last_leaf = 0;
        cb.levels = 0;
        return 1;
      }
      return RemoveChild(path, height + 1);
    }
    if (c == -1) {
      p->SetFirstChild(p->Child(0));
      RemoveEntry(p.view(), 0);
    } else {
      RemoveEntry(p.view(), c);
    }
    used = p->Used();
    if (!p.ReleaseDirty()) {
      SetIndexError(kIdxWriteFailed, kSiteRemoveFreedChildren);
      return -1;
    }
  }
  if (height == root_height()) return ShrinkRoot();
  if (used >= MergeTrigger(block_size_)) return 1;
  return MergeSiblings(path, height);
}

int Tree::MergeSiblings(const Path& path, int height) {
  const std::int32_t B = path.block[height];
  const std::int32_t P = path.block[height + 1];
  const int c = path.index[height];
  std::int32_t left = 0;
  std::int32_t right = 0;
  SavedEntry sep_b;
  SavedEntry sep_right;
  {
    Pinned p;
    if (!Pin(P, height + 1, p, kSiteRemoveFreedChildren)) return -1;
    if (c >= p->Count() || p->Child(c) != B) {
      SetIndexError(kIdxBrokenTree, kSiteRemoveFreedChildren);
      return -1;
    }
    if (c >= 0) {
      left = p->Child(c - 1);
      sep_b.From(p.view(), c);
    }
    if (c + 1 < p->Count()) {
      right = p->Child(c + 1);
      sep_right.From(p.view(), c + 1);
    }
  }
  int p_used = 0;
  // Removes P's entry for a child that was merged into its left neighbour.
  auto drop_entry = [&](int entry, std::int32_t child) {
    Pinned p;
    if (!Pin(P, height + 1, p, kSiteMerge)) return false;
    if (entry >= p->Count() || p->Child(entry) != child) {
      SetIndexError(kIdxBrokenTree, kSiteMerge);
      return false;
    }
    RemoveEntry(p.view(), entry);
    p_used = p->Used();
    return p.ReleaseDirty();
  };
  bool merged = false;
  auto drop_and_free = [&](int entry, std::int32_t child) {
    return drop_entry(entry, child) && FreeIndexBlock(child, height);
  };
  if (c >= 0) {
    if (!TryMerge(left, B, sep_b.Ref(sep_b.child), height, merged)) return -1;
    if (!merged) return 1;
    if (!drop_and_free(c, B)) return -1;
    if (right != 0) {
      bool merged_right = false;
      if (!TryMerge(left, right, sep_right.Ref(sep_right.child), height, merged_right)) return -1;
      if (merged_right && !drop_and_free(c, right)) return -1;
    }
  } else {
    if (right == 0) return 1;
    if (!TryMerge(B, right, sep_right.Ref(sep_right.child), height, merged)) return -1;
    if (!merged) return 1;
    if (!drop_and_free(0, right)) return -1;
  }
  if (height + 1 == root_height()) return ShrinkRoot();
  if (p_used >= MergeTrigger(block_size_)) return 1;
  return MergeSiblings(path, height + 1);
}

bool Tree::TryMerge(std::int32_t left, std::int32_t right, const EntryRef& sep, int height,
                    bool& merged) {
  merged = false;
  const bool leaf = height == 0;
  EntryRun run(leaf, block_size_, compare_);
  {
    Pinned x;
    if (!Pin(left, height, x, kSiteMergedSize)) return false;
    if (x->Next() != right) {
      SetIndexError(kIdxBrokenTree, kSiteMergedSize);
      return false;
    }
    Pinned y;
    if (!Pin(right, height, y, kSiteMergedSize)) return false;
    // Two inner blocks with a first child each always merge; otherwise the
    // merged size decides, counted before anything is copied because most
    // tries end here.
    const bool both_bare = !leaf && x->Count() == 0 && y->Count() == 0;
    if (!both_bare && MergedSize(x.view(), y.view(), sep, leaf) >= MergeThreshold(block_size_))
      return true;
    run.first_child = x->FirstChild();
    run.AppendBlock(x.view(), 0, x->Count());
    if (!leaf) run.Append(sep.key, sep.length, sep.value, y->FirstChild());
    run.AppendBlock(y.view(), 0, y->Count());
    run.Measure();
    if (!run.Fits(0, run.size())) return true;
    run.WriteTo(x.view(), 0, run.size());
    if (!x.ReleaseDirty()) {
      SetIndexError(kIdxWriteFailed, kSiteMerge);
      return false;
    }
  }
  // The caller drops the parent's entry and then frees the right block:
  // the parent, used last, is still at hand.
  merged = true;
  return true;
}

int Tree::ShrinkRoot() {
  ControlBlock& cb = file_->control;
  while (cb.levels > 1) {
    std::int32_t child;
    {
      Pinned r;
      if (!Pin(cb.root, root_height(), r, kSiteShrinkRoot)) return -1;
      if (r->Count() != 0) break;
      child = r->FirstChild();
    }
    if (!ValidLink(child)) {
      SetIndexError(kIdxBrokenTree, kSiteShrinkRoot);
      return -1;
    }
    if (!FreeIndexBlock(cb.root, root_height())) return -1;
    cb.root = child;
    --cb.levels;
  }
  return 1;
}

}  // namespace indexlib
