// The changes to a base: each under the exclusive area lock for its own
// time, in an order that a process killed between any two writes leaves
// readable, and undone byte for byte when a write fails partway.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_set>
#include <utility>

#include "platform/bytes/byte_field.h"
#include "platform/msgapi/msg_error.h"
#include "platform/msgapi/squish_base.h"

namespace msgapi {
namespace {

WriteStepHook step_hook = nullptr;

constexpr std::uint64_t kMaxFileOffset = 0xFFFFFFFFull;

}  // namespace

void MsgSetWriteStepHook(WriteStepHook hook) { step_hook = hook; }

// What a change overwrote in a file, to be put back when it fails.
struct SquishBase::SavedBytes {
  dosfs::File* file;
  std::uint64_t offset;
  std::vector<std::uint8_t> bytes;
};

// Holds the exclusive lock for one change unless the area lock is already
// held so, and refreshes the view under it. A change that does not reach
// Done() is undone: the bytes it overwrote go back, both files are cut to
// the sizes they had, and the view is looked at afresh next time. A shared
// lock the handle held before is held again after.
class SquishBase::WriteGuard {
 public:
  explicit WriteGuard(SquishBase& base) : base_(base), before_(base.lock_) {
    if (before_ != LockForm::kExclusive) {
      if (!base_.LockForWriting()) return;
      taken_ = true;
    }
    ok_ = base_.Refresh() && (!base_.rebuilt_ || base_.RepairIndex());
    sizes_ = base_.Sizes();
    ok_ = ok_ && sizes_.data >= 0 && sizes_.index >= 0;
    if (ok_) base_.guard_ = this;
  }
  ~WriteGuard() {
    base_.guard_ = nullptr;
    if (ok_ && !done_) Undo();
    if (!done_) base_.Forget();
    if (!taken_) return;
    // Turning our own lock shared never waits, and the view it holds stays
    // true: nobody wrote but us.
    if (before_ == LockForm::kShared && base_.TryLock(false)) {
      base_.lock_ = LockForm::kShared;
      return;
    }
    base_.ReleaseLock();
    base_.lock_ = LockForm::kNone;
    base_.Untrust();
  }
  WriteGuard(const WriteGuard&) = delete;
  WriteGuard& operator=(const WriteGuard&) = delete;

  bool ok() const { return ok_; }
  // The change ends here; returns `result` for `return guard.Done(...)`.
  bool Done(bool result = true) {
    done_ = result;
    return result;
  }
  // Keeps what a write at [offset, offset + size) of `file` overwrites;
  // bytes past the size the file had need no keeping, the cut takes them.
  bool Save(dosfs::File& file, std::uint64_t offset, std::size_t size) {
    const std::int64_t had = &file == &base_.sqd_ ? sizes_.data : sizes_.index;
    if (offset >= static_cast<std::uint64_t>(had)) return true;
    const std::size_t kept = static_cast<std::size_t>(std::min<std::uint64_t>(size, had - offset));
    SavedBytes saved{&file, offset, std::vector<std::uint8_t>(kept)};
    if (file.ReadAt(saved.bytes.data(), kept, static_cast<std::int64_t>(offset)) != static_cast<std::int64_t>(kept))
      return Fail(MsgError::kFileError, "cannot read " + base_.name_ + ": " + std::strerror(errno));
    saved_.push_back(std::move(saved));
    return true;
  }

 private:
  // Rewriting bytes in place needs no new room, and cutting a file frees
  // it: on a full disk both still work. The error of the failed write is
  // the one the caller gets.
  void Undo() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
      (void)it->file->WriteAt(it->bytes.data(), it->bytes.size(), static_cast<std::int64_t>(it->offset));
    for (const auto& [file, had] : {std::pair{&base_.sqd_, sizes_.data}, std::pair{&base_.sqi_, sizes_.index}})
      if (file->Size() > had) (void)file->Truncate(had);
  }

  SquishBase& base_;
  LockForm before_;
  FileSizes sizes_{};
  std::vector<SavedBytes> saved_;
  bool taken_ = false;
  bool ok_ = false;
  bool done_ = false;
};

