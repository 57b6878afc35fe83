// One open base: its data and index files, the view of its messages by
// number, its area lock, and the ordered writes that change it. The open,
// the lock and the file primitives are in squish_base.cc, the reads in
// squish_read.cc, the writes in squish_write.cc.
//
// Numbering comes from the index, whose entries follow the frame chain in
// the order messages were added. When the index does not hold exactly as
// many entries as the header counts (a writer stopped between the two), the
// view is rebuilt from the frame chain, and the next change under the lock
// writes the rebuilt index back.
//
// Reads take one of two paths. Without the area lock others may write at
// any time: every call reads the data-file header again (the view is kept
// while it is byte for byte what it was: every writer changes it with any
// message it adds or removes), and a message's bytes are read afresh and
// checked each time. Under the area lock, in either form, nobody else
// writes: the view is read once and the data file is read through one
// buffer of kReadBufferSize bytes, in file order.
//
// Order of a new message: frame written -> taken out of the free chain ->
// linked after the last message -> header (counts, next id, chain ends)
// written, which is the commit -> index entry appended. Order of a removal:
// neighbours linked past it -> frame marked free -> added to the free
// chain -> header written (the commit) -> index entries moved down. A
// change that fails partway (a full disk) puts back every byte it wrote and
// cuts both files to their sizes before it, so the files agree with the
// header as they did.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs/dos_fs.h"
#include "platform/msgapi/squish_format.h"

namespace msgapi {

// Bytes of the data file read at once under the area lock.
inline constexpr std::size_t kReadBufferSize = 128 * 1024;

// A message located in the data file: its frame offset, frame header and
// stored unique id (0 when it has none) as they were when it was found.
struct FrameRef {
  std::uint32_t offset = 0;
  FrameHeader frame{};
  std::uint32_t uid = 0;
};

// The parts of a message one read asks for: null pointers or zero counts
// leave a part out.
struct MessageRead {
  SquishMessageHeader* header = nullptr;
  std::uint32_t textOffset = 0;
  std::uint32_t textBytes = 0;
  char* text = nullptr;
  std::uint32_t controlBytes = 0;
  char* control = nullptr;
};

class SquishBase {
 public:
  // Opens "<basePath>.SQD" and "<basePath>.SQI"; with `create` a missing
  // base is made empty. A missing index is created (and rebuilt from the
  // frames). Null on failure, with the error set.
  [[nodiscard]] static std::unique_ptr<SquishBase> Open(std::string_view basePath, bool create);
  // Closing the data file lets any lock go.
  ~SquishBase() = default;

  // Brings the view up to date (one read of the header without the lock,
  // none while the view is trusted under it); false when the base is
  // damaged beyond reading.
  [[nodiscard]] bool Refresh() { return trusted_ || RereadHeader(); }
  // Messages in the view after the last Refresh.
  std::uint32_t Count() const { return static_cast<std::uint32_t>(view_.size()); }

  // The index entry of message `number` (1..Count()); false when there is
  // none.
  [[nodiscard]] bool Entry(std::uint32_t number, IndexRecord& out);
  // Finds the frame of message `number` and checks that it holds a message
  // inside the file; `stored` (when not null) gets its stored header from
  // the same read.
  [[nodiscard]] bool Locate(std::uint32_t number, FrameRef& out, SquishMessageHeader* stored = nullptr);
  // True when the frame at ref.offset still holds the message `ref` found
  // (another process may have removed it and reused the frame); fills
  // `stored` (when not null) with its stored header as it is now.
  [[nodiscard]] bool Unchanged(const FrameRef& ref, SquishMessageHeader* stored = nullptr);
  // The number of the message with `uid`, by a kUid* mode; 0 when none.
  [[nodiscard]] std::uint32_t UidToNumber(std::uint32_t uid, int mode);

  // Reads what `request` asks of the message `ref` found, in one read,
  // after checking that its frame still holds it. A message another writer
  // stored again with new lengths is followed (`ref` gets them). Fills
  // `textCopied` with the text bytes copied.
  [[nodiscard]] bool Read(FrameRef& ref, const MessageRead& request, std::uint32_t& textCopied);
  // Message `number` whole, checked as Locate and Read check it; the parts
  // of `out` point into the library's buffers and stay valid until the next
  // call.
  [[nodiscard]] bool View(std::uint32_t number, MessageView& out);

  // Adds a message at the end of the numbering. `textRoom` >= text.size()
  // bytes are reserved for text. Fills `out` and the id given.
  [[nodiscard]] bool Append(const SquishMessageHeader& header, std::string_view control, std::string_view text,
                            std::uint32_t textRoom, FrameRef& out, std::uint32_t& uid);
  // Rewrites the stored header of a message (its id is kept) and its index
  // hash.
  [[nodiscard]] bool RewriteHeader(const FrameRef& ref, const SquishMessageHeader& header);
  // Stores text at `textOffset` inside the message's text room.
  [[nodiscard]] bool WriteText(const FrameRef& ref, std::uint32_t textOffset, std::string_view text);
  // Removes message `number`.
  [[nodiscard]] bool Remove(std::uint32_t number);

