// The buffer pool on its own: pins, reuse order, write-back, and files
// that never share a buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "indexlib/buffer_pool.h"
#include "platform/bytes/byte_field.h"
#include "tests/support/common/temp_dir.h"

namespace {

using indexlib::IndexBuffer;
using indexlib::IndexBufferPool;
using indexlib::PoolFile;

class BufferPoolTest : public ::testing::Test {
 protected:
  // A file of `blocks` blocks of 64 bytes whose block k is filled with k.
  std::string MakeFile(const std::string& name, int blocks, int block_size = 64) {
    std::string bytes(static_cast<std::size_t>(blocks * block_size), '\0');
    for (int k = 1; k < blocks; ++k)
      std::fill(bytes.begin() + k * block_size, bytes.begin() + (k + 1) * block_size, static_cast<char>(k));
    bytes::PutU16(reinterpret_cast<std::uint8_t*>(bytes.data()), static_cast<std::uint16_t>(block_size));
    return dir_.WriteFile(name, bytes);
  }
  qvtest::TempDir dir_;
};

TEST_F(BufferPoolTest, PinsUntilNoBufferIsFree) {
  auto pool = IndexBufferPool::CreateBufferPool(512, 4);
  ASSERT_NE(pool, nullptr);
  PoolFile* f = pool->OpenPoolFile(MakeFile("a.idx", 8), true);
  ASSERT_NE(f, nullptr);
  IndexBuffer* pinned[4];
  for (int k = 0; k < 4; ++k) {
    pinned[k] = pool->PinBlock(f, k + 1);
    ASSERT_NE(pinned[k], nullptr);
    EXPECT_EQ(pinned[k]->data[10], k + 1);
  }
  EXPECT_EQ(pool->PinBlock(f, 5), nullptr);
  EXPECT_EQ(indexlib::indexPoolStatus, indexlib::kPoolNoBuffer);
  // A block already in the pool is pinned again without a free buffer.
  EXPECT_EQ(pool->PinBlock(f, 2), pinned[1]);
  pool->ReleaseBlockClean(pinned[1]);
  for (IndexBuffer* b : pinned) pool->ReleaseBlockClean(b);
  EXPECT_NE(pool->PinBlock(f, 5), nullptr);
}

TEST_F(BufferPoolTest, DirtyBlockIsWrittenWhenReusedAndNotBefore) {
  auto pool = IndexBufferPool::CreateBufferPool(512, 4);
  const std::string path = MakeFile("w.idx", 8);
  PoolFile* f = pool->OpenPoolFile(path, true);
  IndexBuffer* b = pool->PinBlock(f, 1);
  b->data[20] = 0xAB;
  pool->ReleaseBlock(b, false);
  EXPECT_EQ(static_cast<std::uint8_t>(dir_.ReadFile("w.idx")[64 + 20]), 1);
  for (int k = 2; k <= 5; ++k) pool->ReleaseBlockClean(pool->PinBlock(f, k));
  EXPECT_EQ(static_cast<std::uint8_t>(dir_.ReadFile("w.idx")[64 + 20]), 0xAB);

  // A zeroed block released clean writes nothing.
  IndexBuffer* z = pool->NewZeroedBlock(f, 6);
  ASSERT_NE(z, nullptr);
  pool->ReleaseBlockClean(z);
  EXPECT_EQ(pool->WriteBackFile(f), 1);
  EXPECT_EQ(dir_.ReadFile("w.idx")[6 * 64], 6);
}

TEST_F(BufferPoolTest, FilesNeverShareABuffer) {
  auto pool = IndexBufferPool::CreateBufferPool(512, 4);
  PoolFile* a = pool->OpenPoolFile(MakeFile("a.idx", 4), true);
  PoolFile* b = pool->OpenPoolFile(MakeFile("b.idx", 4, 128), true);
  IndexBuffer* x = pool->PinBlock(a, 2);
  IndexBuffer* y = pool->PinBlock(b, 2);
  EXPECT_NE(x, y);
  pool->ReleaseBlockClean(x);
  pool->ReleaseBlockClean(y);
  // Closing a file drops its buffers: a file opened next (which may get the
  // same OS handle number) reads its own bytes.
  EXPECT_EQ(pool->ClosePoolFile(a), 1);
  PoolFile* c = pool->OpenPoolFile(MakeFile("c.idx", 4), true);
  std::string bytes = dir_.ReadFile("c.idx");
  bytes[2 * 64 + 5] = 'c';
  dir_.WriteFile("c.idx", bytes);
  IndexBuffer* z = pool->PinBlock(c, 2);
  EXPECT_EQ(z->data[5], 'c');
  pool->ReleaseBlockClean(z);
}

TEST_F(BufferPoolTest, OpenAndCloseFailures) {
  auto pool = IndexBufferPool::CreateBufferPool(512, 4);
  EXPECT_EQ(pool->OpenPoolFile(MakeFile("big.idx", 2, 1024), true), nullptr);
  EXPECT_EQ(indexlib::indexPoolStatus, indexlib::kPoolBadBlockSize);
  EXPECT_EQ(pool->OpenPoolFile(dir_ / "missing.idx", true), nullptr);
  EXPECT_EQ(indexlib::indexPoolStatus, indexlib::kPoolIoFailed);
  PoolFile* f = pool->OpenPoolFile(MakeFile("p.idx", 4), true);
  IndexBuffer* b = pool->PinBlock(f, 1);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(pool->ClosePoolFile(f), -1);
  EXPECT_EQ(indexlib::indexPoolStatus, indexlib::kPoolPinnedAtClose);
  b->data[0] = 0x55;
  pool->ReleaseBlock(b, false);  // belongs to no file now: nothing is written
  EXPECT_EQ(dir_.ReadFile("p.idx")[64], 1);
  EXPECT_EQ(pool->PinBlock(f, 1), nullptr);
  EXPECT_EQ(indexlib::indexPoolStatus, indexlib::kPoolUnknownFile);
}

TEST_F(BufferPoolTest, OpenReadsBlockZeroWithTheBlockSize) {
  auto pool = IndexBufferPool::CreateBufferPool(512, 4);
  PoolFile* f = pool->OpenPoolFile(MakeFile("a.idx", 4), true);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->block_size(), 64);
  EXPECT_EQ(pool->io_counts().block_reads, 1);
  IndexBuffer* zero = pool->PinBlock(f, 0);
  ASSERT_NE(zero, nullptr);
  EXPECT_EQ(bytes::GetU16(zero->data.data()), 64);
  EXPECT_EQ(pool->io_counts().block_reads, 1);
  pool->ReleaseBlockClean(zero);

