// Index files byte for byte, independent of the library: a builder that
// lays blocks out as the format describes them, and a checker that reads a
// file back and verifies every structural rule of the tree.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "indexlib/key_compare.h"

namespace qvtest {

struct ImageEntry {
  std::string key;
  std::int32_t value = 0;
  std::int32_t child = 0;  // inner entries only
};

// Builds an index file in memory. Blocks are numbered from 1; keys are
// packed in entry order at the end of each block, and neighbours whose keys
// are byte-equal share one copy.
class IndexImageBuilder {
 public:
  explicit IndexImageBuilder(int block_size);
  void SetControl(std::int32_t root, std::int32_t first_leaf, std::int32_t last_leaf,
                  std::int32_t free_head, std::uint16_t levels);
  void AddLeaf(std::int32_t block, std::int32_t prev, std::int32_t next,
               const std::vector<ImageEntry>& entries);
  void AddInner(std::int32_t block, std::int32_t first_child, std::int32_t prev,
                std::int32_t next, const std::vector<ImageEntry>& entries);
  void AddFree(std::int32_t block, std::int32_t next_free);
  // The raw bytes of a block (block 0 included), for damaging a file.
  std::uint8_t* BlockBytes(std::int32_t block);
  // The file; the control block's highest block is the last block added.
  std::string Bytes() const;

 private:
  void Grow(std::int32_t block);
  void Control();
  int block_size_;
  std::vector<std::uint8_t> image_;
  std::int32_t root_ = 0, first_leaf_ = 0, last_leaf_ = 0, free_head_ = 0;
  std::uint16_t levels_ = 0;
};

// Reads an index file and checks it: control-block parity and links, one
// chain per level from its first to its last block, children in chain
// order, leaves all on the bottom level, entries in order with separators
// that bound their subtrees, shared key copies exactly where neighbours are
// equal, packed key areas with a zero gap, and every block either in the
// tree or on the free list. On success fills `entries` with the leaf entries
// in order; on failure returns false with a reason in `error`.
bool CheckIndexFile(const std::string& path, indexlib::KeyCompareFn compare,
                    std::vector<ImageEntry>* entries, std::string* error);

}  // namespace qvtest