  // The area lock, held until Unlock. Lock takes it exclusive, waiting up
  // to the lock wait (a shared lock held turns exclusive); a lock still
  // busy then fails with kLocked. Share takes it shared, and only when
  // nobody holds it in any form at that moment: it never waits, and a
  // writer that comes after waits for one holder only. Both forms lie on
  // the same bytes, so every writer, of this library or another program,
  // excludes a reader that holds it, and the reverse.
  [[nodiscard]] bool Lock();
  [[nodiscard]] bool Share();
  [[nodiscard]] bool Unlock();

 private:
  class WriteGuard;
  struct SavedBytes;

  enum class LockForm { kNone, kShared, kExclusive };
  struct FileSizes {
    std::int64_t data = 0;
    std::int64_t index = 0;
    bool operator==(const FileSizes&) const = default;
  };

  SquishBase() = default;

  // squish_base.cc: files and locks.
  [[nodiscard]] bool OpenFiles(bool create);
  [[nodiscard]] bool WriteEmptyHeader();
  [[nodiscard]] bool ReadAt(dosfs::File& file, std::uint64_t offset, void* buffer, std::size_t size);
  [[nodiscard]] bool WriteAt(dosfs::File& file, std::uint64_t offset, const void* buffer, std::size_t size);
  [[nodiscard]] bool TakeDataSize();
  FileSizes Sizes() const;
  [[nodiscard]] bool TryLock(bool exclusive);
  [[nodiscard]] bool TakeLock(bool exclusive);
  [[nodiscard]] bool LockedElsewhere();
  [[nodiscard]] bool LockForWriting();
  void ReleaseLock();
  bool Held() const { return lock_ != LockForm::kNone; }

  // squish_read.cc: the view and the messages.
  [[nodiscard]] const std::uint8_t* Bytes(std::uint64_t offset, std::size_t size);
  [[nodiscard]] const std::uint8_t* FillBuffer(std::uint64_t offset, std::size_t size);
  void DropBuffer() { buffer_length_ = 0; }
  // The lock was taken or let go: what was read before is looked at again
  // (the header first), and the buffer goes.
  void Untrust() {
    trusted_ = false;
    DropBuffer();
  }
  // A change stopped partway: the view is made again.
  void Forget() {
    current_ = false;
    Untrust();
  }
  [[nodiscard]] bool RereadHeader();
  [[nodiscard]] bool Reload(const std::uint8_t* image, std::size_t got, bool looked_again = false);
  [[nodiscard]] bool LoadIndex(std::uint64_t index_size);
  [[nodiscard]] bool ReadIndexFile(std::vector<IndexRecord>& out, std::uint64_t expected);
  [[nodiscard]] bool RebuildView();
  [[nodiscard]] bool FileHolds(std::uint64_t end);
  [[nodiscard]] bool FrameInFile(std::uint32_t offset);
  [[nodiscard]] bool CheckFrameHeader(std::uint32_t offset, std::uint16_t type, const std::uint8_t* image,
                                      FrameHeader& out);
  [[nodiscard]] bool ReadFrame(std::uint32_t offset, std::uint16_t type, FrameHeader& out);
  [[nodiscard]] bool ReadStoredHeader(std::uint32_t frame, SquishMessageHeader& out);
  [[nodiscard]] bool CheckFrame(const FrameRef& ref, const std::uint8_t* image, SquishMessageHeader* stored);
  [[nodiscard]] bool RewrittenInPlace(const FrameRef& ref, const std::uint8_t* image);
  template <typename SizeOf>
  [[nodiscard]] const std::uint8_t* CurrentBytes(FrameRef& ref, SizeOf size_of);

  // squish_write.cc: the changes.
  [[nodiscard]] bool WriteHeader(const BaseHeader& header);
  [[nodiscard]] bool WriteLink(std::uint32_t frame, std::size_t field, std::uint32_t value);
  [[nodiscard]] bool RepairIndex();
  [[nodiscard]] bool WalkFreeChain(std::vector<FrameRef>& out);
  void Step(int step);

  std::string name_;
  dosfs::File sqd_;
  dosfs::File sqi_;
  BaseHeader header_{};         // raw holds the header image the view was made from
  std::uint64_t sqd_size_ = 0;  // the data file's size as last taken
  bool current_ = false;        // the view matches header_.raw
  bool trusted_ = false;        // current, and under our own area lock since
  bool rebuilt_ = false;        // the view comes from the chain, not the index
  FileSizes rebuilt_from_{};    // the sizes the view was rebuilt at
  std::vector<IndexRecord> view_;
  LockForm lock_ = LockForm::kNone;
  // Under the lock: buffer_length_ bytes of the data file from buffer_at_.
  std::vector<std::uint8_t> buffer_;
  std::uint64_t buffer_at_ = 0;
  std::size_t buffer_length_ = 0;
  std::vector<std::uint8_t> scratch_;  // every read made afresh, and a big-endian host's index
  WriteGuard* guard_ = nullptr;        // the change in progress, which keeps what it overwrites
};

}  // namespace msgapi