bool SquishBase::WriteAt(dosfs::File& file, std::uint64_t offset, const void* buffer, std::size_t size) {
  if (guard_ != nullptr && !guard_->Save(file, offset, size)) return false;
  if (&file == &sqd_) DropBuffer();
  if (!file.WriteAt(buffer, size, static_cast<std::int64_t>(offset)))
    return Fail(MsgError::kFileError, "cannot write " + name_ + ": " + std::strerror(errno));
  return true;
}

// On success the header written is the one the view is made from.
bool SquishBase::WriteHeader(const BaseHeader& header) {
  std::uint8_t image[kBaseHeaderSize];
  EncodeBaseHeader(header, image);
  if (!WriteAt(sqd_, 0, image, sizeof image)) return false;
  header_ = header;
  std::memcpy(header_.raw.data(), image, sizeof image);
  return true;
}

bool SquishBase::WriteLink(std::uint32_t frame, std::size_t field, std::uint32_t value) {
  std::uint8_t image[4];
  bytes::PutU32(image, value);
  return WriteAt(sqd_, std::uint64_t{frame} + field, image, sizeof image);
}

void SquishBase::Step(int step) {
  if (step_hook) step_hook(step);
}

// Under the lock: the rebuilt view becomes the index and the header's count.
bool SquishBase::RepairIndex() {
  std::vector<std::uint8_t> image(view_.size() * kIndexRecordSize);
  for (std::size_t i = 0; i < view_.size(); ++i) EncodeIndexRecord(view_[i], &image[i * kIndexRecordSize]);
  if (!image.empty() && !WriteAt(sqi_, 0, image.data(), image.size())) return false;
  if (!sqi_.Truncate(static_cast<std::int64_t>(image.size())))
    return Fail(MsgError::kFileError, "cannot truncate " + name_ + ".SQI");
  BaseHeader header = header_;
  header.numMessages = header.highMessage = Count();
  if (!view_.empty()) {
    header.firstFrame = view_.front().offset;
    header.lastFrame = view_.back().offset;
  } else {
    header.firstFrame = header.lastFrame = 0;
  }
  header.nextUid = std::max(header.nextUid, view_.empty() ? 1 : view_.back().uid + 1);
  if (!WriteHeader(header)) return false;
  rebuilt_ = false;
  return true;
}

// The frames of the free chain in order; false when the chain breaks the
// format anywhere. A broken chain is never used (unlinking a frame writes
// into its neighbours, which must be known to be free frames) and is
// dropped at the next commit, which only wastes its space.
bool SquishBase::WalkFreeChain(std::vector<FrameRef>& out) {
  out.clear();
  std::unordered_set<std::uint32_t> seen;
  std::uint32_t prev = 0;
  for (std::uint32_t offset = header_.firstFree; offset != 0;) {
    FrameRef ref{offset, {}};
    if (!seen.insert(offset).second || !ReadFrame(offset, kFrameFree, ref.frame) || ref.frame.prev != prev) {
      ClearError();
      return false;
    }
    out.push_back(ref);
    prev = offset;
    offset = ref.frame.next;
  }
  return prev == header_.lastFree;
}

