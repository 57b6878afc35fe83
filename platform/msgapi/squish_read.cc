// The reads of a base: its view by number, kept up to date from the
// header and the index, and its messages, read afresh without the area
// lock and through one buffer under it.
#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <unordered_set>

#include "platform/bytes/byte_field.h"
#include "platform/msgapi/msg_error.h"
#include "platform/msgapi/squish_base.h"

namespace msgapi {
namespace {

std::string At(std::uint32_t offset) { return " at offset " + std::to_string(offset); }

bool Damaged(const std::string& what, std::uint32_t offset) { return Fail(MsgError::kDamaged, what + At(offset)); }

// Index entries that can stand as they are: each names a frame, and the
// ids rise.
bool RisingIds(const std::vector<IndexRecord>& entries) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].offset == 0 || entries[i].uid == kInvalidUid) return false;
    if (i > 0 && entries[i].uid <= entries[i - 1].uid) return false;
  }
  return true;
}

}  // namespace

// `size` bytes of the data file from `offset`: read afresh into scratch_
// without the lock; under it, from the buffer, which is filled from there
// when it does not hold them. Null (with the error set) on failure. The
// bytes stay valid until the next call.
const std::uint8_t* SquishBase::Bytes(std::uint64_t offset, std::size_t size) {
  if (!Held() || size > kReadBufferSize) {
    scratch_.resize(size);
    return ReadAt(sqd_, offset, scratch_.data(), size) ? scratch_.data() : nullptr;
  }
  if (offset >= buffer_at_ && offset + size <= buffer_at_ + buffer_length_) return &buffer_[offset - buffer_at_];
  return FillBuffer(offset, size);
}

// Nobody writes under the lock: a read that comes back short is where the
// file ends.
const std::uint8_t* SquishBase::FillBuffer(std::uint64_t offset, std::size_t size) {
  buffer_.resize(kReadBufferSize);
  const std::int64_t got = sqd_.ReadAtOnce(buffer_.data(), buffer_.size(), static_cast<std::int64_t>(offset));
  buffer_at_ = offset;
  buffer_length_ = got < 0 ? 0 : static_cast<std::size_t>(got);
  if (got < 0) {
    Fail(MsgError::kFileError, "cannot read " + name_ + ".SQD: " + std::strerror(errno));
    return nullptr;
  }
  if (buffer_length_ < size) {
    Fail(MsgError::kDamaged, "data past the end of the file in " + name_);
    return nullptr;
  }
  return buffer_.data();
}

bool SquishBase::RereadHeader() {
  std::uint8_t image[kBaseHeaderSize];
  const std::int64_t got = sqd_.ReadAt(image, sizeof image, 0);
  if (got < 0) return Fail(MsgError::kFileError, "cannot read " + name_ + ".SQD: " + std::strerror(errno));
  // A view rebuilt from the chain was made while a writer was between the
  // header and the rest: its remaining writes change only the sizes.
  if (current_ && got == static_cast<std::int64_t>(kBaseHeaderSize) &&
      std::memcmp(image, header_.raw.data(), kBaseHeaderSize) == 0 && (!rebuilt_ || Sizes() == rebuilt_from_)) {
    trusted_ = Held();
    return true;
  }
  return Reload(image, static_cast<std::size_t>(got));
}

// The header has changed (or was never read): the view is made again from
// the index, or from the chain when the index does not match the count.
bool SquishBase::Reload(const std::uint8_t* image, std::size_t got, bool looked_again) {
  current_ = trusted_ = false;
  DropBuffer();
  if (!TakeDataSize()) return false;
  if (got == 0) {
    // Created by another process that has not yet written its header.
    header_ = BaseHeader{};
  } else if (got < kBaseHeaderSize) {
    return Fail(MsgError::kDamaged, name_ + ".SQD is shorter than its header");
  } else {
    DecodeBaseHeader(image, header_);
  }
  if (header_.length != kBaseHeaderSize || header_.frameHeaderSize != kFrameHeaderSize)
    return Fail(MsgError::kDamaged, name_ + ".SQD has an unknown header layout");
  const std::int64_t index_size = sqi_.Size();
  if (index_size < 0) return Fail(MsgError::kFileError, "cannot read " + name_ + ".SQI");
  const std::uint64_t entries = static_cast<std::uint64_t>(index_size) / kIndexRecordSize;
  const bool whole_index = entries == header_.numMessages && index_size % kIndexRecordSize == 0;
  // Without the lock a writer may have moved on between the header and the
  // index's size: when the header reads otherwise now, the view is made
  // from that instead of from the chain.
  if (!whole_index && !Held() && !looked_again) {
    std::uint8_t now[kBaseHeaderSize];
    const std::int64_t again = sqd_.ReadAt(now, sizeof now, 0);
    if (again == static_cast<std::int64_t>(got) && std::memcmp(now, image, got) != 0) return Reload(now, got, true);
  }
  rebuilt_from_ = {static_cast<std::int64_t>(sqd_size_), index_size};
  if (!(whole_index ? LoadIndex(static_cast<std::uint64_t>(index_size)) : RebuildView())) return false;
  // A header not yet written is looked for again at the next call.
  current_ = got != 0;
  trusted_ = current_ && Held();
  return true;
}