  // With every buffer pinned the block size is read on its own.
  IndexBuffer* pinned[4];
  for (int k = 0; k < 4; ++k) pinned[k] = pool->PinBlock(f, k);
  PoolFile* g = pool->OpenPoolFile(MakeFile("b.idx", 2, 128), true);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->block_size(), 128);
  for (IndexBuffer* b : pinned) pool->ReleaseBlockClean(b);
  IndexBuffer* other = pool->PinBlock(g, 1);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->data[0], 1);
  pool->ReleaseBlockClean(other);
}

TEST_F(BufferPoolTest, TopLevelsOutliveOlderLeavesWithinTheirShare) {
  auto pool = IndexBufferPool::CreateBufferPool(512, 5);
  const std::string path = MakeFile("t.idx", 12);
  PoolFile* f = pool->OpenPoolFile(path, true);
  auto byte_of = [&](int block) { return static_cast<std::uint8_t>(dir_.ReadFile("t.idx")[block * 64 + 20]); };
  // A root (level 2) and its child (level 1), changed, then many leaves.
  for (int k = 1; k <= 2; ++k) {
    IndexBuffer* b = pool->PinBlock(f, k, 3 - k);
    b->data[20] = 0xC0;
    pool->ReleaseBlock(b, false);
  }
  for (int k = 3; k <= 10; ++k) pool->ReleaseBlockClean(pool->PinBlock(f, k, 0));
  // Neither was given up (that would have written it back).
  EXPECT_EQ(byte_of(1), 1);
  EXPECT_EQ(byte_of(2), 2);
  // The top levels keep all but three buffers; past that the least recently
  // used block of their lowest level goes first.
  pool->ReleaseBlockClean(pool->PinBlock(f, 3, 1));
  EXPECT_EQ(byte_of(2), 2);
  pool->ReleaseBlockClean(pool->PinBlock(f, 4, 1));
  EXPECT_EQ(byte_of(2), 0xC0);
  EXPECT_EQ(byte_of(1), 1);
}

TEST_F(BufferPoolTest, AFindLeavesTheTopLevelsAllButOneBuffer) {
  // A root and three blocks below it, then a run of leaves: a find works in
  // one buffer at a time, so the top four stay; an insert needs three.
  struct Case {
    int working;
    bool top_kept;
  } cases[] = {{IndexBufferPool::kFindWorkingBuffers, true},
               {IndexBufferPool::kEditWorkingBuffers, false}};
  for (const Case& c : cases) {
    auto pool = IndexBufferPool::CreateBufferPool(512, 5);
    PoolFile* f = pool->OpenPoolFile(MakeFile("t.idx", 16), true);
    pool->SetWorkingBuffers(c.working);
    pool->ReleaseBlockClean(pool->PinBlock(f, 1, 2));
    for (int k = 2; k <= 4; ++k) pool->ReleaseBlockClean(pool->PinBlock(f, k, 1));
    for (int k = 5; k <= 12; ++k) pool->ReleaseBlockClean(pool->PinBlock(f, k, 0));
    const std::int64_t reads = pool->io_counts().block_reads;
    for (int k = 1; k <= 4; ++k) pool->ReleaseBlockClean(pool->PinBlock(f, k, k == 1 ? 2 : 1));
    EXPECT_EQ(pool->io_counts().block_reads == reads, c.top_kept) << c.working;
  }
}

