// Tree shapes after inserts and deletes, read from the file's bytes: the
// first leaf, splits and root growth, shifts into a sibling, shared key
// copies, merges, root shrink and the free list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "indexlib/index_library.h"
#include "platform/bytes/byte_field.h"
#include "tests/support/common/temp_dir.h"
#include "tests/support/indexlib/index_image.h"

namespace {

// Appends, never prepends: prepending to a temporary trips a false
// overlap warning of the optimiser.
std::string Numbered(std::string prefix, int n) {
  prefix += std::to_string(n);
  return prefix;
}

using namespace indexlib;

struct Control {
  int root, highest, first_leaf, last_leaf, free_head, levels;
};

class IndexTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(InitIndexLibrary(5, 512), 1);
    path_ = dir_ / "t.idx";
  }
  // A test may have stopped the library itself.
  void TearDown() override { static_cast<void>(ExitIndexLibrary()); }

  void Create(int block_size) {
    h_ = CreateIndex(path_, nullptr, static_cast<std::int16_t>(block_size));
    ASSERT_NE(h_, nullptr);
    block_size_ = block_size;
  }
  int Insert(const std::string& key, std::int32_t value, bool dup = true) {
    return InsertIndexKey(h_, key.data(), static_cast<std::int16_t>(key.size()), value, dup ? 1 : 0);
  }
  int Delete(const std::string& key, std::int32_t value) {
    return DeleteIndexKey(h_, key.data(), static_cast<std::int16_t>(key.size()), value);
  }
  int Find(const std::string& key, std::int32_t* value) {
    return FindIndexKey(h_, key.data(), static_cast<std::int16_t>(key.size()), value);
  }
  // Flushes and reads the file; checks its structure on the way.
  std::string Flushed() {
    EXPECT_EQ(FlushIndex(h_), 1);
    std::string error;
    EXPECT_TRUE(qvtest::CheckIndexFile(path_, nullptr, nullptr, &error)) << error;
    return dir_.ReadFile("t.idx");
  }
  Control ReadControl() {
    const std::string f = Flushed();
    auto* p = reinterpret_cast<const std::uint8_t*>(f.data());
    return {bytes::GetS32(p + 2), bytes::GetS32(p + 6),  bytes::GetS32(p + 10),
            bytes::GetS32(p + 14), bytes::GetS32(p + 18), bytes::GetU16(p + 22)};
  }
  // A header field or the used size of block b.
  int BlockField(int b, int offset) {
    const std::string f = Flushed();
    return bytes::GetS32(reinterpret_cast<const std::uint8_t*>(f.data()) + b * block_size_ + offset);
  }
  int Count(int b) { return static_cast<std::int16_t>(BlockField(b, 12) & 0xFFFF); }
  int Used(int b) {
    const int key_start = (BlockField(b, 12) >> 16) & 0xFFFF;
    const int entry = BlockField(b, 0) == -1 ? 8 : 12;
    return 16 + Count(b) * entry + block_size_ - key_start;
  }

  qvtest::TempDir dir_;
  std::string path_;
  IndexHandle* h_ = nullptr;
  int block_size_ = 512;
};

TEST_F(IndexTreeTest, FirstInsertMakesBlockOneTheRootLeaf) {
  Create(512);
  ASSERT_EQ(Insert("AREA", 0), 1);
  const Control c = ReadControl();
  EXPECT_EQ(c.root, 1);
  EXPECT_EQ(c.first_leaf, 1);
  EXPECT_EQ(c.last_leaf, 1);
  EXPECT_EQ(c.levels, 1);
  EXPECT_EQ(c.highest, 1);
  EXPECT_EQ(Flushed().size(), 1024u);
}

