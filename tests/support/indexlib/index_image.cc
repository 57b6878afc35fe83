/*
 * Builds index files in memory from explicit block contents, and checks files on disk against the
 * same layout. The builder writes a block through LayOut or AddFree and then refreshes the control
 * block in block 0, so the two stay in step. CheckIndexFile first tests the control block's parity
 * and the file size, then walks the tree from the root one level at a time, with
 * Checker::ReadBlock decoding each block, and last follows the free list. Both walks mark blocks
 * in one shared table, which exposes overlaps, cycles and lost blocks.
 */
#include "tests/support/indexlib/index_image.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "platform/bytes/byte_field.h"

namespace qvtest {

using bytes::GetS16;
using bytes::GetS32;
using bytes::GetU16;

IndexImageBuilder::IndexImageBuilder(int block_size)
    : block_size_(block_size), image_(static_cast<std::size_t>(block_size), 0) {
  Control();
}

// Block n needs n + 1 blocks of space because block 0 is the control block: with 512-byte blocks,
// adding block 3 makes the image 2048 bytes. The image only grows, so blocks may be added in any
// order, but growing can move the buffer and leave an earlier BlockBytes pointer dangling.
void IndexImageBuilder::Grow(std::int32_t block) {
  const std::size_t want = static_cast<std::size_t>(block + 1) * static_cast<std::size_t>(block_size_);
  if (image_.size() < want) image_.resize(want, 0);
}

// Rewrites the whole control block from the fields and the image size, so it must run after every
// change to either. Direct edits to its first 26 bytes are lost at the next Add call or
// SetControl.
void IndexImageBuilder::Control() {
  std::uint8_t* p = image_.data();
  const std::int32_t highest = static_cast<std::int32_t>(image_.size() / static_cast<std::size_t>(block_size_)) - 1;
  bytes::PutU16(p + 0, static_cast<std::uint16_t>(block_size_));
  bytes::PutS32(p + 2, root_);
  bytes::PutS32(p + 6, highest);
  bytes::PutS32(p + 10, first_leaf_);
  bytes::PutS32(p + 14, last_leaf_);
  bytes::PutS32(p + 18, free_head_);
  bytes::PutU16(p + 22, levels_);
  std::uint16_t parity = 0;
  // XOR of the twelve 16-bit words at offsets 0 to 22; the result sits at 24, outside its own sum.
  for (int off = 0; off < 24; off += 2) parity ^= GetU16(p + off);
  bytes::PutU16(p + 24, parity);
}

void IndexImageBuilder::SetControl(std::int32_t root, std::int32_t first_leaf,
                                   std::int32_t last_leaf, std::int32_t free_head,
                                   std::uint16_t levels) {
  root_ = root;
  first_leaf_ = first_leaf;
  last_leaf_ = last_leaf;
  free_head_ = free_head;
  levels_ = levels;
  Control();
}

// Entry slots grow up from offset 16 while the keys fill the end of the block. In a 512-byte leaf
// with keys ab, ab and c, the total is 3 bytes, so keys start at 509: the first two entries both
// point to 509 and the third to 511. Equal keys are shared only when they are neighbours, so the
// caller must pass entries already sorted. Nothing here checks that slots and keys fit in the
// block.
static void LayOut(std::uint8_t* p, int block_size, std::int32_t first_child, std::int32_t prev,
                   std::int32_t next, const std::vector<ImageEntry>& entries, bool leaf) {
  const int es = leaf ? 8 : 12;
  bytes::PutS32(p + 0, first_child);
  bytes::PutS32(p + 4, prev);
  bytes::PutS32(p + 8, next);
  bytes::PutS16(p + 12, static_cast<std::int16_t>(entries.size()));
  int total = 0;
  // Counts a run of equal keys once, by the same test the loop below uses to share a copy; if the
  // two differed, the keys would not end exactly at the block end.
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (i == 0 || entries[i].key != entries[i - 1].key) total += static_cast<int>(entries[i].key.size());
  int pos = block_size - total;
  bytes::PutU16(p + 14, static_cast<std::uint16_t>(pos));
  int last = pos;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    std::uint8_t* e = p + 16 + static_cast<int>(i) * es;
    int off;
    if (i > 0 && entries[i].key == entries[i - 1].key) {
      off = last;
    } else {
      off = pos;
      entries[i].key.copy(reinterpret_cast<char*>(p + pos), entries[i].key.size());
      pos += static_cast<int>(entries[i].key.size());
    }
    bytes::PutU16(e + 0, static_cast<std::uint16_t>(off));
    bytes::PutU16(e + 2, static_cast<std::uint16_t>(entries[i].key.size()));
    bytes::PutS32(e + 4, entries[i].value);
    if (!leaf) bytes::PutS32(e + 8, entries[i].child);
    last = off;
  }
}