// Reads what the index holds of its first `expected` bytes: a file cut
// since its size was taken gives fewer entries. On a little-endian host the
// file's records are laid out as IndexRecord is, so they are read straight
// into `out` with no pass to decode them: a write loads the view again,
// under the lock, whenever another writer wrote since.
bool SquishBase::ReadIndexFile(std::vector<IndexRecord>& out, std::uint64_t expected) {
  constexpr bool kAsStored = std::endian::native == std::endian::little;
  static_assert(!kAsStored || (sizeof(IndexRecord) == kIndexRecordSize && offsetof(IndexRecord, offset) == 0 &&
                               offsetof(IndexRecord, uid) == 4 && offsetof(IndexRecord, hash) == 8 &&
                               std::is_trivially_copyable_v<IndexRecord>));
  const auto count = static_cast<std::size_t>(expected / kIndexRecordSize);
  // Room for the entry a write adds, so that it is not copied whole while
  // the base is locked.
  out.reserve(count + 1);
  out.resize(count);
  void* into = out.data();
  if constexpr (!kAsStored) {
    scratch_.resize(count * kIndexRecordSize);
    into = scratch_.data();
  }
  const std::int64_t got = sqi_.ReadAt(into, count * kIndexRecordSize, 0);
  if (got < 0) return Fail(MsgError::kFileError, "cannot read " + name_ + ".SQI: " + std::strerror(errno));
  out.resize(static_cast<std::size_t>(got) / kIndexRecordSize);
  if constexpr (!kAsStored) {
    for (std::size_t i = 0; i < out.size(); ++i) DecodeIndexRecord(&scratch_[i * kIndexRecordSize], out[i]);
  }
  return true;
}

bool SquishBase::LoadIndex(std::uint64_t index_size) {
  rebuilt_ = false;
  if (!ReadIndexFile(view_, index_size)) return false;
  // The file may have changed since its size was taken; the header's count
  // is what the view holds.
  if (view_.size() != index_size / kIndexRecordSize || view_.size() != header_.numMessages) return RebuildView();
  return true;
}

// The size is taken again before a frame counts as outside the file: a
// writer may have written its header before the frame.
bool SquishBase::FileHolds(std::uint64_t end) {
  return end <= sqd_size_ || (TakeDataSize() && end <= sqd_size_);
}

bool SquishBase::FrameInFile(std::uint32_t offset) {
  if (offset < kBaseHeaderSize || !FileHolds(std::uint64_t{offset} + kFrameHeaderSize))
    return Damaged("frame offset outside " + name_ + ".SQD", offset);
  return true;
}

bool SquishBase::ReadFrame(std::uint32_t offset, std::uint16_t type, FrameHeader& out) {
  if (!FrameInFile(offset)) return false;
  const std::uint8_t* image = Bytes(offset, kFrameHeaderSize);
  return image != nullptr && CheckFrameHeader(offset, type, image, out);
}

// `image` is the frame header at `offset`: a frame of `type` inside the file.
bool SquishBase::CheckFrameHeader(std::uint32_t offset, std::uint16_t type, const std::uint8_t* image,
                                  FrameHeader& out) {
  DecodeFrameHeader(image, out);
  if (out.signature != kFrameSignature) return Damaged("no frame", offset);
  if (out.type != type) return Damaged("frame of the wrong kind", offset);
  const std::uint64_t end = std::uint64_t{offset} + kFrameHeaderSize;
  if (type == kFrameFree) {
    if (!FileHolds(end + out.frameLength)) return Damaged("free frame past the end of the file", offset);
    return true;
  }
  if (out.messageLength < kStoredHeaderSize || out.controlLength > out.messageLength - kStoredHeaderSize)
    return Damaged("message lengths do not add up", offset);
  if (!FileHolds(end + out.messageLength)) return Damaged("message past the end of the file", offset);
  return true;
}