TEST_F(IndexTreeTest, DuplicateRules) {
  Create(512);
  ASSERT_EQ(Insert("TAG", 5), 1);
  EXPECT_EQ(Insert("tag", 6, false), -1);
  EXPECT_EQ(indexErrorClass, kIdxDuplicateKey);
  EXPECT_EQ(Insert("TAG", 5, true), -1);
  EXPECT_EQ(indexErrorClass, kIdxDuplicateEntry);
  const int used = Used(1);
  ASSERT_EQ(Insert("Tag", 6, true), 1);  // an equal key shares the copy
  EXPECT_EQ(Used(1), used + 8);
  ASSERT_EQ(Delete("TAG", 5), 1);        // and deleting one keeps the bytes
  EXPECT_EQ(Used(1), used);
  std::int32_t v;
  EXPECT_EQ(Find("TAG", &v), kFindExact);
  EXPECT_EQ(v, 6);
}

TEST_F(IndexTreeTest, DuplicateRefusedAcrossLeaves) {
  // Equal keys with many values span leaves; the refusal must see them all.
  Create(64);
  for (int v = 0; v < 30; ++v) ASSERT_EQ(Insert("K", v), 1);
  ASSERT_GT(ReadControl().levels, 1);
  EXPECT_EQ(Insert("K", 100, false), -1);
  EXPECT_EQ(indexErrorClass, kIdxDuplicateKey);
  EXPECT_EQ(Insert("K", -100, false), -1);
  EXPECT_EQ(indexErrorClass, kIdxDuplicateKey);
}

TEST_F(IndexTreeTest, FullLeafSplitsAndGrowsARoot) {
  Create(512);
  int n = 0;
  ASSERT_EQ(Insert(Numbered(std::string("KEY").append(15, 'A'), 10 + n), n), 1);
  ++n;
  // 20-byte keys: 28 bytes an entry, 17 fit into 496 bytes.
  for (; Used(1) + 28 <= 512; ++n) ASSERT_EQ(Insert(Numbered(std::string("KEY").append(15, 'A'), 10 + n), n), 1);
  EXPECT_EQ(ReadControl().levels, 1);
  ASSERT_EQ(Insert(Numbered(std::string("KEY").append(15, 'A'), 10 + n), n), 1);
  const Control c = ReadControl();
  EXPECT_EQ(c.levels, 2);
  EXPECT_EQ(c.first_leaf, 1);
  EXPECT_EQ(c.last_leaf, 2);
  EXPECT_EQ(c.root, 3);
  EXPECT_EQ(Count(3), 1);
  EXPECT_EQ(BlockField(3, 0), 1);  // first child: the old leaf
}

// Inserts in ascending order append at the right edge: each block that
// fills stays full and the next entry starts a new block, on every level.
TEST_F(IndexTreeTest, AscendingInsertsLeaveEveryBlockButTheLastFull) {
  struct Case {
    int block_size;
    int key_length;
    int keys;
  };
  for (const Case& k : {Case{512, 20, 17 * 6 + 1}, Case{64, 6, 200}}) {
    SCOPED_TRACE(k.block_size);
    if (h_) {
      ASSERT_EQ(CloseIndex(h_), 1);
    }
    Create(k.block_size);
    auto key = [&](int i) {
      std::string s = std::to_string(100000 + i);
      return std::string(static_cast<std::size_t>(k.key_length) - s.size(), 'K') + s;
    };
    for (int i = 0; i < k.keys; ++i) ASSERT_EQ(Insert(key(i), i, false), 1);
    const Control c = ReadControl();
    // Down the first children to each level's first block, then along it.
    int allocated = 0;
    int first = c.root;
    for (int level = c.levels; level >= 1; --level) {
      const bool leaf = level == 1;
      const int entry = (leaf ? 8 : 12) + k.key_length;
      for (int b = first; b != 0; b = BlockField(b, 8)) {
        ++allocated;
        if (BlockField(b, 8) != 0) {
          EXPECT_GT(Used(b) + entry, k.block_size) << "block " << b;
        } else if (leaf) {
          EXPECT_EQ(b, c.last_leaf);
        }
      }
      first = BlockField(first, 0);
    }
    EXPECT_EQ(allocated, c.highest);  // no block was freed or left behind
    std::int32_t v;
    for (int i = 0; i < k.keys; i += 7) {
      ASSERT_EQ(Find(key(i), &v), kFindExact);
      EXPECT_EQ(v, i);
    }
  }
}

