#include "indexlib/index_format.h"

#include <cstring>

#include "platform/bytes/byte_field.h"

namespace indexlib {
namespace {

std::uint16_t Parity(const std::uint8_t* in) {
  std::uint16_t p = 0;
  for (int off = 0; off < kCtlParity; off += 2) p ^= bytes::GetU16(in + off);
  return p;
}

}  // namespace

void EncodeControlBlock(const ControlBlock& cb, std::uint8_t* out) {
  bytes::PutU16(out + kCtlBlockSize, cb.block_size);
  bytes::PutS32(out + kCtlRoot, cb.root);
  bytes::PutS32(out + kCtlHighest, cb.highest);
  bytes::PutS32(out + kCtlFirstLeaf, cb.first_leaf);
  bytes::PutS32(out + kCtlLastLeaf, cb.last_leaf);
  bytes::PutS32(out + kCtlFreeHead, cb.free_head);
  bytes::PutU16(out + kCtlLevels, cb.levels);
  bytes::PutU16(out + kCtlParity, Parity(out));
}

bool DecodeControlBlock(const std::uint8_t* in, ControlBlock& cb) {
  if (Parity(in) != bytes::GetU16(in + kCtlParity)) return false;
  cb.block_size = bytes::GetU16(in + kCtlBlockSize);
  cb.root = bytes::GetS32(in + kCtlRoot);
  cb.highest = bytes::GetS32(in + kCtlHighest);
  cb.first_leaf = bytes::GetS32(in + kCtlFirstLeaf);
  cb.last_leaf = bytes::GetS32(in + kCtlLastLeaf);
  cb.free_head = bytes::GetS32(in + kCtlFreeHead);
  cb.levels = bytes::GetU16(in + kCtlLevels);
  return true;
}

bool ControlBlockIsSane(const ControlBlock& cb) {
  auto link_ok = [&](std::int32_t b) { return b >= 0 && b <= cb.highest; };
  if (cb.highest < 0) return false;
  if (!link_ok(cb.root) || !link_ok(cb.first_leaf) || !link_ok(cb.last_leaf) ||
      !link_ok(cb.free_head))
    return false;
  if (cb.levels > kMaxLevels) return false;
  if ((cb.root == 0) != (cb.levels == 0)) return false;
  if (cb.root != 0 && (cb.first_leaf == 0 || cb.last_leaf == 0)) return false;
  return true;
}

void BlockView::SetChild(int i, std::int32_t v) {
  if (i < 0)
    SetFirstChild(v);
  else
    bytes::PutS32(entry(i) + kEntChild, v);
}
void BlockView::SetValue(int i, std::int32_t v) { bytes::PutS32(entry(i) + kEntValue, v); }

void BlockView::Init(std::int32_t first_child, std::int32_t prev, std::int32_t next) {
  std::memset(d_, 0, static_cast<std::size_t>(size_));
  SetFirstChild(first_child);
  SetPrev(prev);
  SetNext(next);
  SetCount(0);
  SetKeyStart(size_);
}

bool BlockView::HeaderIsWellFormed() const {
  if (FirstChild() == kFreeMark) return false;
  if (FirstChild() < kLeafMark) return false;
  const int count = Count();
  const int key_start = KeyStart();
  if (count < 0 || key_start > size_) return false;
  return kBlockHeaderSize + count * EntrySize() <= key_start;
}

bool BlockView::IsWellFormed() const {
  if (!HeaderIsWellFormed()) return false;
  const int count = Count();
  const int key_start = KeyStart();
  const int entry_size = EntrySize();
  const std::uint8_t* e = d_ + kBlockHeaderSize;
  // The keys are packed from the key-area start to the block's end in
  // entry order, an entry either sharing its predecessor's copy or having
  // its own right after it: the edits move keys on that assumption, so a
  // block that breaks it is refused before any edit. Every block read is
  // checked, so the faults are gathered without a branch per entry. Keys
  // that follow on from the key-area start with no length below zero and
  // end at the block's end lie inside the key area: no more is needed.
  int expect = key_start;
  int last_off = -1, last_len = -1;
  bool bad = false;
  for (int i = 0; i < count; ++i, e += entry_size) {
    const int off = bytes::GetS16(e + kEntKeyOffset);
    const int len = bytes::GetS16(e + kEntKeyLength);
    bad |= len < 0;
    // The first entry cannot share: a length of -1 is refused.
    const bool shares = (off == last_off) & (len == last_len);
    bad |= !shares & (off != expect);
    expect = shares ? expect : off + len;
    last_off = off;
    last_len = len;
  }
  return !bad && expect == size_;
}

}  // namespace indexlib