bool SquishBase::ReadStoredHeader(std::uint32_t frame, SquishMessageHeader& out) {
  const std::uint8_t* image = Bytes(std::uint64_t{frame} + kFrameHeaderSize, kStoredHeaderSize);
  if (image == nullptr) return false;
  DecodeStoredHeader(image, out);
  return true;
}

// Walks the chain for as many messages as the header counts. An index
// shorter than the count (a writer between its commit and its index entry,
// or stopped there) holds the first messages as they are: the walk starts
// after its last entry. An index longer than the count (a removal between
// its commit and the index) may hold a message that is gone: the walk then
// starts from the first frame. Ids come from the stored headers; a frame
// without one gets the id its index entry had or the next one up, so the
// view stays in rising order.
bool SquishBase::RebuildView() {
  view_.clear();
  rebuilt_ = true;
  std::vector<IndexRecord> old;
  const std::int64_t index_size = sqi_.Size();
  if (index_size < 0) return Fail(MsgError::kFileError, "cannot read " + name_ + ".SQI");
  if (!ReadIndexFile(old, static_cast<std::uint64_t>(index_size))) return false;
  // A writer seen between its commit and its index entry has most often
  // written the entry by now: an index that holds the header's count and
  // ends at its last frame is taken as a whole index is, instead of a walk
  // over every frame of the base.
  if (!old.empty() && old.size() == header_.numMessages && old.back().offset == header_.lastFrame &&
      RisingIds(old)) {
    view_ = std::move(old);
    rebuilt_ = false;
    return true;
  }
  std::unordered_set<std::uint32_t> seen;
  std::uint32_t offset = header_.numMessages ? header_.firstFrame : 0;
  std::uint32_t prev = 0;
  if (!old.empty() && old.size() < header_.numMessages && RisingIds(old)) {
    view_ = old;
    for (const IndexRecord& entry : view_) seen.insert(entry.offset);
    prev = old.back().offset;
    FrameHeader last;
    offset = prev == header_.lastFrame || !ReadFrame(prev, kFrameNormal, last) ? 0 : last.next;
  }
  while (offset != 0 && view_.size() < header_.numMessages && seen.insert(offset).second) {
    FrameHeader frame;
    SquishMessageHeader stored;
    if (!ReadFrame(offset, kFrameNormal, frame) || frame.prev != prev || !ReadStoredHeader(offset, stored))
      break;  // the messages before the damage stay readable
    const std::uint32_t floor = view_.empty() ? 0 : view_.back().uid;
    std::uint32_t uid = floor + 1;
    if ((stored.attributes & kAttrUniqueId) && stored.uniqueId > floor) {
      uid = stored.uniqueId;
    } else if (view_.size() < old.size() && old[view_.size()].offset == offset && old[view_.size()].uid > floor) {
      uid = old[view_.size()].uid;
    }
    view_.push_back(IndexRecord{offset, uid, IndexHash(stored)});
    if (offset == header_.lastFrame) break;
    prev = offset;
    offset = frame.next;
  }
  ClearError();
  return true;
}

bool SquishBase::Entry(std::uint32_t number, IndexRecord& out) {
  if (number == 0 || number > Count()) return Fail(MsgError::kNoSuchMessage, "no message " + std::to_string(number));
  out = view_[number - 1];
  return true;
}

// Afresh without the lock: another writer may store a message again in
// its frame with new lengths and leave the header as it was.
bool SquishBase::Locate(std::uint32_t number, FrameRef& out, SquishMessageHeader* stored) {
  IndexRecord entry;
  if (!Entry(number, entry)) return false;
  if (entry.offset == 0 || entry.uid == kInvalidUid)
    return Fail(MsgError::kNoSuchMessage, "message " + std::to_string(number) + " is marked invalid");
  out.offset = entry.offset;
  if (!FrameInFile(entry.offset)) return false;
  const std::uint8_t* image = Bytes(entry.offset, kFrameHeaderSize + kStoredHeaderSize);
  if (image == nullptr || !CheckFrameHeader(entry.offset, kFrameNormal, image, out.frame)) return false;
  out.uid = StoredUniqueId(image + kFrameHeaderSize);
  if (stored) DecodeStoredHeader(image + kFrameHeaderSize, *stored);
  return true;
}

bool SquishBase::Unchanged(const FrameRef& ref, SquishMessageHeader* stored) {
  const std::uint8_t* image = Bytes(ref.offset, kFrameHeaderSize + kStoredHeaderSize);
  return image != nullptr && CheckFrame(ref, image, stored);
}