TEST_F(IndexTreeTest, FullLeafShiftsIntoItsRightSibling) {
  Create(512);
  // Two leaves under one root; the left one is then filled to the brim.
  for (int i = 0; i < 45; ++i) ASSERT_EQ(Insert(Numbered("M", 100 + i), i), 1);
  Control c = ReadControl();
  ASSERT_EQ(c.levels, 2);
  const int left = c.first_leaf;
  const int right = c.last_leaf;
  for (int i = 0; Used(left) + 12 <= 512; ++i) ASSERT_EQ(Insert(Numbered("A", 100 + i), i), 1);
  c = ReadControl();
  const int highest = c.highest;
  const int right_count = Count(right);
  const int separator_offset = BlockField(c.root, 16) & 0xFFFF;
  const std::string separator_before = Flushed().substr(c.root * 512 + separator_offset, 4);
  // One more key near the end of the full leaf: entries move right.
  ASSERT_EQ(Insert("M0", 7), 1);
  c = ReadControl();
  EXPECT_EQ(c.highest, highest);  // no block allocated
  EXPECT_EQ(c.levels, 2);
  EXPECT_GT(Count(right), right_count);
  const std::string separator_after =
      Flushed().substr(c.root * 512 + (BlockField(c.root, 16) & 0xFFFF), 4);
  EXPECT_NE(separator_after, separator_before);
  // The left leaf keeps M0 and M100 on; the first entry moved heads the
  // right leaf.
  EXPECT_EQ(separator_after, Numbered("M", 100 + Count(left) - 1));
  std::int32_t v;
  EXPECT_EQ(Find("M0", &v), kFindExact);
  EXPECT_EQ(v, 7);
}

TEST_F(IndexTreeTest, DeletingTheOnlyEntryEmptiesTheIndex) {
  Create(512);
  ASSERT_EQ(Insert("ONLY", 3), 1);
  EXPECT_EQ(Delete("ONLY", 4), -1);
  EXPECT_EQ(indexErrorClass, kIdxNotFound);
  ASSERT_EQ(Delete("ONLY", 3), 1);
  Control c = ReadControl();
  EXPECT_EQ(c.root, 0);
  EXPECT_EQ(c.levels, 0);
  EXPECT_EQ(c.first_leaf, 0);
  EXPECT_EQ(c.last_leaf, 0);
  EXPECT_EQ(c.free_head, 1);
  EXPECT_EQ(BlockField(1, 0), 0);
  EXPECT_EQ(Delete("ONLY", 3), -1);
  EXPECT_EQ(indexErrorClass, kIdxDeleteFromEmpty);
  ASSERT_EQ(Insert("AGAIN", 1), 1);
  c = ReadControl();
  EXPECT_EQ(c.root, 1);
  EXPECT_EQ(c.free_head, 0);
  EXPECT_EQ(c.highest, 1);
}

TEST_F(IndexTreeTest, SmallNeighboursMergeAndTheRootShrinks) {
  Create(512);
  // Descending: inserts in ascending order would fill the first leaf.
  for (int i = 17; i >= 0; --i) ASSERT_EQ(Insert(Numbered(std::string("KEY").append(15, 'B'), 10 + i), i), 1);
  Control c = ReadControl();
  ASSERT_EQ(c.levels, 2);
  const int right = c.last_leaf;
  int i = 17;
  for (; ReadControl().levels == 2; --i) ASSERT_EQ(Delete(Numbered(std::string("KEY").append(15, 'B'), 10 + i), i), 1);
  c = ReadControl();
  EXPECT_EQ(c.levels, 1);
  EXPECT_EQ(c.root, 1);
  EXPECT_EQ(c.first_leaf, 1);
  EXPECT_EQ(c.last_leaf, 1);
  EXPECT_LT(Used(1), 372);
  // The freed blocks head the free list, each pointing at the one before.
  EXPECT_NE(c.free_head, 0);
  EXPECT_EQ(BlockField(c.free_head, 0), 0);
  EXPECT_TRUE(c.free_head == right || BlockField(c.free_head, 4) == right);
}

