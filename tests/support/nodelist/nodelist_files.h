// The nodelist compiler's output in a test directory: the Version 6 pair
// NODELIST.IDX/NODELIST.DAT and the Version 7 pair NODEX.NDX/NODEX.DAT,
// laid out byte by byte from their record layouts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "indexlib/key_compare.h"

namespace qvtest {

struct Version6Node {
  std::uint16_t net = 0;
  std::uint16_t node = 0;
  std::uint16_t cost = 0;
  std::string name;  // stored NUL-terminated, cut to the record
};

// Writes one index entry and one 128-byte record per node, in order.
void WriteVersion6Nodelist(const std::string& dir, const std::vector<Version6Node>& nodes);

struct Version7Node {
  std::uint16_t zone = 0;
  std::uint16_t net = 0;
  std::uint16_t node = 0;
  std::uint16_t point = 0;  // 0: the node's own 6-byte key
  std::uint16_t cost = 0;
  std::string name;  // packed; letters are stored as capitals
  std::string first_field = "Somewhere, Earth";
  std::string second_field = "A. Sysop";
};

// The name packed three characters to a little-endian word, base 40, over
// the nodelist alphabet; padded with blanks to a whole word.
std::string PackNodexText(std::string_view text);
// One NODEX.DAT record: the 22-byte head, both fields and the packed name.
std::string Version7Record(const Version7Node& node);

// Writes NODEX.DAT with the records in order and NODEX.NDX with one key per
// node pointing at its record, inserted through the Index library in the
// order `compare` gives (the library is started for this when it is not
// running, and stopped again). Returns each record's offset in NODEX.DAT.
std::vector<std::int32_t> WriteVersion7Nodelist(const std::string& dir,
                                                const std::vector<Version7Node>& nodes,
                                                indexlib::KeyCompareFn compare);

}  // namespace qvtest