// `image` holds the frame header and stored header now at ref.offset.
bool SquishBase::CheckFrame(const FrameRef& ref, const std::uint8_t* image, SquishMessageHeader* stored) {
  FrameHeader now;
  DecodeFrameHeader(image, now);
  if (now.signature != kFrameSignature) return Damaged("no frame", ref.offset);
  const bool same_id = ref.uid == 0 || StoredUniqueId(image + kFrameHeaderSize) == ref.uid;
  if (now.type != kFrameNormal || now.messageLength != ref.frame.messageLength ||
      now.controlLength != ref.frame.controlLength || !same_id)
    return Fail(MsgError::kNoSuchMessage, "the message was removed by another writer" + At(ref.offset));
  if (stored) DecodeStoredHeader(image + kFrameHeaderSize, *stored);
  return true;
}

std::uint32_t SquishBase::UidToNumber(std::uint32_t uid, int mode) {
  // The first entry whose id is >= uid: ids rise through the view.
  const auto first = std::lower_bound(view_.begin(), view_.end(), uid,
                                      [](const IndexRecord& entry, std::uint32_t id) { return entry.uid < id; });
  const auto low = static_cast<std::uint32_t>(first - view_.begin()) + 1;
  if (first != view_.end() && first->uid == uid) return low;
  switch (mode) {
    case kUidNextAbove:
      return first != view_.end() ? low : 0;
    case kUidNextBelow:
      return low - 1;
    default:
      Fail(MsgError::kNoSuchMessage, "no message with id " + std::to_string(uid));
      return 0;
  }
}

// Another writer may store a message again in its own frame with new
// lengths (its id stays): that is still the message, now this long.
bool SquishBase::RewrittenInPlace(const FrameRef& ref, const std::uint8_t* image) {
  FrameHeader now;
  DecodeFrameHeader(image, now);
  return ref.uid != 0 && now.signature == kFrameSignature && now.type == kFrameNormal &&
         StoredUniqueId(image + kFrameHeaderSize) == ref.uid &&
         (now.messageLength != ref.frame.messageLength || now.controlLength != ref.frame.controlLength);
}

// `size_of(frame)` bytes of the message `ref` found, from its frame on.
// Without the lock a message another writer stored again in place is
// followed once (`ref` gets its new lengths); under it nobody does.
template <typename SizeOf>
const std::uint8_t* SquishBase::CurrentBytes(FrameRef& ref, SizeOf size_of) {
  for (bool first = true;; first = false) {
    const std::uint8_t* image = Bytes(ref.offset, static_cast<std::size_t>(size_of(ref.frame)));
    if (image == nullptr || !first || Held() || !RewrittenInPlace(ref, image)) return image;
    if (!ReadFrame(ref.offset, kFrameNormal, ref.frame)) return nullptr;
  }
}

bool SquishBase::Read(FrameRef& ref, const MessageRead& request, std::uint32_t& textCopied) {
  constexpr std::uint64_t kHeaders = kFrameHeaderSize + kStoredHeaderSize;
  std::uint32_t control = 0, text = 0;
  std::uint64_t text_at = 0;
  const std::uint8_t* image = CurrentBytes(ref, [&](const FrameHeader& frame) {
    const std::uint32_t text_length = frame.messageLength - kStoredHeaderSize - frame.controlLength;
    control = request.control ? std::min(request.controlBytes, frame.controlLength) : 0;
    text = 0;
    if (request.text && request.textBytes > 0 && request.textOffset < text_length)
      text = std::min(request.textBytes, text_length - request.textOffset);
    text_at = kHeaders + frame.controlLength + request.textOffset;
    return text > 0 ? text_at + text : kHeaders + control;
  });
  if (image == nullptr || !CheckFrame(ref, image, request.header)) return false;
  if (control > 0) std::memcpy(request.control, image + kHeaders, control);
  if (text > 0) std::memcpy(request.text, image + text_at, text);
  textCopied = text;
  return true;
}

bool SquishBase::View(std::uint32_t number, MessageView& out) {
  FrameRef ref;
  if (!Locate(number, ref)) return false;
  const std::uint8_t* image =
      CurrentBytes(ref, [](const FrameHeader& frame) { return kFrameHeaderSize + std::uint64_t{frame.messageLength}; });
  if (image == nullptr || !CheckFrame(ref, image, &out.header)) return false;
  const char* control = reinterpret_cast<const char*>(image + kFrameHeaderSize + kStoredHeaderSize);
  out.control = control;
  out.controlLength = ref.frame.controlLength;
  out.text = control + ref.frame.controlLength;
  out.textLength = ref.frame.messageLength - kStoredHeaderSize - ref.frame.controlLength;
  return true;
}

}  // namespace msgapi
