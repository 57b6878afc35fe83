// The on-disk layout of an index file: the control block (block 0) and the
// tree blocks, read and written field by field. Nothing here does I/O.
#pragma once

#include <cstdint>

#include "platform/bytes/byte_field.h"

namespace indexlib {

// Block sizes an index may have; every index this system creates uses 512.
constexpr int kMinBlockSize = 37;
constexpr int kDefaultBlockSize = 512;

// Control block (first bytes of block 0; the rest of block 0 is zero).
constexpr int kControlBlockSize = 26;
constexpr int kCtlBlockSize = 0;   // u16
constexpr int kCtlRoot = 2;        // i32, 0 = empty index
constexpr int kCtlHighest = 6;     // i32, highest block allocated
constexpr int kCtlFirstLeaf = 10;  // i32
constexpr int kCtlLastLeaf = 14;   // i32
constexpr int kCtlFreeHead = 18;   // i32, 0 = no free block
constexpr int kCtlLevels = 22;     // u16, 0 empty, 1 root is a leaf
constexpr int kCtlParity = 24;     // u16, xor of the twelve words before it

// Tree block header.
constexpr int kBlkFirstChild = 0;  // i32: -1 leaf, 0 free block, else child
constexpr int kBlkPrev = 4;        // i32: previous on the level; next free in a free block
constexpr int kBlkNext = 8;        // i32
constexpr int kBlkCount = 12;      // i16
constexpr int kBlkKeyStart = 14;   // u16: lowest key byte (block size when no key)
constexpr int kBlockHeaderSize = 16;

constexpr int kLeafEntrySize = 8;    // u16 key offset, u16 key length, i32 value
constexpr int kInnerEntrySize = 12;  // the same and i32 child
constexpr int kEntKeyOffset = 0;
constexpr int kEntKeyLength = 2;
constexpr int kEntValue = 4;
constexpr int kEntChild = 8;

constexpr std::int32_t kLeafMark = -1;  // first child of a leaf
constexpr std::int32_t kFreeMark = 0;   // first child of a free block

// The tree never grows deeper than this: even 37-byte blocks hold two
// children per inner block, and block numbers are 31 bits.
constexpr int kMaxLevels = 40;

// The control block's fields, as kept in memory while the file is open.
struct ControlBlock {
  std::uint16_t block_size = 0;
  std::int32_t root = 0;
  std::int32_t highest = 0;
  std::int32_t first_leaf = 0;
  std::int32_t last_leaf = 0;
  std::int32_t free_head = 0;
  std::uint16_t levels = 0;
  bool operator==(const ControlBlock&) const = default;
};

// Writes the 26-byte control block with a freshly computed parity.
void EncodeControlBlock(const ControlBlock& cb, std::uint8_t* out);
// Reads the 26-byte control block; false when its parity is wrong.
bool DecodeControlBlock(const std::uint8_t* in, ControlBlock& cb);
// True when the fields describe a tree that the block numbers can hold:
// every link within 0..highest, levels within bounds, root 0 exactly when
// the index is empty.
bool ControlBlockIsSane(const ControlBlock& cb);

// The maximum size of a merged block: three quarters of a block.
inline int MergeThreshold(int block_size) { return (block_size * 3 - 48) / 4; }
// A delete tries a merge only for a block below this size: one that merges
// with a neighbour no fuller than itself. A block between this and the
// threshold rarely finds a neighbour small enough, and looking costs a
// read of that neighbour on nearly every delete.
inline int MergeTrigger(int block_size) { return (MergeThreshold(block_size) + kBlockHeaderSize) / 2; }
// The longest key one block can hold.
inline int MaxKeyLength(int block_size) { return block_size - 28; }

// A view of one tree block in a buffer. Accessors read the fields where they
// lie; the checker below must have accepted the block before entries are read.
class BlockView {
 public:
  BlockView(std::uint8_t* data, int block_size) : d_(data), size_(block_size) {}

  std::uint8_t* data() const { return d_; }
  int size() const { return size_; }

  // The accessors run inside every search step: defined here to inline.
  std::int32_t FirstChild() const { return bytes::GetS32(d_ + kBlkFirstChild); }
  std::int32_t Prev() const { return bytes::GetS32(d_ + kBlkPrev); }
  std::int32_t Next() const { return bytes::GetS32(d_ + kBlkNext); }
  int Count() const { return bytes::GetS16(d_ + kBlkCount); }
  int KeyStart() const { return bytes::GetS16(d_ + kBlkKeyStart); }
  bool IsLeaf() const { return FirstChild() == kLeafMark; }
  int EntrySize() const { return IsLeaf() ? kLeafEntrySize : kInnerEntrySize; }

  void SetFirstChild(std::int32_t v) { bytes::PutS32(d_ + kBlkFirstChild, v); }
  void SetPrev(std::int32_t v) { bytes::PutS32(d_ + kBlkPrev, v); }
  void SetNext(std::int32_t v) { bytes::PutS32(d_ + kBlkNext, v); }
  void SetCount(int v) { bytes::PutS16(d_ + kBlkCount, static_cast<std::int16_t>(v)); }
  void SetKeyStart(int v) { bytes::PutU16(d_ + kBlkKeyStart, static_cast<std::uint16_t>(v)); }

  int KeyOffset(int i) const { return bytes::GetS16(entry(i) + kEntKeyOffset); }
  int KeyLength(int i) const { return bytes::GetS16(entry(i) + kEntKeyLength); }
  const std::uint8_t* Key(int i) const { return d_ + KeyOffset(i); }
  std::int32_t Value(int i) const { return bytes::GetS32(entry(i) + kEntValue); }
  // The child of inner entry i; i = -1 gives the first child.
  std::int32_t Child(int i) const { return i < 0 ? FirstChild() : bytes::GetS32(entry(i) + kEntChild); }
  void SetChild(int i, std::int32_t v);
  void SetValue(int i, std::int32_t v);

  // Bytes in use: header, entries and key area.
  int Used() const { return kBlockHeaderSize + Count() * EntrySize() + (size_ - KeyStart()); }

  // Makes an empty leaf or an inner block whose only link is `first_child`.
  void Init(std::int32_t first_child, std::int32_t prev, std::int32_t next);

  // True when the header and every entry lie inside the block: a tree block
  // (leaf or inner), count and key-area start in range, each key inside the
  // key area, and the keys packed in entry order up to the block's end.
  // Only a block that passed this is read further.
  bool IsWellFormed() const;
  // The header part of that check alone: kind, count and key-area start.
  bool HeaderIsWellFormed() const;

 private:
  std::uint8_t* entry(int i) const { return d_ + kBlockHeaderSize + i * EntrySize(); }
  std::uint8_t* d_;
  int size_;
};

}  // namespace indexlib