void IndexImageBuilder::AddLeaf(std::int32_t block, std::int32_t prev, std::int32_t next,
                                const std::vector<ImageEntry>& entries) {
  Grow(block);
  // A first child of -1 is what marks a block as a leaf; ReadBlock relies on it.
  LayOut(BlockBytes(block), block_size_, -1, prev, next, entries, true);
  Control();
}

void IndexImageBuilder::AddInner(std::int32_t block, std::int32_t first_child, std::int32_t prev,
                                 std::int32_t next, const std::vector<ImageEntry>& entries) {
  Grow(block);
  LayOut(BlockBytes(block), block_size_, first_child, prev, next, entries, false);
  Control();
}

void IndexImageBuilder::AddFree(std::int32_t block, std::int32_t next_free) {
  Grow(block);
  // Zero in the first-child field marks the block as free, a value ReadBlock rejects for leaves
  // and inner blocks alike. The rest of the block keeps its old contents.
  bytes::PutS32(BlockBytes(block) + 0, 0);
  bytes::PutS32(BlockBytes(block) + 4, next_free);
  Control();
}

std::uint8_t* IndexImageBuilder::BlockBytes(std::int32_t block) {
  return image_.data() + static_cast<std::size_t>(block) * static_cast<std::size_t>(block_size_);
}

std::string IndexImageBuilder::Bytes() const { return std::string(image_.begin(), image_.end()); }

namespace {

struct Checker {
  indexlib::KeyCompareFn compare;
  std::vector<std::uint8_t> file;
  int bs = 0;
  std::int32_t highest = 0;
  std::ostringstream why;

  // Does no range check; the walks below call it only for block numbers that reach has accepted.
  const std::uint8_t* Block(std::int32_t b) const {
    return file.data() + static_cast<std::size_t>(b) * static_cast<std::size_t>(bs);
  }
  // Orders by key first and by value among equal keys, so duplicate keys are allowed but two
  // entries with the same key and value compare as equal and fail the strict order checks.
  int CompareEntries(const ImageEntry& a, const ImageEntry& b) const {
    const int c = compare(reinterpret_cast<const std::uint8_t*>(a.key.data()),
                          static_cast<std::int16_t>(a.key.size()),
                          reinterpret_cast<const std::uint8_t*>(b.key.data()),
                          static_cast<std::int16_t>(b.key.size()));
    if (c != 0) return c < 0 ? -1 : 1;
    return a.value < b.value ? -1 : (a.value > b.value ? 1 : 0);
  }
  bool KeysEqual(const ImageEntry& a, const ImageEntry& b) const {
    return compare(reinterpret_cast<const std::uint8_t*>(a.key.data()),
                   static_cast<std::int16_t>(a.key.size()),
                   reinterpret_cast<const std::uint8_t*>(b.key.data()),
                   static_cast<std::int16_t>(b.key.size())) == 0;
  }

