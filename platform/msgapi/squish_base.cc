#include "platform/msgapi/squish_base.h"

#include <fcntl.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <unordered_set>
#include <utility>

#include "platform/bytes/byte_field.h"
#include "platform/msgapi/kept_base_files.h"
#include "platform/msgapi/msg_error.h"

namespace msgapi {
namespace {

std::uint32_t lock_wait_ms = 10000;
WriteStepHook step_hook = nullptr;

constexpr std::uint64_t kMaxFileOffset = 0xFFFFFFFFull;

// A walk of a chain meets frames mostly in file order: one read of the
// window serves dozens of them.
constexpr std::size_t kWindowSize = 64 * 1024;
// Under the area lock a scan or a bundle reads the messages through the
// window in file order: large reads cost little more than reading the file.
constexpr std::size_t kLockedWindowSize = 1024 * 1024;
// Text that starts no further than this past the control is read with the
// headers in one read; further on, skipping it costs less than reading it.
constexpr std::uint64_t kMostBytesSkipped = 64 * 1024;

// A run of reads under the lock whose first message lies this near the
// start of the data file would have read it with the header: the header's
// read takes the first window along, at the cost of no more bytes than
// these that the run does not use.
constexpr std::uint32_t kNearFront = 4 * 1024;

// A handle's buffers outlive it: areas are opened one after the other,
// and fresh ones for each (a megabyte of window among them) would cost
// more than filling them. So does what the last handle's reads showed:
// areas read one after the other tend to be read alike (all of each on a
// first download, the end of each after that), and a wrong guess costs a
// larger first read, never a wrong one.
struct SpareBuffers {
  std::vector<std::uint8_t> window;
  std::vector<std::uint8_t> scratch;
  std::vector<IndexRecord> view;
  bool readsBeganAtFront = false;
};
thread_local SpareBuffers spare;

// Keeps the larger of two buffers in `keep`.
template <typename T>
void KeepLarger(std::vector<T>& keep, std::vector<T>& other) {
  if (other.capacity() > keep.capacity()) keep.swap(other);
}

std::string At(std::uint32_t offset) { return " at offset " + std::to_string(offset); }

// The failures of the per-message checks, out of line: the text they
// build would cost the checks of every sound message their speed.
[[gnu::cold, gnu::noinline]] bool Damaged(const std::string& what, std::uint32_t offset) {
  return Fail(MsgError::kDamaged, what + At(offset));
}

[[gnu::cold, gnu::noinline]] bool NoSuchNumber(std::uint32_t number) {
  return Fail(MsgError::kNoSuchMessage, "no message " + std::to_string(number));
}

[[gnu::cold, gnu::noinline]] bool MarkedInvalid(std::uint32_t number) {
  return Fail(MsgError::kNoSuchMessage, "message " + std::to_string(number) + " is marked invalid");
}

void PauseBriefly() {
  const timespec pause{0, 10 * 1000 * 1000};
  nanosleep(&pause, nullptr);
}

}  // namespace

void MsgSetLockWait(std::uint32_t milliseconds) { lock_wait_ms = milliseconds; }
std::uint32_t MsgLockWait() { return lock_wait_ms; }
void MsgSetWriteStepHook(WriteStepHook hook) { step_hook = hook; }

// Holds the exclusive lock for one changing operation unless the area lock
// is already held so, and refreshes the view under it. An operation that
// does not reach Done() may have stopped between its writes: the view is
// looked at afresh next time. A shared lock the handle held before is held
// again after.
class SquishBase::WriteGuard {
 public:
  explicit WriteGuard(SquishBase& base) : base_(base), before_(base.lock_) {
    if (before_ != LockForm::kExclusive) {
      if (!base_.LockForWriting()) return;
      taken_ = true;
    }
    ok_ = base_.Refresh() && (!base_.rebuilt_ || base_.RepairIndex());
  }
  ~WriteGuard() {
    if (!done_) base_.Forget();
    if (!taken_) return;
    if (before_ == LockForm::kShared) {
      base_.TryLock(false);  // turning our own lock shared never waits
      base_.lock_ = LockForm::kShared;
    } else {
      base_.ReleaseLock();
      base_.lock_ = LockForm::kNone;
      base_.trusted_ = false;
    }
  }
  bool ok() const { return ok_; }
  // The operation ends here; returns `result` for `return guard.Done(...)`.
  bool Done(bool result = true) {
    done_ = result;
    return result;
  }