TEST_F(BufferPoolTest, RandomPinsKeepEveryBlockRightInPoolsOfOneToFive) {
  // Blocks 1..15 as a small tree (one at level 3, two at 2, three at 1, the
  // rest leaves), pinned, changed and released at random in every way; the
  // bytes seen and the file at the end must match a plain copy.
  auto level_of = [](int k) { return k <= 1 ? 3 : k <= 3 ? 2 : k <= 6 ? 1 : 0; };
  std::mt19937 rng(5);
  for (int count = 1; count <= 5; ++count) {
    for (int working : {IndexBufferPool::kFindWorkingBuffers, IndexBufferPool::kEditWorkingBuffers}) {
      auto pool = IndexBufferPool::CreateBufferPool(512, count);
      const std::string name = "r" + std::to_string(count) + std::to_string(working) + ".idx";
      PoolFile* f = pool->OpenPoolFile(MakeFile(name, 16), true);
      ASSERT_NE(f, nullptr);
      pool->SetWorkingBuffers(working);
      std::vector<std::uint8_t> model(16);
      for (int k = 0; k < 16; ++k) model[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(k);
      std::vector<IndexBuffer*> held;
      const std::size_t most = static_cast<std::size_t>(std::min(count, 2));
      for (int step = 0; step < 3000; ++step) {
        if (held.size() < most && rng() % 2 == 0) {
          const int k = 1 + static_cast<int>(rng() % 15);
          if (std::any_of(held.begin(), held.end(), [k](IndexBuffer* b) { return b->block == k; })) continue;
          IndexBuffer* b = pool->PinBlock(f, k, level_of(k));
          ASSERT_NE(b, nullptr) << count << " " << working << " step " << step;
          ASSERT_EQ(b->data[20], model[static_cast<std::size_t>(k)]) << count << " step " << step;
          held.push_back(b);
        } else if (!held.empty()) {
          IndexBuffer* b = held[rng() % held.size()];
          held.erase(std::find(held.begin(), held.end(), b));
          const int how = static_cast<int>(rng() % 4);
          if (how > 0) {
            b->data[20] = static_cast<std::uint8_t>(rng());
            model[static_cast<std::size_t>(b->block)] = b->data[20];
          }
          const int released = how == 0   ? pool->ReleaseBlockClean(b)
                               : how == 1 ? pool->ReleaseBlock(b, false)
                               : how == 2 ? pool->ReleaseBlock(b, true)
                                          : pool->ReleaseBlockForReuse(b);
          ASSERT_EQ(released, 1);
        }
      }
      for (IndexBuffer* b : held) pool->ReleaseBlockClean(b);
      ASSERT_EQ(pool->WriteBackFile(f), 1);
      const std::string bytes = dir_.ReadFile(name);
      for (int k = 1; k < 16; ++k)
        EXPECT_EQ(static_cast<std::uint8_t>(bytes[static_cast<std::size_t>(k * 64 + 20)]),
                  model[static_cast<std::size_t>(k)])
            << count << " " << working << " block " << k;
    }
  }
}

TEST_F(BufferPoolTest, ABlockReleasedForReuseGoesFirst) {
  auto pool = IndexBufferPool::CreateBufferPool(512, 4);
  const std::string path = MakeFile("t.idx", 12);
  PoolFile* f = pool->OpenPoolFile(path, true);
  auto byte_of = [&](int block) { return static_cast<std::uint8_t>(dir_.ReadFile("t.idx")[block * 64 + 20]); };
  IndexBuffer* done = pool->PinBlock(f, 1, 0);
  done->data[20] = 0xD0;
  for (int k = 2; k <= 4; ++k) pool->ReleaseBlockClean(pool->PinBlock(f, k, 0));
  ASSERT_EQ(pool->ReleaseBlockForReuse(done), 1);
  EXPECT_EQ(byte_of(1), 1);  // not written yet
  pool->ReleaseBlockClean(pool->PinBlock(f, 5, 0));
  EXPECT_EQ(byte_of(1), 0xD0);
  // The others are still held: pinning them reads nothing.
  const std::int64_t reads = pool->io_counts().block_reads;
  for (int k = 2; k <= 4; ++k) pool->ReleaseBlockClean(pool->PinBlock(f, k, 0));
  EXPECT_EQ(pool->io_counts().block_reads, reads);
}

}  // namespace
