// The open of a base, its file primitives and its area lock.
#include "platform/msgapi/squish_base.h"


#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/fs/file_lock.h"
#include "platform/msgapi/msg_error.h"

namespace msgapi {
namespace {

std::uint32_t lock_wait_ms = 10000;
LockPause lock_pause = nullptr;

// Where the pauses of a wait paced by a test stop growing.
constexpr std::uint32_t kLongestLockPauseMs = 32;

}  // namespace

void MsgSetLockWait(std::uint32_t milliseconds) { lock_wait_ms = milliseconds; }
std::uint32_t MsgLockWait() { return lock_wait_ms; }
void MsgSetLockPause(LockPause pause) { lock_pause = pause; }

std::unique_ptr<SquishBase> SquishBase::Open(std::string_view basePath, bool create) {
  std::unique_ptr<SquishBase> base(new SquishBase);
  base->name_ = std::string(basePath);
  if (!base->OpenFiles(create) || !base->WriteEmptyHeader() || !base->Refresh()) return nullptr;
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

// An empty data file is a base that its creator has not written yet (or
// ours): the header goes in under the lock so that two creators agree.
bool SquishBase::WriteEmptyHeader() {
  if (sqd_.Size() != 0) return true;
  if (!TakeLock(true)) return false;
  const bool ok = sqd_.Size() != 0 || WriteHeader(BaseHeader{});
  ReleaseLock();
  return ok;
}

bool SquishBase::ReadAt(dosfs::File& file, std::uint64_t offset, void* buffer, std::size_t size) {
  const std::int64_t got = file.ReadAt(buffer, size, static_cast<std::int64_t>(offset));
  if (got < 0) return Fail(MsgError::kFileError, "cannot read " + name_ + ": " + std::strerror(errno));
  if (static_cast<std::size_t>(got) != size)
    return Fail(MsgError::kDamaged, "data past the end of the file in " + name_);
  return true;
}

bool SquishBase::TakeDataSize() {
  const std::int64_t size = sqd_.Size();
  if (size < 0) return Fail(MsgError::kFileError, "cannot read " + name_ + ".SQD");
  sqd_size_ = static_cast<std::uint64_t>(size);
  return true;
}

SquishBase::FileSizes SquishBase::Sizes() const { return {sqd_.Size(), sqi_.Size()}; }

// The lock covers the whole data file, so a writer that locks any part of
// it excludes us, and ours excludes it.
bool SquishBase::TryLock(bool exclusive) {
  return dosfs::LockWholeFile(sqd_.Descriptor(), exclusive, dosfs::LockWait{}) == 0;
}

bool SquishBase::TakeLock(bool exclusive) {
  const dosfs::LockWait wait{lock_wait_ms, kLongestLockPauseMs, lock_pause};
  const int error = dosfs::LockWholeFile(sqd_.Descriptor(), exclusive, wait);
  if (error == 0) return true;
  if (error == EAGAIN) return Fail(MsgError::kLocked, name_ + " is busy: another program holds its lock");
  return Fail(MsgError::kFileError, "cannot lock " + name_ + ".SQD: " + std::strerror(error));
}

bool SquishBase::LockedElsewhere() { return dosfs::WholeFileLockedElsewhere(sqd_.Descriptor()); }

void SquishBase::ReleaseLock() {
  // Unlocking a lock of our own open file cannot fail but for a closed
  // descriptor, which holds no lock either.
  (void)dosfs::UnlockWholeFile(sqd_.Descriptor());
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
    Untrust();
  }
  if (!TakeLock(true)) return false;
  lock_ = LockForm::kExclusive;
  Untrust();
  return true;
}

bool SquishBase::Lock() { return lock_ == LockForm::kExclusive || LockForWriting(); }

// Asking first whether anyone holds the lock keeps a chain of readers from
// forming: a writer waiting for the lock waits for the reader in front of
// it only.
bool SquishBase::Share() {
  if (Held()) return true;
  if (LockedElsewhere() || !TryLock(false)) return Fail(MsgError::kLocked, name_ + " is locked by another process");
  lock_ = LockForm::kShared;
  Untrust();
  return true;
}

bool SquishBase::Unlock() {
  if (!Held()) return Fail(MsgError::kBadArgument, "the area is not locked");
  ReleaseLock();
  lock_ = LockForm::kNone;
  Untrust();
  return true;
}

}  // namespace msgapi