TEST_F(IndexTreeTest, OnlyALeafBelowTheTriggerLooksForAMerge) {
  Create(512);
  // 28 bytes an entry: two leaves of nine entries, 268 bytes each.
  auto key = [](int i) { return Numbered(std::string("KEY").append(15, 'B'), 10 + i); };
  for (int i = 17; i >= 0; --i) ASSERT_EQ(Insert(key(i), i), 1);
  Control c = ReadControl();
  ASSERT_EQ(c.levels, 2);
  const int left = c.first_leaf;
  const int right = c.last_leaf;
  ASSERT_EQ(Used(left), 268);
  ASSERT_EQ(Used(right), 268);
  // The left leaf shrinks to 128 bytes; each try below the trigger finds
  // the right one too full.
  for (int i = 0; i < 5; ++i) ASSERT_EQ(Delete(key(i), i), 1);
  ASSERT_EQ(Used(left), 128);
  // 240 bytes would merge with the left leaf into 352, but a leaf that
  // size does not look.
  ASSERT_EQ(Delete(key(17), 17), 1);
  EXPECT_EQ(Used(right), 240);
  EXPECT_EQ(ReadControl().levels, 2);
  // The next delete from the small leaf does.
  ASSERT_EQ(Delete(key(5), 5), 1);
  c = ReadControl();
  EXPECT_EQ(c.levels, 1);
  EXPECT_EQ(c.root, left);
  EXPECT_EQ(Used(left), 100 + 240 - 16);
}

TEST_F(IndexTreeTest, FullNeighboursKeepASmallLeafAsItIs) {
  Create(512);
  for (int i = 0; i < 60; ++i) ASSERT_EQ(Insert(Numbered("KEY", 1000 + i), i), 1);
  Control c = ReadControl();
  ASSERT_EQ(c.levels, 2);
  const int highest = c.highest;
  // Empty the first leaf down to one entry; its neighbour is too full to
  // take it, so nothing moves (entries are never borrowed).
  const int first = c.first_leaf;
  const int next = BlockField(first, 8);
  const int next_count = Count(next);
  ASSERT_GT(Used(next), 372 - 16);
  for (int i = 1; Count(first) > 1; ++i) ASSERT_EQ(Delete(Numbered("KEY", 1000 + i), i), 1);
  EXPECT_EQ(Count(next), next_count);
  EXPECT_EQ(ReadControl().highest, highest);
}

TEST_F(IndexTreeTest, FindsAcrossLeafBoundariesAndNegativeValues) {
  Create(64);
  for (int v = 0; v < 40; ++v) ASSERT_EQ(Insert("K", v * 2 + 5), 1);
  ASSERT_EQ(Insert("K", -1), 1);
  ASSERT_EQ(Insert("J", 1), 1);
  ASSERT_EQ(Insert("L", 2), 1);
  ASSERT_GT(ReadControl().levels, 1);
  std::int32_t v;
  EXPECT_EQ(Find("K", &v), kFindExact);  // (K, -1) is passed over
  EXPECT_EQ(v, 5);
  ASSERT_EQ(Delete("K", 5), 1);
  EXPECT_EQ(Find("K", &v), kFindExact);
  EXPECT_EQ(v, 7);
  for (int x = 3; x < 40; ++x) ASSERT_EQ(Delete("K", x * 2 + 5), 1);
  // Only (K, -1), (K, 7) and (K, 9) remain; then only (K, -1).
  ASSERT_EQ(Delete("K", 7), 1);
  ASSERT_EQ(Delete("K", 9), 1);
  EXPECT_EQ(Find("K", &v), kFindGreater);
  EXPECT_EQ(v, 2);
  EXPECT_EQ(Find("KZ", &v), kFindGreater);
  EXPECT_EQ(Find("M", &v), kFindPastEnd);
}

}  // namespace