bool SquishBase::Append(const SquishMessageHeader& header, std::string_view control, std::string_view text,
                        std::uint32_t textRoom, FrameRef& out, std::uint32_t& uid) {
  WriteGuard guard(*this);
  if (!guard.ok()) return false;
  const std::uint64_t need64 =
      std::uint64_t{kStoredHeaderSize} + control.size() + std::max<std::uint64_t>(textRoom, text.size());
  if (need64 > kMaxFileOffset) return Fail(MsgError::kBadArgument, "message too long");
  const std::uint32_t need = static_cast<std::uint32_t>(need64);

  // Ids only grow, whatever the header's counter says.
  const std::uint32_t count = Count();
  IndexRecord last{};
  std::uint32_t last_frame = 0;
  if (count > 0) {
    FrameRef last_ref;
    if (!Entry(count, last) || !Locate(count, last_ref)) return false;
    last_frame = last.offset;
  }
  uid = std::max<std::uint32_t>(header_.nextUid, 1);
  if (count > 0 && last.uid >= uid) uid = last.uid + 1;
  if (uid == kInvalidUid || uid == 0) return Fail(MsgError::kFull, "no unique message id left");

  // The smallest free frame that holds the message.
  std::vector<FrameRef> free_frames;
  const bool free_chain_sound = WalkFreeChain(free_frames);
  FrameRef reuse;
  bool reused = false;
  for (const FrameRef& f : free_chain_sound ? free_frames : std::vector<FrameRef>{}) {
    if (f.frame.frameLength >= need && (!reused || f.frame.frameLength < reuse.frame.frameLength)) {
      reuse = f;
      reused = true;
    }
  }
  std::uint32_t offset;
  if (reused) {
    offset = reuse.offset;
  } else {
    // Bytes past the header's end may be a frame that a stopped writer
    // left linked; a new frame never overwrites them.
    if (!TakeDataSize()) return false;
    const std::uint64_t at = std::max<std::uint64_t>({header_.endFrame, sqd_size_, kBaseHeaderSize});
    if (at + kFrameHeaderSize + need > kMaxFileOffset) return Fail(MsgError::kFull, name_ + ".SQD is full");
    offset = static_cast<std::uint32_t>(at);
  }

  FrameHeader frame;
  frame.prev = last_frame;
  frame.frameLength = reused ? reuse.frame.frameLength : need;
  frame.messageLength = need;
  frame.controlLength = static_cast<std::uint32_t>(control.size());
  SquishMessageHeader stored = header;
  stored.uniqueId = uid;
  stored.attributes |= kAttrUniqueId;
  std::vector<std::uint8_t> image(kFrameHeaderSize + need, 0);
  EncodeFrameHeader(frame, image.data());
  EncodeStoredHeader(stored, &image[kFrameHeaderSize]);
  std::memcpy(&image[kFrameHeaderSize + kStoredHeaderSize], control.data(), control.size());
  std::memcpy(&image[kFrameHeaderSize + kStoredHeaderSize + control.size()], text.data(), text.size());
  if (!WriteAt(sqd_, offset, image.data(), image.size())) return false;
  Step(1);

  BaseHeader next = header_;
  if (!free_chain_sound) next.firstFree = next.lastFree = 0;
  if (reused) {
    if (reuse.frame.prev != 0 && !WriteLink(reuse.frame.prev, kFrameNextField, reuse.frame.next)) return false;
    if (reuse.frame.next != 0 && !WriteLink(reuse.frame.next, kFramePrevField, reuse.frame.prev)) return false;
    if (reuse.frame.prev == 0) next.firstFree = reuse.frame.next;
    if (reuse.frame.next == 0) next.lastFree = reuse.frame.prev;
  } else {
    next.endFrame = static_cast<std::uint32_t>(std::uint64_t{offset} + image.size());
  }
  Step(2);
  if (last_frame != 0 && !WriteLink(last_frame, kFrameNextField, offset)) return false;
  Step(3);

  next.numMessages = next.highMessage = count + 1;
  next.nextUid = uid + 1;
  if (count == 0) next.firstFrame = offset;
  next.lastFrame = offset;
  if (!WriteHeader(next)) return false;
  sqd_size_ = std::max<std::uint64_t>(sqd_size_, std::uint64_t{offset} + image.size());
  Step(4);

  const IndexRecord added{offset, uid, IndexHash(stored)};
  std::uint8_t entry[kIndexRecordSize];
  EncodeIndexRecord(added, entry);
  if (!WriteAt(sqi_, std::uint64_t{count} * kIndexRecordSize, entry, sizeof entry)) return false;
  view_.push_back(added);
  out.offset = offset;
  out.frame = frame;
  out.uid = uid;
  return guard.Done();
}

bool SquishBase::RewriteHeader(const FrameRef& ref, const SquishMessageHeader& header) {
  WriteGuard guard(*this);
  SquishMessageHeader old;
  if (!guard.ok() || !Unchanged(ref, &old)) return false;
  // A message keeps its id for life.
  SquishMessageHeader stored = header;
  stored.uniqueId = old.uniqueId;
  stored.attributes = (stored.attributes & ~kAttrUniqueId) | (old.attributes & kAttrUniqueId);
  std::uint8_t image[kStoredHeaderSize];
  EncodeStoredHeader(stored, image);
  if (!WriteAt(sqd_, std::uint64_t{ref.offset} + kFrameHeaderSize, image, sizeof image)) return false;
  Step(1);
  // The hash carries the read bit. Ids rise through the index, so the
  // entry is found by the id and confirmed by its frame.
  const std::uint32_t number = UidToNumber(old.uniqueId, kUidExact);
  IndexRecord entry;
  if (number == 0 || !Entry(number, entry) || entry.offset != ref.offset) {
    ClearError();
    return guard.Done();  // the stored header is what counts; a stale hash only slows a search
  }
  entry.hash = IndexHash(stored);
  std::uint8_t record[kIndexRecordSize];
  EncodeIndexRecord(entry, record);
  if (!WriteAt(sqi_, std::uint64_t{number - 1} * kIndexRecordSize, record, sizeof record)) return false;
  view_[number - 1].hash = entry.hash;
  return guard.Done();
}

