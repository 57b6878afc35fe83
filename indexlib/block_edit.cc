/*
 * Edits the entries of one block in place and lays out runs of entries afresh. A block holds its
 * header, then the entry array growing upward, then a gap, then the key bytes at the end. Keys lie
 * in entry order, so the key start drops as keys are added, and equal neighbours point at the same
 * bytes. PlaceEntry and RemoveEntry shift both areas and correct the stored offsets. For larger
 * changes, an EntryRun gathers entries, Measure sums their key bytes, and WriteTo writes a range
 * out in the same layout.
 */
#include "indexlib/block_edit.h"

#include <cstring>

#include "platform/bytes/byte_field.h"

namespace indexlib {
namespace {

// Entries have a fixed size within a block, so their position follows from the index alone. An
// index equal to the count gives the place just past the last entry.
std::uint8_t* EntryAt(const BlockView& b, int i) {
  return b.data() + kBlockHeaderSize + i * b.EntrySize();
}

// Writes the fields only; the key bytes must already be in place at key_offset. Leaf entries have
// no child field, so writing one there would run into the next entry.
void WriteEntryFields(const BlockView& b, int i, int key_offset, int length, std::int32_t value,
                      std::int32_t child) {
  std::uint8_t* p = EntryAt(b, i);
  bytes::PutU16(p + kEntKeyOffset, static_cast<std::uint16_t>(key_offset));
  bytes::PutU16(p + kEntKeyLength, static_cast<std::uint16_t>(length));
  bytes::PutS32(p + kEntValue, value);
  if (!b.IsLeaf()) bytes::PutS32(p + kEntChild, child);
}

}  // namespace

// Index i may equal the count, as for an entry added at the end; then only the entry before it is
// compared.
bool SharesNeighbourKey(const BlockView& b, int i, const std::uint8_t* key, int length,
                        KeyCompareFn compare) {
  const auto len = static_cast<std::int16_t>(length);
  if (i < b.Count() &&
      compare(key, len, b.Key(i), static_cast<std::int16_t>(b.KeyLength(i))) == 0)
    return true;
  return i > 0 &&
         compare(key, len, b.Key(i - 1), static_cast<std::int16_t>(b.KeyLength(i - 1))) == 0;
}

int EntryCost(const BlockView& b, int i, const EntryRef& e, KeyCompareFn compare) {
  return b.EntrySize() + (SharesNeighbourKey(b, i, e.key, e.length, compare) ? 0 : e.length);
}

// Each of the three cases tests the room before the first write, which is what keeps the block
// unchanged on false. An entry that shares a neighbour's copy costs only its fixed size.
bool PlaceEntry(BlockView& b, int i, const EntryRef& e, KeyCompareFn compare) {
  const int count = b.Count();
  const int es = b.EntrySize();
  int key_offset;
  if (i < count && compare(e.key, e.length, b.Key(i),
                           static_cast<std::int16_t>(b.KeyLength(i))) == 0) {
    key_offset = b.KeyOffset(i);
    if (b.Used() + es > b.size()) return false;
  } else if (i > 0 && compare(e.key, e.length, b.Key(i - 1),
                              static_cast<std::int16_t>(b.KeyLength(i - 1))) == 0) {
    key_offset = b.KeyOffset(i - 1);
    if (b.Used() + es > b.size()) return false;
  } else {
    if (b.Used() + es + e.length > b.size()) return false;
    // The new key goes right below the key of the entry now at i; the keys
    // of the entries before it move down to make room.
    const int end = i < count ? b.KeyOffset(i) : b.size();
    // Example: the key start is 480, the key of entry i is at 496 and the new key has 6 bytes.
    // Bytes 480..495 move to 474..489, the new key fills 490..495 and the key start becomes 474.
    const int start = b.KeyStart();
    std::memmove(b.data() + start - e.length, b.data() + start,
                 static_cast<std::size_t>(end - start));
    // Empty keys of the entries before i sit where the next key starts.
    for (int j = 0; j < i; ++j) {
      // Hence the test is off <= end and not off < end: an empty key at 496 must follow to 490,
      // where the new key now starts.
      const int off = b.KeyOffset(j);
      if (off <= end) bytes::PutU16(EntryAt(b, j) + kEntKeyOffset,
                                   static_cast<std::uint16_t>(off - e.length));
    }
    b.SetKeyStart(start - e.length);
    key_offset = end - e.length;
    // The keys have already moved here, so e.key must not point into the moved part of this same
    // block.
    if (e.length > 0) std::memcpy(b.data() + key_offset, e.key, static_cast<std::size_t>(e.length));
  }
  // Opens the slot for the new entry. The count still has its old value, so count - i entries move
  // up; with i equal to the count nothing moves.
  std::memmove(EntryAt(b, i + 1), EntryAt(b, i), static_cast<std::size_t>((count - i) * es));
  WriteEntryFields(b, i, key_offset, e.length, e.value, e.child);
  b.SetCount(count + 1);
  return true;
}

// Expects i to be an existing entry. The key area is closed up first, while the entry array still
// has its old indexes, and the array after that.
void RemoveEntry(BlockView& b, int i) {
  const int count = b.Count();
  const int es = b.EntrySize();
  const int off = b.KeyOffset(i);
  const int len = b.KeyLength(i);
  // Both offset and length must match: an empty key has the same offset as the key that follows it
  // without sharing its bytes.
  auto same_copy = [&](int j) { return b.KeyOffset(j) == off && b.KeyLength(j) == len; };
  const bool shared = (i > 0 && same_copy(i - 1)) || (i + 1 < count && same_copy(i + 1));
  if (!shared && len > 0) {
    const int start = b.KeyStart();
    // Example: with the key start at 480 and a 6-byte key at 490, bytes 480..489 move to 486..495,
    // 480..485 are zeroed and the key start becomes 486.
    std::memmove(b.data() + start + len, b.data() + start, static_cast<std::size_t>(off - start));
    std::memset(b.data() + start, 0, static_cast<std::size_t>(len));
    for (int j = 0; j < count; ++j) {
      const int o = b.KeyOffset(j);
      // Entries before i move when their offset is at most off, since an empty key there may sit
      // exactly at off. After i, only a key lying below the removed one moves.
      if (j < i ? o <= off : (j > i && o < off))
        bytes::PutU16(EntryAt(b, j) + kEntKeyOffset, static_cast<std::uint16_t>(o + len));
    }
    b.SetKeyStart(start + len);
  }
  std::memmove(EntryAt(b, i), EntryAt(b, i + 1), static_cast<std::size_t>((count - i - 1) * es));
  // The slot left over at the end is zeroed, so that the gap between entries and keys holds no old
  // entry.
  std::memset(EntryAt(b, count - 1), 0, static_cast<std::size_t>(es));
  b.SetCount(count - 1);
}

namespace {

// Arrays of finished runs, for the next run to reuse (single-threaded, as
// the whole library).
template <typename Storage>
std::vector<Storage>& SpareStorage() {
  static std::vector<Storage> spare;
  return spare;
}

}  // namespace

// Takes over the arrays of an earlier run if there are some. They still hold that run's contents;
// clearing them drops the contents but keeps the memory.
EntryRun::EntryRun(bool leaf, int block_size, KeyCompareFn compare)
    : leaf_(leaf), block_size_(block_size), compare_(compare) {
  auto& spare = SpareStorage<Storage>();
  if (!spare.empty()) {
    s_ = std::move(spare.back());
    spare.pop_back();
  }
  s_.entries.clear();
  s_.keys.clear();
  s_.shared.clear();
  s_.key_prefix.clear();
}

// At most four sets of arrays are kept; beyond that they are freed with the run.
EntryRun::~EntryRun() {
  auto& spare = SpareStorage<Storage>();
  if (spare.size() < 4) spare.push_back(std::move(s_));
}

bool EntryRun::EqualKeys(int a, int b) const {
  const EntryRef x = At(a);
  const EntryRef y = At(b);
  return compare_(x.key, x.length, y.key, y.length) == 0;
}

// The key is copied into the run even if it equals the one before; only the shared flag records
// that, and WriteTo then leaves the second copy out. The key must not point into this run's own
// key bytes, which may be moved as they grow.
void EntryRun::Append(const std::uint8_t* key, int length, std::int32_t value,
                      std::int32_t child) {
  s_.entries.push_back({s_.keys.size(), static_cast<std::int16_t>(length), value, child});
  s_.keys.insert(s_.keys.end(), key, key + length);
  const int i = size() - 1;
  s_.shared.push_back(i > 0 && EqualKeys(i - 1, i) ? 1 : 0);
}

void EntryRun::AppendBlock(const BlockView& b, int from, int to) {
  if (to <= from) return;
  // The block's key bytes in one copy; entries point into it, so copies
  // shared in the block stay shared.
  const int start = b.KeyStart();
  const std::size_t base = s_.keys.size();
  // Bytes of entries outside from..to are copied too. They do no harm to the sizes, which are
  // summed from entry lengths and not from this array.
  s_.keys.insert(s_.keys.end(), b.data() + start, b.data() + b.size());
  const bool inner = !b.IsLeaf();
  const int first = size();
  for (int i = from; i < to; ++i) {
    const int offset = b.KeyOffset(i);
    // Turns a block offset into a position in the run: with base 100 and the key start at 480, a
    // key at 490 is found at 110.
    s_.entries.push_back({base + static_cast<std::size_t>(offset - start),
                          static_cast<std::int16_t>(b.KeyLength(i)), b.Value(i), inner ? b.Child(i) : 0});
    const bool same_copy = i > from && offset == b.KeyOffset(i - 1) && b.KeyLength(i) == b.KeyLength(i - 1);
    s_.shared.push_back(same_copy ? 1 : 0);
  }
  // The block before the seam has its own copies, so offsets say nothing here and the bytes are
  // compared.
  if (first > 0) s_.shared[static_cast<std::size_t>(first)] = EqualKeys(first - 1, first) ? 1 : 0;
}

// The new key goes to the end of the key bytes, as key_at lets them lie in a different order from
// the entries. Only two flags can change: that of the new entry and that of the one after it,
// whose predecessor is now different.
void EntryRun::Insert(int at, const EntryRef& e) {
  s_.entries.insert(s_.entries.begin() + at, Item{s_.keys.size(), e.length, e.value, e.child});
  s_.keys.insert(s_.keys.end(), e.key, e.key + e.length);
  s_.shared.insert(s_.shared.begin() + at, 0);
  if (at > 0) s_.shared[static_cast<std::size_t>(at)] = EqualKeys(at - 1, at) ? 1 : 0;
  if (at + 1 < size()) s_.shared[static_cast<std::size_t>(at) + 1] = EqualKeys(at, at + 1) ? 1 : 0;
}

// The returned key points into the run's own array, so it holds only until the next Append,
// AppendBlock or Insert.
EntryRef EntryRun::At(int i) const {
  const Item& it = s_.entries[static_cast<std::size_t>(i)];
  return {s_.keys.data() + it.key_at, it.length, it.value, it.child};
}

// Example: lengths 4, 4 and 6, the second entry sharing the first one's copy, give the sums 0, 4,
// 4, 10.
void EntryRun::Measure() {
  const int n = size();
  s_.key_prefix.assign(static_cast<std::size_t>(n) + 1, 0);
  for (int i = 0; i < n; ++i) {
    const auto u = static_cast<std::size_t>(i);
    s_.key_prefix[u + 1] = s_.key_prefix[u] + (s_.shared[u] ? 0 : s_.entries[u].length);
  }
}

// In the example at Measure, entries 1..2 have 10 - 4 = 6 key bytes by the sums. Entry 1 loses its
// partner in this block, so its 4 bytes are added back, making 10.
int EntryRun::BlockBytes(int from, int to) const {
  const int es = leaf_ ? kLeafEntrySize : kInnerEntrySize;
  if (to <= from) return kBlockHeaderSize;
  int keys = s_.key_prefix[static_cast<std::size_t>(to)] - s_.key_prefix[static_cast<std::size_t>(from)];
  // The first entry of a block never shares: it holds its own copy.
  if (s_.shared[static_cast<std::size_t>(from)]) keys += s_.entries[static_cast<std::size_t>(from)].length;
  return kBlockHeaderSize + (to - from) * es + keys;
}

// The block must be of the run's own kind, leaf or inner, because the key size is found by taking
// off the block's entry size. An empty range leaves the count 0 and the key start at the block's
// end.
void EntryRun::WriteTo(BlockView& b, int from, int to) const {
  const int n = to > from ? to - from : 0;
  const int key_bytes = BlockBytes(from, to) - kBlockHeaderSize - n * b.EntrySize();
  const int key_start = b.size() - key_bytes;
  b.SetCount(n);
  b.SetKeyStart(key_start);
  std::memset(b.data() + kBlockHeaderSize, 0, static_cast<std::size_t>(key_start - kBlockHeaderSize));
  int pos = key_start;
  int last_offset = key_start;
  for (int i = 0; i < n; ++i) {
    const EntryRef e = At(from + i);
    int offset;
    // The first entry writes its own copy even if flagged. In a chain of equal keys each later one
    // takes over last_offset, so they end at the same copy.
    if (i > 0 && s_.shared[static_cast<std::size_t>(from + i)]) {
      offset = last_offset;
    } else {
      // An empty key gets the position where the next key will start, the convention that the
      // in-place edits rely on.
      offset = pos;
      if (e.length > 0) std::memcpy(b.data() + pos, e.key, static_cast<std::size_t>(e.length));
      pos += e.length;
    }
    WriteEntryFields(b, i, offset, e.length, e.value, e.child);
    last_offset = offset;
  }
}

}  // namespace indexlib
