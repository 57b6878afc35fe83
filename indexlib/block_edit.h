// Changes to the entries of one tree block: placing and removing one entry
// in place, and laying out a whole run of entries afresh (splits, shifts and
// merges gather the entries of several blocks into an EntryRun first).
// Neighbouring entries whose keys compare equal always share one key copy.
#pragma once

#include <cstdint>
#include <vector>

#include "indexlib/index_format.h"
#include "indexlib/key_compare.h"

namespace indexlib {

// One entry to place: key bytes, value and (inner blocks) child.
struct EntryRef {
  const std::uint8_t* key = nullptr;
  std::int16_t length = 0;
  std::int32_t value = 0;
  std::int32_t child = 0;
};

// True when `key` equals the key of entry i or of entry i - 1, so a new
// entry at index i would share that copy.
bool SharesNeighbourKey(const BlockView& b, int i, const std::uint8_t* key, int length,
                        KeyCompareFn compare);
// Bytes a new entry at index i adds to the block.
int EntryCost(const BlockView& b, int i, const EntryRef& e, KeyCompareFn compare);
// Places `e` at index i when it fits; false (block unchanged) when not.
bool PlaceEntry(BlockView& b, int i, const EntryRef& e, KeyCompareFn compare);
// Removes entry i; its key bytes go too unless a neighbour shares them.
// Inner blocks: the child of entry i goes with it.
void RemoveEntry(BlockView& b, int i);

// Entries gathered from one or more blocks, their keys copied out so that
// the blocks may be rewritten. For inner runs `first_child` is the child
// below every entry. Whether an entry shares its predecessor's key copy is
// kept as entries arrive: inside one block the shared offsets tell, only at
// the seams are keys compared.
class EntryRun {
 public:
  EntryRun(bool leaf, int block_size, KeyCompareFn compare);
  ~EntryRun();
  EntryRun(const EntryRun&) = delete;
  EntryRun& operator=(const EntryRun&) = delete;
  bool leaf() const { return leaf_; }
  int size() const { return static_cast<int>(s_.entries.size()); }
  std::int32_t first_child = 0;

  void Append(const std::uint8_t* key, int length, std::int32_t value, std::int32_t child);
  // Appends entries from..to-1 of a block.
  void AppendBlock(const BlockView& b, int from, int to);
  void Insert(int at, const EntryRef& e);
  EntryRef At(int i) const;

  // Must be called after the last change and before the sizes below.
  void Measure();
  // The size of a block holding entries from..to-1 (header included).
  int BlockBytes(int from, int to) const;
  bool Fits(int from, int to) const { return BlockBytes(from, to) <= block_size_; }

  // Writes entries from..to-1 into `b` (count, key area, entries; the gap
  // between entries and keys zeroed). Links and first child stay as they
  // are. Needs Fits(from, to).
  void WriteTo(BlockView& b, int from, int to) const;

 private:
  struct Item {
    std::size_t key_at;
    std::int16_t length;
    std::int32_t value;
    std::int32_t child;
  };
  // The run's arrays; kept between runs, as every shift and split makes one.
  struct Storage {
    std::vector<Item> entries;
    std::vector<std::uint8_t> keys;
    std::vector<int> key_prefix;  // key bytes of entries 0..i-1, shared copies once
    std::vector<char> shared;     // entry i shares entry i-1's copy
  };
  bool EqualKeys(int a, int b) const;
  bool leaf_;
  int block_size_;
  KeyCompareFn compare_;
  Storage s_;
};

}  // namespace indexlib