bool SquishBase::WriteText(const FrameRef& ref, std::uint32_t textOffset, std::string_view text) {
  WriteGuard guard(*this);
  if (!guard.ok() || !Unchanged(ref)) return false;
  const std::uint64_t room = ref.frame.messageLength - kStoredHeaderSize - ref.frame.controlLength;
  if (textOffset + std::uint64_t{text.size()} > room)
    return Fail(MsgError::kBadArgument, "text past the room of the message");
  const std::uint64_t at =
      std::uint64_t{ref.offset} + kFrameHeaderSize + kStoredHeaderSize + ref.frame.controlLength + textOffset;
  return guard.Done(text.empty() || WriteAt(sqd_, at, text.data(), text.size()));
}

bool SquishBase::Remove(std::uint32_t number) {
  WriteGuard guard(*this);
  if (!guard.ok()) return false;
  FrameRef gone;
  if (!Locate(number, gone)) return false;
  std::uint32_t prev = 0, next = 0;
  FrameRef neighbour;
  if (number > 1) {
    if (!Locate(number - 1, neighbour)) return false;
    prev = neighbour.offset;
  }
  const std::uint32_t count = Count();
  if (number < count) {
    if (!Locate(number + 1, neighbour)) return false;
    next = neighbour.offset;
  }
  std::vector<FrameRef> free_frames;
  const bool free_chain_sound = WalkFreeChain(free_frames);
  const std::uint32_t last_free = free_chain_sound && !free_frames.empty() ? free_frames.back().offset : 0;

  if (prev != 0 && !WriteLink(prev, kFrameNextField, next)) return false;
  if (next != 0 && !WriteLink(next, kFramePrevField, prev)) return false;
  Step(1);
  FrameHeader freed = gone.frame;
  freed.type = kFrameFree;
  freed.next = 0;
  freed.prev = last_free;
  freed.messageLength = freed.controlLength = 0;
  std::uint8_t image[kFrameHeaderSize];
  EncodeFrameHeader(freed, image);
  if (!WriteAt(sqd_, gone.offset, image, sizeof image)) return false;
  Step(2);
  if (freed.prev != 0 && !WriteLink(freed.prev, kFrameNextField, gone.offset)) return false;
  Step(3);

  BaseHeader header = header_;
  header.numMessages = header.highMessage = count - 1;
  if (prev == 0) header.firstFrame = next;
  if (next == 0) header.lastFrame = prev;
  if (freed.prev == 0) header.firstFree = gone.offset;
  header.lastFree = gone.offset;
  if (!WriteHeader(header)) return false;
  Step(4);

  const std::int64_t index_size = sqi_.Size();
  const std::uint64_t tail_at = std::uint64_t{number} * kIndexRecordSize;
  if (index_size < 0) return Fail(MsgError::kFileError, "cannot read " + name_ + ".SQI");
  if (static_cast<std::uint64_t>(index_size) > tail_at) {
    std::vector<std::uint8_t> tail(static_cast<std::size_t>(index_size) - tail_at);
    if (!ReadAt(sqi_, tail_at, tail.data(), tail.size()) ||
        !WriteAt(sqi_, tail_at - kIndexRecordSize, tail.data(), tail.size()))
      return false;
  }
  Step(5);
  if (!sqi_.Truncate(static_cast<std::int64_t>(std::uint64_t{count - 1} * kIndexRecordSize)))
    return Fail(MsgError::kFileError, "cannot truncate " + name_ + ".SQI");
  view_.erase(view_.begin() + (number - 1));
  return guard.Done();
}

}  // namespace msgapi