  // Reads one tree block's entries and checks its own layout.
  bool ReadBlock(std::int32_t b, bool leaf, std::vector<ImageEntry>& out) {
    const std::uint8_t* p = Block(b);
    const std::int32_t first = GetS32(p);
    if ((first == -1) != leaf || first == 0) {
      why << "block " << b << " has first child " << first << " on the wrong level";
      return false;
    }
    const int es = leaf ? 8 : 12;
    const int count = GetS16(p + 12);
    const int key_start = GetU16(p + 14);
    // Keeps the slot table in front of the key area and the key area inside the block, which the
    // gap scan and the slot reads below depend on. A leaf with 3 entries has slots up to 16 + 3 *
    // 8 = 40, so its keys may start at 40 or later.
    if (count < 0 || 16 + count * es > key_start || key_start > bs) {
      why << "block " << b << " count " << count << " key start " << key_start;
      return false;
    }
    if (16 + count * es + (bs - key_start) > bs) {
      why << "block " << b << " used size too large";
      return false;
    }
    if (std::any_of(p + 16 + count * es, p + key_start, [](std::uint8_t x) { return x != 0; })) {
      why << "block " << b << " has bytes in the gap before its keys";
      return false;
    }
    // Offset where the next key that is not shared must begin. With keys of 2 and 1 bytes starting
    // at 509 it goes 509, 511, 512, and in a 512-byte block the last value passes the final test.
    int expect = key_start;
    int last_off = -1, last_len = -1;
    out.clear();
    for (int i = 0; i < count; ++i) {
      const std::uint8_t* e = p + 16 + i * es;
      const int off = GetS16(e);
      const int len = GetS16(e + 2);
      if (len < 0 || off < key_start || off + len > bs) {
        why << "block " << b << " entry " << i << " key outside the block";
        return false;
      }
      ImageEntry entry;
      entry.key.assign(reinterpret_cast<const char*>(p + off), static_cast<std::size_t>(len));
      entry.value = GetS32(e + 4);
      entry.child = leaf ? 0 : GetS32(e + 8);
      const bool shares = i > 0 && off == last_off && len == last_len;
      // Sharing is judged by position, equality by the compare function, and the two must agree in
      // both directions. Keys that differ in bytes but compare as equal are therefore reported if
      // they have separate copies.
      if (i > 0 && KeysEqual(out.back(), entry) != shares) {
        why << "block " << b << " entry " << i << (shares ? " shares a key it does not equal"
                                                           : " equals its neighbour but has its own copy");
        return false;
      }
      if (!shares) {
        if (off != expect) {
          why << "block " << b << " entry " << i << " key not packed";
          return false;
        }
        expect = off + len;
      }
      if (i > 0 && CompareEntries(out.back(), entry) >= 0) {
        why << "block " << b << " entries " << i - 1 << " and " << i << " out of order";
        return false;
      }
      last_off = off;
      last_len = len;
      out.push_back(std::move(entry));
    }
    if (expect != bs) {
      why << "block " << b << " keys do not end at the block end";
      return false;
    }
    return true;
  }
};

}  // namespace

