// Insert: place the entry in its block; a full block first passes entries
// to its right, then its left sibling under the same parent, and only then
// splits at the point that balances the bytes of the halves. A parent
// learns of a changed child through its separator, which is inserted afresh
// from the root, so a parent that fills up is handled the same way.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

#include "indexlib/index_library.h"
#include "indexlib/tree.h"

namespace indexlib {
namespace {

Probe ProbeOf(const EntryRef& e) { return {e.key, e.length, e.value}; }

// The cut among from..to that leaves two blocks that both fit with the
// most even bytes: in a leaf entry k starts the right block, in an inner
// block it moves up as the right block's separator. -1 when none fits.
int EvenCut(const EntryRun& run, int from, int to) {
  const int n = run.size();
  int best = -1;
  int best_diff = INT_MAX;
  for (int k = from; k <= to; ++k) {
    if (!run.Fits(0, k)) break;
    const int right = run.BlockBytes(run.leaf() ? k : k + 1, n);
    if (!run.Fits(run.leaf() ? k : k + 1, n)) continue;
    const int diff = std::abs(run.BlockBytes(0, k) - right);
    if (diff < best_diff) {
      best_diff = diff;
      best = k;
    }
  }
  return best;
}

}  // namespace

int Tree::Insert(const Probe& p, bool allow_duplicates) {
  pool_->SetWorkingBuffers(IndexBufferPool::kEditWorkingBuffers);
  ControlBlock& cb = file_->control;
  const EntryRef e{p.key, p.length, p.value, 0};
  if (cb.root == 0) {
    const std::int32_t block = AllocateIndexBlock();
    if (block == 0) return -1;
    Pinned b;
    if (!PinRaw(block, b, kSiteFirstLeaf)) return -1;
    b->Init(kLeafMark, 0, 0);
    PlaceEntry(b.view(), 0, e, compare_);
    if (!b.ReleaseDirty()) {
      SetIndexError(kIdxWriteFailed, kSiteFirstLeaf);
      return -1;
    }
    cb.root = cb.first_leaf = cb.last_leaf = block;
    cb.levels = 1;
    return 1;
  }
  const int appended = AppendToLastLeaf(p);
  if (appended != 0) return appended;
  if (allow_duplicates) return InsertAt(0, e);
  // Without duplicates one descent serves both: equal keys sit next to each
  // other, so an equal key is the entry at the insertion point or the one
  // before it, which may lie in the neighbouring leaf.
  Path path;
  KeyBounds bounds;
  if (!Descend(p, 0, path, kSiteInsertIntoBlock, &bounds)) return -1;
  NoteRightEdge(path);
  auto equal_at = [&](Pinned& leaf, int i) {
    return i >= 0 && i < leaf->Count() &&
           compare_(p.key, p.length, leaf->Key(i), static_cast<std::int16_t>(leaf->KeyLength(i))) == 0;
  };
  std::int32_t next = 0;
  std::int32_t prev = 0;
  bool duplicate = false;
  {
    Pinned leaf;
    if (!Pin(path.block[0], 0, leaf, kSiteInsertIntoBlock)) return -1;
    const int i = SearchBlock(leaf.view(), p, compare_).index;
    duplicate = equal_at(leaf, i) || equal_at(leaf, i - 1);
    if (i == leaf->Count() && bounds.next_may_equal) next = leaf->Next();
    if (i == 0 && bounds.prev_may_equal) prev = leaf->Prev();
  }
  for (std::int32_t neighbour : {next, prev}) {
    if (duplicate || neighbour == 0) continue;
    Pinned leaf;
    if (!Pin(neighbour, 0, leaf, kSiteInsertIntoBlock)) return -1;
    duplicate = equal_at(leaf, neighbour == next ? 0 : leaf->Count() - 1);
  }
  if (duplicate) {
    SetIndexError(kIdxDuplicateKey, kSiteInsertIntoBlock);
    return -1;
  }
  return InsertIntoLevel(path, 0, e);
}

int Tree::AppendToLastLeaf(const Probe& p) {
  // An entry above every entry belongs at the end of the last leaf, which
  // every descent for it reaches. Anything else (an equal key to check, a
  // last leaf that is not at hand) takes the general way.
  const ControlBlock& cb = file_->control;
  if (!ValidLink(cb.last_leaf) || !pool_->Holds(file_->pool_file, cb.last_leaf)) return 0;
  Pinned leaf;
  if (!Pin(cb.last_leaf, 0, leaf, kSiteInsertIntoBlock)) return -1;
  const int n = leaf->Count();
  if (n == 0 || leaf->Next() != 0) return 0;
  const int c = compare_(p.key, p.length, leaf->Key(n - 1), static_cast<std::int16_t>(leaf->KeyLength(n - 1)));
  if (c <= 0) return 0;
  const EntryRef e{p.key, p.length, p.value, 0};
  if (PlaceEntry(leaf.view(), n, e, compare_)) {
    if (!leaf.ReleaseDirty()) {
      SetIndexError(kIdxWriteFailed, kSiteInsertIntoBlock);
      return -1;
    }
    return 1;
  }
  const int top = root_height();
  if (!file_->right_edge_known || top == 0 || file_->right_edge[top] != cb.root) return 0;
  Path path;
  path.along_right_edge = true;
  path.block[0] = cb.last_leaf;
  for (int h = 0; h <= top; ++h) {
    if (h > 0) path.block[h] = file_->right_edge[h];
    path.index[h] = -1;
  }
  return AppendAtRightEdge(path, 0, e, leaf);
}

void Tree::NoteRightEdge(const Path& path) {
  if (path.block[0] != file_->control.last_leaf) return;
  for (int h = 1; h <= root_height(); ++h) file_->right_edge[h] = path.block[h];
  file_->right_edge_known = true;
}

int Tree::InsertAt(int height, const EntryRef& e) {
  Path path;
  if (!Descend(ProbeOf(e), height, path, kSiteInsertIntoBlock)) return -1;
  if (height == 0) NoteRightEdge(path);
  return InsertIntoLevel(path, height, e);
}

int Tree::InsertIntoLevel(const Path& path, int height, const EntryRef& e) {
  Pinned b;
  if (!Pin(path.block[height], height, b, kSiteInsertIntoBlock)) return -1;
  // A remembered parent must still hold the child last; when it does not,
  // or the entry needs more than an append, the level is found afresh.
  if (path.along_right_edge &&
      (b->Count() < 0 || b->Child(b->Count() - 1) != path.block[height - 1])) {
    b.Release();
    file_->right_edge_known = false;
    return InsertAt(height, e);
  }
  const BlockHit hit = SearchBlock(b.view(), ProbeOf(e), compare_);
  if (hit.code == 0) {
    SetIndexError(kIdxDuplicateEntry, kSiteInsertIntoBlock);
    return -1;
  }
  if (PlaceEntry(b.view(), hit.index, e, compare_)) {
    if (!b.ReleaseDirty()) {
      SetIndexError(kIdxWriteFailed, kSiteInsertIntoBlock);
      return -1;
    }
    return 1;
  }
  // Past the last entry of the level nothing will arrive behind the new
  // one (inserts in ascending order): it starts a new block, the full one
  // stays full, and no sibling need be read.
  if (hit.index == b->Count() && b->Next() == 0) return AppendAtRightEdge(path, height, e, b);
  b.Release();
  if (path.along_right_edge) return InsertAt(height, e);
  if (height != root_height()) {
    int r = ShiftRight(path, height, hit.index, e);
    if (r == 0) r = ShiftLeft(path, height, hit.index, e);
    if (r != 0) return r;
  }
  return Split(path, height, hit.index, e);
}

// Gathers block B with the new entry at `index` into `run`.
bool Tree::GatherWithEntry(std::int32_t block, int height, int index, const EntryRef& e,
                           EntryRun& run, std::int32_t* next) {
  Pinned b;
  if (!Pin(block, height, b, kSiteInsertIntoBlock)) return false;
  if (run.size() == 0) run.first_child = b->FirstChild();
  const int base = run.size();
  run.AppendBlock(b.view(), 0, b->Count());
  run.Insert(base + index, e);
  if (next) *next = b->Next();
  return true;
}

int Tree::ShiftRight(const Path& path, int height, int index, const EntryRef& e) {
  const std::int32_t B = path.block[height];
  const int c = path.index[height];
  std::int32_t R;
  SavedEntry sep;
  {
    Pinned p;
    if (!Pin(path.block[height + 1], height + 1, p, kSiteShiftRight)) return -1;
    if (c >= p->Count() - 1) return 0;
    R = p->Child(c + 1);
    sep.From(p.view(), c + 1);
  }
  const bool leaf = height == 0;
  if (leaf) {
    // The least that must move is the last entry: skip the copying when
    // the sibling cannot take even that.
    int can_move = 0;
    if (!SiblingTakes(B, R, index, e, true, can_move)) return -1;
    if (!can_move) return 0;
  }
  EntryRun run(leaf, block_size_, compare_);
  std::int32_t next = 0;
  if (!GatherWithEntry(B, height, index, e, run, &next)) return -1;
  if (next != R) {
    SetIndexError(kIdxBrokenTree, kSiteShiftRight);
    return -1;
  }
  const int in_b = run.size();
  {
    Pinned r;
    if (!Pin(R, height, r, kSiteShiftRight)) return -1;
    if (!leaf) run.Append(sep.key.data(), static_cast<int>(sep.key.size()), sep.value, r->FirstChild());
    run.AppendBlock(r.view(), 0, r->Count());
  }
  run.Measure();
  // Entries from the new one on may move; of the cuts that make both blocks
  // fit, take the one that evens their bytes out, so that the next shift
  // or split is far off.
  const int lowest = leaf ? std::max(index, 1) : index;
  const int k = EvenCut(run, lowest, in_b - 1);
  if (k < 0) return 0;
  if (!WriteCut(run, k, B, R, height, kSiteShiftRight)) return -1;
  const EntryRef moved = run.At(k);
  return ReplaceSeparator(path, height + 1, c + 1, {moved.key, moved.length, moved.value, R});
}

int Tree::ShiftLeft(const Path& path, int height, int index, const EntryRef& e) {
  const std::int32_t B = path.block[height];
  const int c = path.index[height];
  if (c < 0) return 0;
  std::int32_t L;
  SavedEntry sep;
  {
    Pinned p;
    if (!Pin(path.block[height + 1], height + 1, p, kSiteShiftLeft)) return -1;
    L = p->Child(c - 1);
    sep.From(p.view(), c);
  }
  const bool leaf = height == 0;
  if (leaf) {
    int can_move = 0;
    if (!SiblingTakes(B, L, index, e, false, can_move)) return -1;
    if (!can_move) return 0;
  }
  EntryRun run(leaf, block_size_, compare_);
  int in_l;
  {
    Pinned l;
    if (!Pin(L, height, l, kSiteShiftLeft)) return -1;
    if (l->Next() != B) {
      SetIndexError(kIdxBrokenTree, kSiteShiftLeft);
      return -1;
    }
    run.first_child = l->FirstChild();
    in_l = l->Count();
    run.AppendBlock(l.view(), 0, in_l);
  }
  std::int32_t b_first_child = 0;
  {
    Pinned b;
    if (!Pin(B, height, b, kSiteShiftLeft)) return -1;
    b_first_child = b->FirstChild();
  }
  if (!leaf) run.Append(sep.key.data(), static_cast<int>(sep.key.size()), sep.value, b_first_child);
  const int b_from = run.size();
  if (!GatherWithEntry(B, height, index, e, run, nullptr)) return -1;
  run.Measure();
  const int n = run.size();
  // The new entry sits at b_from + index; entries up to it may move left.
  // An entry appended at the end (inserts in ascending order) fills the
  // left block as far as it goes: nothing will arrive there again. Any
  // other evens the two blocks out.
  const int highest = leaf ? std::min(b_from + index + 1, n - 1) : b_from + index;
  int k;
  if (b_from + index == n - 1) {
    k = highest;
    while (k > in_l && !(run.Fits(0, k) && run.Fits(leaf ? k : k + 1, n))) --k;
    if (k == in_l) k = -1;
  } else {
    k = EvenCut(run, in_l + 1, highest);
  }
  if (k < 0) return 0;
  if (!WriteCut(run, k, L, B, height, kSiteShiftLeft)) return -1;
  const EntryRef moved = run.At(k);
  return ReplaceSeparator(path, height + 1, c, {moved.key, moved.length, moved.value, B});
}

bool Tree::SiblingTakes(std::int32_t block, std::int32_t sibling, int index, const EntryRef& e,
                        bool to_right, int& takes) {
  takes = 0;
  Pinned b;
  if (!Pin(block, 0, b, kSiteInsertIntoBlock)) return false;
  Pinned s;
  if (!Pin(sibling, 0, s, kSiteInsertIntoBlock)) return false;
  const int count = b->Count();
  // The entry that crosses first: B's last (or the new one at the end) to
  // the right, B's first (or the new one at the start) to the left.
  const bool new_one = to_right ? index == count : index == 0;
  const int i = to_right ? count - 1 : 0;
  const std::uint8_t* key = new_one ? e.key : b->Key(i);
  const int length = new_one ? e.length : b->KeyLength(i);
  const int at = to_right ? 0 : s->Count();
  const int cost = kLeafEntrySize + (SharesNeighbourKey(s.view(), at, key, length, compare_) ? 0 : length);
  takes = s->Used() + cost <= block_size_;
  return true;
}

bool Tree::WriteCut(const EntryRun& run, int k, std::int32_t left, std::int32_t right, int height,
                    IndexErrorSite site) {
  {
    Pinned l;
    if (!Pin(left, height, l, site)) return false;
    run.WriteTo(l.view(), 0, k);
    l.ReleaseDirty();
  }
  Pinned r;
  if (!Pin(right, height, r, site)) return false;
  if (!run.leaf()) r->SetFirstChild(run.At(k).child);
  run.WriteTo(r.view(), run.leaf() ? k : k + 1, run.size());
  r.ReleaseDirty();
  return true;
}

int Tree::ReplaceSeparator(const Path& path, int height, int entry, const EntryRef& sep) {
  {
    Pinned p;
    if (!Pin(path.block[height], height, p, kSiteAddSeparators)) return -1;
    if (entry >= p->Count() || p->Child(entry) != sep.child) {
      SetIndexError(kIdxBrokenTree, kSiteAddSeparators);
      return -1;
    }
    RemoveEntry(p.view(), entry);
    // The new separator sorts where the old one stood.
    const bool placed = PlaceEntry(p.view(), entry, sep, compare_);
    if (!p.ReleaseDirty()) {
      SetIndexError(kIdxWriteFailed, kSiteAddSeparators);
      return -1;
    }
    if (placed) return 1;
  }
  // A longer key that no longer fits: the parent makes room as for any
  // insert; the blocks above it are as the descent found them.
  return InsertIntoLevel(path, height, sep);
}

int Tree::Split(const Path& path, int height, int index, const EntryRef& e) {
  const std::int32_t B = path.block[height];
  const bool leaf = height == 0;
  EntryRun run(leaf, block_size_, compare_);
  std::int32_t old_next = 0;
  if (!GatherWithEntry(B, height, index, e, run, &old_next)) return -1;
  run.Measure();
  const int n = run.size();
  // A cut at k: in a leaf entry k starts the next block; in an inner block
  // entry k moves up as the next block's separator and its child becomes
  // that block's first child.
  auto part_from = [&](int cut) { return leaf ? cut : cut + 1; };
  std::vector<int> cuts;
  const int even = EvenCut(run, leaf ? 1 : 0, n - 1);
  if (even >= 0) cuts.push_back(even);
  if (cuts.empty()) {
    // No two halves fit (long keys in small blocks): fill blocks in turn.
    int from = 0;
    for (;;) {
      int to = from;
      while (to < n && run.Fits(from, to + 1)) ++to;
      if (leaf && to == from) ++to;  // one entry always fits a block
      if (to >= n) break;
      cuts.push_back(to);
      from = part_from(to);
    }
  }
  const int parts = static_cast<int>(cuts.size());
  std::vector<std::int32_t> fresh(static_cast<std::size_t>(parts));
  for (auto& f : fresh) {
    f = AllocateIndexBlock();
    if (f == 0) return -1;
  }
  {
    Pinned b;
    if (!Pin(B, height, b, kSiteMoveToNewBlock)) return -1;
    run.WriteTo(b.view(), 0, cuts[0]);
    b->SetNext(fresh[0]);
    b.ReleaseDirty();
  }
  for (int j = 0; j < parts; ++j) {
    Pinned b;
    if (!PinRaw(fresh[static_cast<std::size_t>(j)], b, kSiteMoveToNewBlock, height)) return -1;
    const int cut = cuts[static_cast<std::size_t>(j)];
    const int to = j + 1 < parts ? cuts[static_cast<std::size_t>(j) + 1] : n;
    b->Init(leaf ? kLeafMark : run.At(cut).child, j == 0 ? B : fresh[static_cast<std::size_t>(j) - 1],
            j + 1 < parts ? fresh[static_cast<std::size_t>(j) + 1] : old_next);
    run.WriteTo(b.view(), part_from(cut), to);
    b.ReleaseDirty();
  }
  if (old_next != 0) {
    Pinned b;
    if (!Pin(old_next, height, b, kSiteSetPreviousLink)) return -1;
    b->SetPrev(fresh.back());
    b.ReleaseDirty();
  } else if (leaf) {
    file_->control.last_leaf = fresh.back();
  }
  const bool grew_root = height == root_height();
  if (grew_root && GrowRoot() != 1) return -1;
  for (int j = 0; j < parts; ++j) {
    const EntryRef cut = run.At(cuts[static_cast<std::size_t>(j)]);
    const EntryRef sep{cut.key, cut.length, cut.value, fresh[static_cast<std::size_t>(j)]};
    // The first separator goes into the parent the descent found; the
    // parent may split on it, so later ones find their place afresh.
    const int r = j == 0 ? InsertSeparator(path, height, grew_root, sep) : InsertAt(height + 1, sep);
    if (r != 1) return -1;
  }
  return 1;
}

int Tree::InsertSeparator(const Path& path, int height, bool grew_root, const EntryRef& sep) {
  if (grew_root) return InsertAt(height + 1, sep);
  return InsertIntoLevel(path, height + 1, sep);
}

int Tree::AppendAtRightEdge(const Path& path, int height, const EntryRef& e, Pinned& b) {
  const bool leaf = height == 0;
  // The full block stays pinned until it links to the new one, so the new
  // block's buffer never costs it a write and a read back.
  const std::int32_t fresh = AllocateIndexBlock();
  if (fresh == 0) return -1;
  {
    Pinned n;
    if (!PinRaw(fresh, n, kSiteMoveToNewBlock, height)) return -1;
    // In an inner level the new entry's child becomes the new block's
    // first child, and the entry itself its separator above.
    n->Init(leaf ? kLeafMark : e.child, path.block[height], 0);
    if (leaf) PlaceEntry(n.view(), 0, e, compare_);
    n.ReleaseDirty();
  }
  b->SetNext(fresh);
  // Nothing more arrives in the full block.
  if (!b.ReleaseDone()) {
    SetIndexError(kIdxWriteFailed, kSiteMoveToNewBlock);
    return -1;
  }
  if (leaf) file_->control.last_leaf = fresh;
  file_->right_edge[height] = fresh;
  const bool grew_root = height == root_height();
  if (grew_root) {
    if (GrowRoot() != 1) return -1;
    file_->right_edge[height + 1] = file_->control.root;
  }
  return InsertSeparator(path, height, grew_root, {e.key, e.length, e.value, fresh});
}

int Tree::GrowRoot() {
  ControlBlock& cb = file_->control;
  if (cb.levels >= kMaxLevels) {
    SetIndexError(kIdxAllocateFailed, kSiteGrowRoot);
    return -1;
  }
  const std::int32_t block = AllocateIndexBlock();
  if (block == 0) return -1;
  Pinned t;
  if (!PinRaw(block, t, kSiteGrowRoot, root_height() + 1)) return -1;
  t->Init(cb.root, 0, 0);
  t.ReleaseDirty();
  cb.root = block;
  ++cb.levels;
  return 1;
}

}  // namespace indexlib