 private:
  SquishBase& base_;
  LockForm before_;
  bool taken_ = false;
  bool ok_ = false;
  bool done_ = false;
};

std::unique_ptr<SquishBase> SquishBase::Open(std::string_view basePath, bool create, bool share, bool takeKept) {
  std::unique_ptr<SquishBase> base(new SquishBase);
  base->window_.swap(spare.window);
  base->scratch_.swap(spare.scratch);
  base->view_.swap(spare.view);
  base->name_ = std::string(basePath);
  KeptFiles kept;
  bool from_front = spare.readsBeganAtFront;
  if (takeKept && TakeKeptBaseFiles(base->name_, kept)) {
    base->sqd_ = std::move(kept.sqd);
    base->sqi_ = std::move(kept.sqi);
    from_front = kept.readsBeganAtFront;
  } else {
    // Any other open goes by the path and closes files kept for it: a
    // write, above all, must open what the path names now.
    DropKeptBaseFiles(base->name_);
    if (!base->OpenFiles(create)) return nullptr;
  }
  // Under the shared lock from the start, the base is read once, and that
  // read stands until the lock goes. A busy lock opens it without.
  if (share && !base->Share()) ClearError();
  base->read_under_lock_ = base->lock_ != LockForm::kNone;
  if (!(base->read_under_lock_ ? base->ReadHeaderUnderLock(from_front) : base->TakeDataSize())) return nullptr;
  base->size_fresh_ = true;
  // An empty data file is a base that its creator has not written yet (or
  // ours): the header goes in under the lock so that two creators agree.
  if (base->sqd_size_ == 0) {
    if (base->lock_ != LockForm::kNone) base->ReleaseLock();
    base->lock_ = LockForm::kNone;
    if (!base->TakeLock(true)) return nullptr;
    bool ok = true;
    if (base->sqd_.Size() == 0) ok = base->WriteHeader(BaseHeader{});
    base->ReleaseLock();
    if (!ok) return nullptr;
    base->size_fresh_ = false;
  }
  if (!base->Refresh()) return nullptr;
  return base;
}

bool SquishBase::OpenFiles(bool create) {
  const std::string sqd = name_ + ".SQD";
  const std::string sqi = name_ + ".SQI";
  sqd_ = dosfs::File::Open(sqd, dosfs::kReadWrite);
  if (!sqd_.IsOpen() && errno == EACCES) sqd_ = dosfs::File::Open(sqd, dosfs::kRead);
  if (!sqd_.IsOpen()) {
    if (!create) return Fail(MsgError::kNoSuchBase, "no message base " + sqd);
    sqd_ = dosfs::File::Open(sqd, dosfs::kReadWrite | dosfs::kCreate, 0666);
    if (!sqd_.IsOpen()) return Fail(MsgError::kFileError, "cannot create " + sqd + ": " + std::strerror(errno));
  }
  // A data file without its index is still a base: the index is made anew
  // and the view rebuilt from the frames.
  sqi_ = dosfs::File::Open(sqi, dosfs::kReadWrite | dosfs::kCreate, 0666);
  if (!sqi_.IsOpen() && errno == EACCES) sqi_ = dosfs::File::Open(sqi, dosfs::kRead);
  if (!sqi_.IsOpen()) return Fail(MsgError::kFileError, "cannot open " + sqi + ": " + std::strerror(errno));
  return true;
}

// Closing the data file lets its lock go: the lock belongs to the open
// file description, which no other descriptor shares. Files kept open
// let it go here: a writer waits for one run of reads at most.
SquishBase::~SquishBase() {
  KeepLarger(spare.window, window_);
  KeepLarger(spare.scratch, scratch_);
  KeepLarger(spare.view, view_);
  const bool from_front = first_located_ != 0 && first_located_ < kNearFront;
  if (read_under_lock_) spare.readsBeganAtFront = from_front;
  if (!keep_files_ || !sqd_.IsOpen() || !sqi_.IsOpen()) return;
  if (lock_ != LockForm::kNone) ReleaseLock();
  KeepBaseFiles(name_, KeptFiles{std::move(sqd_), std::move(sqi_), from_front});
}

bool SquishBase::ReadAt(dosfs::File& file, std::uint64_t offset, void* buffer, std::size_t size) {
  const std::int64_t got = file.ReadAt(buffer, size, static_cast<std::int64_t>(offset));
  if (got < 0) return Fail(MsgError::kFileError, "cannot read " + name_ + ": " + std::strerror(errno));
  if (static_cast<std::size_t>(got) != size)
    return Fail(MsgError::kDamaged, "data past the end of the file in " + name_);
  return true;
}

bool SquishBase::WriteAt(dosfs::File& file, std::uint64_t offset, const void* buffer, std::size_t size) {
  if (!file.WriteAt(buffer, size, static_cast<std::int64_t>(offset)))
    return Fail(MsgError::kFileError, "cannot write " + name_ + ": " + std::strerror(errno));
  if (&file == &sqd_) PatchWindow(offset, buffer, size);
  return true;
}

// The bytes at `offset` as the window holds them, read into it from there
// when it does not; null when they do not fit in it or lie past the end
// of the file. In line: a scan asks it of every message.
inline const std::uint8_t* SquishBase::WindowAt(std::uint64_t offset, std::size_t size) {
  if (offset >= window_at_ && offset + size <= window_at_ + window_length_) return &window_[offset - window_at_];
  return MoveWindow(offset, size);
}

const std::uint8_t* SquishBase::MoveWindow(std::uint64_t offset, std::size_t size) {
  const std::size_t span = trusted_ ? kLockedWindowSize : kWindowSize;
  if (size > span) return nullptr;
  // No more than the file held past the offset when its size was last
  // taken: a small base gets a small window.
  std::size_t want = span;
  if (sqd_size_ > offset) want = static_cast<std::size_t>(std::clamp<std::uint64_t>(sqd_size_ - offset, size, span));
  if (window_.size() < want) window_.resize(want);
  // Under the lock a short read is where the file ends.
  const bool locked = lock_ != LockForm::kNone;
  const std::int64_t at = static_cast<std::int64_t>(offset);
  const std::int64_t got = locked ? sqd_.ReadAtOnce(window_.data(), want, at) : sqd_.ReadAt(window_.data(), want, at);
  window_length_ = got < 0 ? 0 : static_cast<std::size_t>(got);
  window_at_ = offset;
  if (got >= 0 && window_length_ < want && locked) sqd_size_ = offset + window_length_;
  if (got < 0) {
    Fail(MsgError::kFileError, "cannot read " + name_ + ": " + std::strerror(errno));
    return nullptr;
  }
  if (window_length_ < size) {
    Fail(MsgError::kDamaged, "data past the end of the file in " + name_);
    return nullptr;
  }
  return &window_[0];
}

bool SquishBase::ReadThroughWindow(std::uint64_t offset, void* buffer, std::size_t size) {
  if (size > (trusted_ ? kLockedWindowSize : kWindowSize)) return ReadAt(sqd_, offset, buffer, size);
  const std::uint8_t* bytes = WindowAt(offset, size);
  if (bytes == nullptr) return false;
  std::memcpy(buffer, bytes, size);
  return true;
}

// Our own writes go into the window too, so it stays what the file holds.
void SquishBase::PatchWindow(std::uint64_t offset, const void* buffer, std::size_t size) {
  const std::uint64_t from = std::max(offset, window_at_);
  const std::uint64_t to = std::min(offset + size, window_at_ + window_length_);
  if (from < to)
    std::memcpy(&window_[from - window_at_], static_cast<const std::uint8_t*>(buffer) + (from - offset), to - from);
}

// Under our own lock nobody else writes: messages come through the window,
// which then holds hundreds of them per read. Otherwise each read is afresh.
bool SquishBase::ReadMessageBytes(std::uint64_t offset, void* buffer, std::size_t size) {
  return trusted_ ? ReadThroughWindow(offset, buffer, size) : ReadAt(sqd_, offset, buffer, size);
}

// The same, without a copy: the bytes in the window, or read afresh into
// scratch_; null on failure.
const std::uint8_t* SquishBase::MessageBytes(std::uint64_t offset, std::size_t size) {
  if (trusted_ && size <= kLockedWindowSize) return WindowAt(offset, size);
  scratch_.resize(size);
  return ReadAt(sqd_, offset, scratch_.data(), size) ? scratch_.data() : nullptr;
}

void SquishBase::Forget() {
  current_ = trusted_ = false;
  window_length_ = 0;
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

// Under the lock the header is read into the window, where Refresh finds
// it, and the size of the data file is not asked: nobody writes the file
// meanwhile, so a read that comes back short ends it, and until one does
// what was read is a floor that FileHolds raises by asking when it must.
// The first window read for a message then tells the size as well. With
// `withWindow` that window comes along with the header, from offset 0: a
// run of reads that begins with the first messages then needs no read of
// its own for them.
bool SquishBase::ReadHeaderUnderLock(bool withWindow) {
  const std::size_t want = withWindow ? kLockedWindowSize : kBaseHeaderSize;
  if (window_.size() < want) window_.resize(want);
  const std::int64_t got = sqd_.ReadAtOnce(window_.data(), want, 0);
  window_at_ = 0;
  window_length_ = got < 0 ? 0 : static_cast<std::size_t>(got);
  if (got < 0) return Fail(MsgError::kFileError, "cannot read " + name_ + ".SQD: " + std::strerror(errno));
  sqd_size_ = window_length_;
  return true;
}

bool SquishBase::RereadHeader() {
  std::uint8_t copy[kBaseHeaderSize];
  const std::uint8_t* image = copy;
  std::int64_t got;
  // Under the lock the window holds what the file does.
  if (lock_ != LockForm::kNone && window_at_ == 0 && window_length_ > 0 &&
      (window_length_ >= kBaseHeaderSize || window_length_ == sqd_size_)) {
    image = window_.data();
    got = static_cast<std::int64_t>(std::min(window_length_, kBaseHeaderSize));
  } else {
    got = sqd_.ReadAt(copy, sizeof copy, 0);
  }
  if (got < 0) return Fail(MsgError::kFileError, "cannot read " + name_ + ".SQD: " + std::strerror(errno));
  // A view rebuilt from the chain was made while a writer was between the
  // header and the rest: its remaining writes change only the sizes.
  if (current_ && got == static_cast<std::int64_t>(kBaseHeaderSize) &&
      std::memcmp(image, header_.raw.data(), kBaseHeaderSize) == 0 && (!rebuilt_ || Sizes() == rebuilt_from_)) {
    trusted_ = lock_ != LockForm::kNone;
    return true;
  }
  return Reload(image, static_cast<std::size_t>(got));
}

SquishBase::FileSizes SquishBase::Sizes() const { return {sqd_.Size(), sqi_.Size()}; }

// The header has changed (or was never read): the view is made again from
// the index, or from the chain when the index does not match the count.
bool SquishBase::Reload(const std::uint8_t* image, std::size_t got) {
  current_ = trusted_ = false;
  // Others may have changed what the window holds, unless the lock is held.
  if (lock_ == LockForm::kNone) window_length_ = 0;
  if (!std::exchange(size_fresh_, false) && !TakeDataSize()) return false;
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
  std::int64_t index_size = -1;
  if (!ReadIndexUnderLock(index_size)) return false;
  const bool index_read = index_size >= 0;
  if (!index_read) index_size = sqi_.Size();
  if (index_size < 0) return Fail(MsgError::kFileError, "cannot read " + name_ + ".SQI");
  const std::uint64_t entries = static_cast<std::uint64_t>(index_size) / kIndexRecordSize;
  const bool whole_index = entries == header_.numMessages && index_size % kIndexRecordSize == 0;
  // A rebuild compares the sizes later: they are asked, not a floor.
  if (!whole_index && lock_ != LockForm::kNone && !TakeDataSize()) return false;
  rebuilt_from_ = {static_cast<std::int64_t>(sqd_size_), index_size};
  if (whole_index && index_read) {
    DecodeIndex(view_);
    rebuilt_ = false;
  } else if (!(whole_index ? LoadIndex(static_cast<std::uint64_t>(index_size)) : RebuildView())) {
    return false;
  }
  // A header not yet written is looked for again at the next call.
  current_ = got != 0;
  trusted_ = current_ && lock_ != LockForm::kNone;
  return true;
}

// Reads what the index holds of its first `expected` bytes: a file cut
// since its size was taken gives fewer entries.
bool SquishBase::ReadIndexFile(std::vector<IndexRecord>& out, std::uint64_t expected) {
  scratch_.resize(static_cast<std::size_t>(expected));
  const std::int64_t got = sqi_.ReadAt(scratch_.data(), scratch_.size(), 0);
  if (got < 0) return Fail(MsgError::kFileError, "cannot read " + name_ + ".SQI: " + std::strerror(errno));
  scratch_.resize(static_cast<std::size_t>(got));
  DecodeIndex(out);
  return true;
}

// The whole entries that scratch_ holds.
void SquishBase::DecodeIndex(std::vector<IndexRecord>& out) {
  out.resize(scratch_.size() / kIndexRecordSize);
  for (std::size_t i = 0; i < out.size(); ++i) DecodeIndexRecord(&scratch_[i * kIndexRecordSize], out[i]);
}

// Under the lock nobody writes the index either: asked for one entry more
// than the header counts, a read that comes back short is the whole file,
// and its size needs no question of its own. `size` stays -1 when that
// read was not made (no lock, or a count too large to read so) or filled
// the buffer; scratch_ then holds nothing of use.
bool SquishBase::ReadIndexUnderLock(std::int64_t& size) {
  size = -1;
  constexpr std::uint32_t kMostEntriesAtOnce = kLockedWindowSize / kIndexRecordSize - 1;
  if (lock_ == LockForm::kNone || header_.numMessages > kMostEntriesAtOnce) return true;
  const std::size_t want = (std::size_t{header_.numMessages} + 1) * kIndexRecordSize;
  scratch_.resize(want);
  const std::int64_t got = sqi_.ReadAtOnce(scratch_.data(), want, 0);
  if (got < 0) return Fail(MsgError::kFileError, "cannot read " + name_ + ".SQI: " + std::strerror(errno));
  if (static_cast<std::size_t>(got) == want) return true;
  scratch_.resize(static_cast<std::size_t>(got));
  size = got;
  return true;
}

bool SquishBase::LoadIndex(std::uint64_t index_size) {
  rebuilt_ = false;
  if (!ReadIndexFile(view_, index_size)) return false;
  // The file may have changed since its size was taken; the header's count
  // is what the view holds.
  if (view_.size() != index_size / kIndexRecordSize || view_.size() != header_.numMessages)
    return RebuildView();
  return true;
}

bool SquishBase::TakeDataSize() {
  const std::int64_t size = sqd_.Size();
  if (size < 0) return Fail(MsgError::kFileError, "cannot read " + name_ + ".SQD");
  sqd_size_ = static_cast<std::uint64_t>(size);
  return true;
}

// The size is taken again before a frame counts as outside the file: a
// writer may have written its header before the frame.
bool SquishBase::FileHolds(std::uint64_t end) {
  return end <= sqd_size_ || (TakeDataSize() && end <= sqd_size_);
}

bool SquishBase::FrameInFile(std::uint32_t offset) {
  if (offset < kBaseHeaderSize || !FileHolds(std::uint64_t{offset} + kFrameHeaderSize))
    return Fail(MsgError::kDamaged, "frame offset outside " + name_ + ".SQD" + At(offset));
  return true;
}

// Frames of the chains, through the window: their links change only with
// the header.
bool SquishBase::ReadFrame(std::uint32_t offset, std::uint16_t type, FrameHeader& out) {
  std::uint8_t image[kFrameHeaderSize];
  return FrameInFile(offset) && ReadThroughWindow(offset, image, sizeof image) &&
         CheckFrameHeader(offset, type, image, out);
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

// Walks the chain from its first frame for as many messages as the header
// counts. Ids come from the stored headers; a frame without one gets the id
// its index entry had or the next one up, so the view stays in rising order.
bool SquishBase::RebuildView() {
  view_.clear();
  rebuilt_ = true;
  std::vector<IndexRecord> old;
  const std::int64_t index_size = sqi_.Size();
  if (index_size < 0) return Fail(MsgError::kFileError, "cannot read " + name_ + ".SQI");
  if (!ReadIndexFile(old, static_cast<std::uint64_t>(index_size))) return false;
  std::unordered_set<std::uint32_t> seen;
  std::uint32_t offset = header_.numMessages ? header_.firstFrame : 0;
  std::uint32_t prev = 0;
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

bool SquishBase::Entry(std::uint32_t number, IndexRecord& out) {
  if (number == 0 || number > Count()) return NoSuchNumber(number);
  out = view_[number - 1];
  return true;
}

bool SquishBase::Locate(std::uint32_t number, FrameRef& out, SquishMessageHeader* stored) {
  IndexRecord entry;
  if (!Entry(number, entry)) return false;
  if (entry.offset == 0 || entry.uid == kInvalidUid) return MarkedInvalid(number);
  out.offset = entry.offset;
  if (entry.offset < kBaseHeaderSize) return Damaged("frame offset outside " + name_ + ".SQD", entry.offset);
  if (first_located_ == 0) first_located_ = entry.offset;
  // Afresh: another writer may store a message again in its frame with new
  // lengths and leave the header as it was. A read that finds the bytes
  // shows the frame inside the file without asking its size.
  const std::uint8_t* image = MessageBytes(entry.offset, kFrameHeaderSize + kStoredHeaderSize);
  if (image == nullptr || !CheckFrameHeader(entry.offset, kFrameNormal, image, out.frame)) return false;
  out.uid = StoredUniqueId(image + kFrameHeaderSize);
  if (stored) DecodeStoredHeader(image + kFrameHeaderSize, *stored);
  return true;
}

bool SquishBase::Unchanged(const FrameRef& ref, SquishMessageHeader* stored) {
  std::uint8_t image[kFrameHeaderSize + kStoredHeaderSize];
  return ReadMessageBytes(ref.offset, image, sizeof image) && CheckFrame(ref, image, stored);
}

// `image` holds the frame header and stored header now at ref.offset.
bool SquishBase::CheckFrame(const FrameRef& ref, const std::uint8_t* image, SquishMessageHeader* stored) {
  FrameHeader now;
  DecodeFrameHeader(image, now);
  if (now.signature != kFrameSignature) {
    window_length_ = 0;  // whatever it showed of this frame is gone
    return Fail(MsgError::kDamaged, "no frame" + At(ref.offset));
  }
  const bool same_id = ref.uid == 0 || StoredUniqueId(image + kFrameHeaderSize) == ref.uid;
  if (now.type != kFrameNormal || now.messageLength != ref.frame.messageLength ||
      now.controlLength != ref.frame.controlLength || !same_id) {
    window_length_ = 0;
    return Fail(MsgError::kNoSuchMessage, "the message was removed by another writer" + At(ref.offset));
  }
  if (stored) DecodeStoredHeader(image + kFrameHeaderSize, *stored);
  return true;
}

std::uint32_t SquishBase::UidToNumber(std::uint32_t uid, int mode) {
  // Binary search for the first entry whose id is >= uid.
  const std::uint32_t count = Count();
  std::uint32_t low = 1, high = count + 1;
  while (low < high) {
    const std::uint32_t mid = low + (high - low) / 2;
    IndexRecord entry;
    if (!Entry(mid, entry)) return 0;
    if (entry.uid < uid) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  IndexRecord entry;
  const bool hit = low <= count && Entry(low, entry) && entry.uid == uid;
  if (hit) return low;
  switch (mode) {
    case kUidNextAbove:
      return low <= count ? low : 0;
    case kUidNextBelow:
      return low - 1;
    default:
      Fail(MsgError::kNoSuchMessage, "no message with id " + std::to_string(uid));
      return 0;
  }
}

// Through the window, for the chain walk of a rebuild, which comes right
// after the header changed (and the window was let go).
bool SquishBase::ReadStoredHeader(std::uint32_t frame, SquishMessageHeader& out) {
  std::uint8_t image[kStoredHeaderSize];
  if (!ReadThroughWindow(std::uint64_t{frame} + kFrameHeaderSize, image, sizeof image)) return false;
  DecodeStoredHeader(image, out);
  return true;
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
// Without the lock they are read afresh, and a message another writer
// stored again in place is followed once (`ref` gets its new lengths).
template <typename SizeOf>
const std::uint8_t* SquishBase::CurrentBytes(FrameRef& ref, SizeOf size_of) {
  for (bool first = true;; first = false) {
    const std::uint8_t* image = MessageBytes(ref.offset, static_cast<std::size_t>(size_of(ref.frame)));
    // Under the lock nobody stores a message again since it was located.
    if (image == nullptr || !first || trusted_ || !RewrittenInPlace(ref, image)) return image;
    window_length_ = 0;
    if (!ReadFrame(ref.offset, kFrameNormal, ref.frame)) return nullptr;
  }
}

bool SquishBase::Read(FrameRef& ref, const MessageRead& request, std::uint32_t& textCopied) {
  constexpr std::uint64_t kHeaders = kFrameHeaderSize + kStoredHeaderSize;
  std::uint32_t control = 0, text = 0;
  std::uint64_t text_at = 0;
  bool together = false;
  const std::uint8_t* image = CurrentBytes(ref, [&](const FrameHeader& frame) {
    const std::uint32_t text_length = frame.messageLength - kStoredHeaderSize - frame.controlLength;
    control = request.control ? std::min(request.controlBytes, frame.controlLength) : 0;
    text = 0;
    if (request.text && request.textBytes > 0 && request.textOffset < text_length)
      text = std::min(request.textBytes, text_length - request.textOffset);
    text_at = kHeaders + frame.controlLength + request.textOffset;
    together = text > 0 && text_at - (kHeaders + control) <= kMostBytesSkipped;
    return together ? text_at + text : kHeaders + control;
  });
  if (image == nullptr || !CheckFrame(ref, image, request.header)) return false;
  if (control > 0) std::memcpy(request.control, image + kHeaders, control);
  if (together) {
    std::memcpy(request.text, image + text_at, text);
  } else if (text > 0 && !ReadMessageBytes(ref.offset + text_at, request.text, text)) {
    return false;
  }
  textCopied = text;
  return true;
}

bool SquishBase::View(std::uint32_t number, MessageView& out) {
  FrameRef ref;
  if (!Locate(number, ref)) return false;
  const std::uint8_t* image =
      CurrentBytes(ref, [](const FrameHeader& frame) { return kFrameHeaderSize + std::uint64_t{frame.messageLength}; });
  if (image == nullptr) return false;
  // Under the lock the bytes are those Locate just checked.
  if (trusted_) {
    DecodeStoredHeader(image + kFrameHeaderSize, out.header);
  } else if (!CheckFrame(ref, image, &out.header)) {
    return false;
  }
  const char* control = reinterpret_cast<const char*>(image + kFrameHeaderSize + kStoredHeaderSize);
  out.control = control;
  out.controlLength = ref.frame.controlLength;
  out.text = control + ref.frame.controlLength;
  out.textLength = ref.frame.messageLength - kStoredHeaderSize - ref.frame.controlLength;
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

// Open-file-description locks: two handles of one process exclude each
// other too, and closing some other descriptor of the file keeps them.
// The lock covers the whole data file, so a writer that locks any part of
// it excludes us.
bool SquishBase::TryLock(bool exclusive) {
  struct flock fl {};
  fl.l_type = exclusive ? F_WRLCK : F_RDLCK;
  fl.l_whence = SEEK_SET;
  return fcntl(sqd_.Descriptor(), F_OFD_SETLK, &fl) == 0;
}

bool SquishBase::TakeLock(bool exclusive) {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    if (TryLock(exclusive)) return true;
    if (errno != EAGAIN && errno != EACCES && errno != EINTR)
      return Fail(MsgError::kFileError, "cannot lock " + name_ + ".SQD: " + std::strerror(errno));
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    if (waited.count() >= lock_wait_ms) return Fail(MsgError::kLocked, name_ + " is locked by another process");
    PauseBriefly();
  }
}

// Whether anyone else holds any lock on the data file, shared or not; a
// failed question counts as yes.
bool SquishBase::LockedElsewhere() {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  return fcntl(sqd_.Descriptor(), F_OFD_GETLK, &fl) != 0 || fl.l_type != F_UNLCK;
}

void SquishBase::ReleaseLock() {
  struct flock fl {};
  fl.l_type = F_UNLCK;
  fl.l_whence = SEEK_SET;
  fcntl(sqd_.Descriptor(), F_OFD_SETLK, &fl);
}

// A shared lock of ours turns exclusive at once when no other reader
// shares it, and the view stays true; otherwise it is let go before the
// wait, so that two readers who both want to write never wait on each
// other.
bool SquishBase::LockForWriting() {
  if (lock_ == LockForm::kShared) {
    if (TryLock(true)) {
      lock_ = LockForm::kExclusive;
      return true;
    }
    ReleaseLock();
    lock_ = LockForm::kNone;
    Forget();
  }
  if (!TakeLock(true)) return false;
  lock_ = LockForm::kExclusive;
  trusted_ = false;
  window_length_ = 0;  // a writer may link frames after it writes the header
  return true;
}

// From the lock on, only this handle writes: after one more look at the
// header the view needs no reads until Unlock.
bool SquishBase::Lock() { return lock_ == LockForm::kExclusive || LockForWriting(); }

// Asking first whether anyone holds the lock keeps a chain of readers from
// forming: a writer waiting for the lock waits for the reader in front of
// it only.
bool SquishBase::Share() {
  if (lock_ != LockForm::kNone) return true;
  if (LockedElsewhere() || !TryLock(false)) return Fail(MsgError::kLocked, name_ + " is locked by another process");
  lock_ = LockForm::kShared;
  trusted_ = false;
  window_length_ = 0;  // read before the lock, it may be out of date
  return true;
}

bool SquishBase::Unlock() {
  if (lock_ == LockForm::kNone) return Fail(MsgError::kBadArgument, "the area is not locked");
  ReleaseLock();
  lock_ = LockForm::kNone;
  trusted_ = false;
  window_length_ = 0;  // what it read ahead under the lock may change now
  return true;
}

}  // namespace msgapi