bool CheckIndexFile(const std::string& path, indexlib::KeyCompareFn compare,
                    std::vector<ImageEntry>* entries, std::string* error) {
  Checker k;
  k.compare = compare ? compare : indexlib::CompareIndexKeys;
  auto fail = [&]() {
    if (error) *error = k.why.str();
    return false;
  };
  {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    // A file that does not open counts as empty and is turned away by the length check below.
    const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : 0;
    k.file.resize(static_cast<std::size_t>(size));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(k.file.data()), size);
  }
  if (k.file.size() < 26) {
    k.why << "file too short";
    return fail();
  }
  const std::uint8_t* c = k.file.data();
  k.bs = GetU16(c);
  std::uint16_t parity = 0;
  for (int off = 0; off < 24; off += 2) parity ^= GetU16(c + off);
  if (parity != GetU16(c + 24)) {
    k.why << "control block parity";
    return fail();
  }
  const std::int32_t root = GetS32(c + 2);
  k.highest = GetS32(c + 6);
  const std::int32_t first_leaf = GetS32(c + 10);
  const std::int32_t last_leaf = GetS32(c + 14);
  const std::int32_t free_head = GetS32(c + 18);
  const int levels = GetU16(c + 22);
  // The file must hold exactly the blocks 0 to highest, so that any block number up to highest can
  // be read without leaving the buffer.
  if (k.file.size() != static_cast<std::size_t>(k.highest + 1) * static_cast<std::size_t>(k.bs)) {
    k.why << "file size " << k.file.size() << " does not match highest block " << k.highest;
    return fail();
  }
  std::vector<char> reached(static_cast<std::size_t>(std::max(k.highest, 0)) + 1, 0);
  std::int32_t reached_count = 0;
  auto reach = [&](std::int32_t b) {
    // Accepts each block once across the tree and the free list together, and never block 0. This
    // stops cycles and catches a block that is used in both places.
    if (b <= 0 || b > k.highest || reached[static_cast<std::size_t>(b)]) return false;
    reached[static_cast<std::size_t>(b)] = 1;
    ++reached_count;
    return true;
  };
  std::vector<ImageEntry> leaf_entries;
  if (root == 0) {
    if (levels != 0 || first_leaf != 0 || last_leaf != 0) {
      k.why << "empty index with levels or leaves";
      return fail();
    }
  } else {
    // Walk level by level: the blocks of a level are the children of the
    // level above in order, and must form its sibling chain.
    std::vector<std::int32_t> level{root};
    // For every block of the current level: the lower bound its parent gives
    // (an entry) or none.
    std::vector<const ImageEntry*> lower{nullptr};
    std::vector<const ImageEntry*> upper{nullptr};
    std::vector<std::vector<ImageEntry>> store;
    // The bounds point into these entries, so they are kept for the whole walk. Since reach admits
    // a block only once, the reserved room suffices and the outer vector does not reallocate.
    store.reserve(static_cast<std::size_t>(k.highest) + 1);
    for (int depth = 0; depth < levels; ++depth) {
      const bool leaf = depth == levels - 1;
      std::vector<std::int32_t> next_level;
      std::vector<const ImageEntry*> next_lower;
      std::vector<const ImageEntry*> next_upper;
      for (std::size_t j = 0; j < level.size(); ++j) {
        const std::int32_t b = level[j];
        if (!reach(b)) {
          k.why << "block " << b << " out of range or reached twice";
          return fail();
        }
        const std::uint8_t* p = k.Block(b);
        // Siblings come from the parents' child order, and 0 ends the chain on both sides.
        const std::int32_t want_prev = j == 0 ? 0 : level[j - 1];
        const std::int32_t want_next = j + 1 == level.size() ? 0 : level[j + 1];
        if (GetS32(p + 4) != want_prev || GetS32(p + 8) != want_next) {
          k.why << "block " << b << " sibling links " << GetS32(p + 4) << "/" << GetS32(p + 8)
                << " want " << want_prev << "/" << want_next;
          return fail();
        }
        store.emplace_back();
        std::vector<ImageEntry>& es = store.back();
        if (!k.ReadBlock(b, leaf, es)) return fail();
        // Only a tree of a single level, whose root is the leaf, may have an empty one.
        if (leaf && es.empty() && levels > 1) {
          k.why << "empty leaf " << b;
          return fail();
        }
        // The separators above bound every entry below them: not below the
        // block's own separator, below the next block's.
        for (const ImageEntry& e : es) {
          if ((lower[j] && k.CompareEntries(e, *lower[j]) < 0) ||
              (upper[j] && k.CompareEntries(e, *upper[j]) >= 0)) {
            k.why << "block " << b << " holds an entry outside its separators";
            return fail();
          }
        }
        // An inner block has one more child than it has entries, and each entry is the inclusive
        // lower bound of its child and the exclusive upper bound of the child before. With first
        // child 2 and entries m to 3 and t to 4, block 2 ends below m, block 3 covers m up to t,
        // and block 4 starts at t. The outer sides take over the bounds this block got from its
        // own parent.
        if (!leaf) {
          next_level.push_back(GetS32(p));
          next_lower.push_back(lower[j]);
          next_upper.push_back(es.empty() ? upper[j] : &es.front());
          for (std::size_t i = 0; i < es.size(); ++i) {
            next_level.push_back(es[i].child);
            next_lower.push_back(&es[i]);
            next_upper.push_back(i + 1 < es.size() ? &es[i + 1] : upper[j]);
          }
        } else {
          for (const ImageEntry& e : es) {
            // Compares with the last entry collected so far, which for a leaf's first entry
            // belongs to an earlier leaf.
            if (!leaf_entries.empty() && k.CompareEntries(leaf_entries.back(), e) >= 0) {
              k.why << "leaf " << b << " out of order with the leaf before it";
              return fail();
            }
            leaf_entries.push_back(e);
          }
        }
      }
      if (leaf) {
        if (level.front() != first_leaf || level.back() != last_leaf) {
          k.why << "first/last leaf " << first_leaf << "/" << last_leaf << " want " << level.front()
                << "/" << level.back();
          return fail();
        }
      }
      level = std::move(next_level);
      lower = std::move(next_lower);
      upper = std::move(next_upper);
    }
  }
  // Free list: bounded walk, only blocks outside the tree, marked free.
  std::int32_t f = free_head;
  int steps = 0;
  while (f != 0) {
    // A block that is in the tree or was already on the list fails in reach, so a looping list
    // ends here.
    if (++steps > k.highest || !reach(f)) {
      k.why << "free list runs into block " << f;
      return fail();
    }
    if (GetS32(k.Block(f)) != 0) {
      k.why << "free block " << f << " not marked free";
      return fail();
    }
    f = GetS32(k.Block(f) + 4);
  }
  // No block is counted twice, so equality means that each block from 1 to highest was found.
  if (reached_count != k.highest) {
    k.why << (k.highest - reached_count) << " blocks neither in the tree nor free";
    return fail();
  }
  if (entries) *entries = std::move(leaf_entries);
  return true;
}

}  // namespace qvtest
