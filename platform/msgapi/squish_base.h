// One open base: its data and index files, the view of its messages by
// number, and the ordered writes that change it.
//
// Numbering comes from the index, whose entries follow the frame chain in
// the order messages were added. When the index does not hold exactly as
// many entries as the header counts (a writer stopped between the two), the
// view is rebuilt from the frame chain, and the next change under the lock
// writes the rebuilt index back.
//
// The view is kept in memory while the data-file header is byte for byte
// what it was: every writer changes the header (counts, chain ends, next
// id, end offset) with any message it adds or removes, so one read of the
// header tells whether the numbering may have moved. While this handle
// holds the area lock, in either form, nobody else writes: not even that
// read is made, and messages come from a large window of the data file
// that serves hundreds of them per read. Without the lock a message's
// frame is read afresh when it is opened and again, with its header,
// control and text, on every read, so messages stored again in place by
// others are seen at once. Walks of the chains (a rebuild, the free chain)
// go through the window.
//
// Order of a new message: frame written -> taken out of the free chain ->
// linked after the last message -> header (counts, next id, chain ends)
// written, which is the commit -> index entry appended. Order of a removal:
// neighbours linked past it -> frame marked free -> added to the free
// chain -> header written (the commit) -> index entries moved down.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs/dos_fs.h"
#include "platform/msgapi/squish_format.h"

namespace msgapi {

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
  // frames). With `share` the area lock is taken in shared form first, as
  // Share takes it, when it is free at that moment; the files' sizes then
  // come from reads that come back short. With `takeKept` the files that a
  // handle kept at its end (KeepFilesAtEnd) are taken over when they still
  // have their names; otherwise, and for every other open, any kept for the
  // base are closed and the files opened by path. Null on failure, with the
  // error set.
  static std::unique_ptr<SquishBase> Open(std::string_view basePath, bool create, bool share = false,
                                          bool takeKept = false);
  // Unlocks, and keeps the files open when KeepFilesAtEnd was asked.
  ~SquishBase();
  // The files outlive the handle, unlocked, for the next open of the base
  // with `takeKept` (see kept_base_files.h).
  void KeepFilesAtEnd() { keep_files_ = true; }

  // Brings the view up to date (one read of the header when nothing
  // changed, none while the view is trusted under the area lock); false
  // when the base is damaged beyond reading. In line: walks ask it of
  // every message.
  bool Refresh() { return trusted_ || RereadHeader(); }
  // Messages in the view after the last Refresh.
  std::uint32_t Count() const { return static_cast<std::uint32_t>(view_.size()); }

  // The index entry of message `number` (1..Count()); false when there is
  // none or it cannot be read.
  bool Entry(std::uint32_t number, IndexRecord& out);
  // Finds the frame of message `number` and checks that it holds a message
  // inside the file; `stored` (when not null) gets its stored header from
  // the same read.
  bool Locate(std::uint32_t number, FrameRef& out, SquishMessageHeader* stored = nullptr);
  // True when the frame at ref.offset still holds the message `ref` found
  // (another process may have removed it and reused the frame); fills
  // `stored` (when not null) with its stored header as it is now.
  bool Unchanged(const FrameRef& ref, SquishMessageHeader* stored = nullptr);
  // The number of the message with `uid`, by a kUid* mode; 0 when none.
  std::uint32_t UidToNumber(std::uint32_t uid, int mode);

  // Reads what `request` asks of the message `ref` found, afresh, after
  // checking that its frame still holds it; the frame, stored header,
  // control and text come in one read where they lie together. A message
  // another writer stored again with new lengths is followed (`ref` gets
  // them). Fills `textCopied` with the text bytes copied.
  bool Read(FrameRef& ref, const MessageRead& request, std::uint32_t& textCopied);
  // Message `number` whole, checked as Locate and Read check it; the parts
  // of `out` point into the window under the lock, else into a fresh read,
  // and stay valid until the next call.
  bool View(std::uint32_t number, MessageView& out);

  // Adds a message at the end of the numbering. `textRoom` >= text.size()
  // bytes are reserved for text. Fills `out` and the id given.
  bool Append(const SquishMessageHeader& header, std::string_view control, std::string_view text,
              std::uint32_t textRoom, FrameRef& out, std::uint32_t& uid);
  // Rewrites the stored header of a message (its id is kept) and its index
  // hash.
  bool RewriteHeader(const FrameRef& ref, const SquishMessageHeader& header);
  // Stores text at `textOffset` inside the message's text room.
  bool WriteText(const FrameRef& ref, std::uint32_t textOffset, std::string_view text);
  // Removes message `number`.
  bool Remove(std::uint32_t number);

  // The area lock, held until Unlock. Lock takes it exclusive, waiting up
  // to the lock wait (a shared lock held turns exclusive). Share takes it
  // shared, and only when nobody holds it in any form at that moment: it
  // never waits, and a writer that comes after waits for one holder only.
  // Both forms lie on the same bytes, so every writer, of this library or
  // another program, excludes a reader that holds it, and the reverse.
  bool Lock();
  bool Share();
  bool Unlock();
  bool Locked() const { return lock_ == LockForm::kExclusive; }
  bool Shared() const { return lock_ == LockForm::kShared; }

 private:
  class WriteGuard;

  SquishBase() = default;
  bool RereadHeader();
  bool ReadAt(dosfs::File& file, std::uint64_t offset, void* buffer, std::size_t size);
  bool WriteAt(dosfs::File& file, std::uint64_t offset, const void* buffer, std::size_t size);
  bool ReadThroughWindow(std::uint64_t offset, void* buffer, std::size_t size);
  bool ReadMessageBytes(std::uint64_t offset, void* buffer, std::size_t size);
  template <typename SizeOf>
  const std::uint8_t* CurrentBytes(FrameRef& ref, SizeOf size_of);
  const std::uint8_t* WindowAt(std::uint64_t offset, std::size_t size);
  const std::uint8_t* MoveWindow(std::uint64_t offset, std::size_t size);
  const std::uint8_t* MessageBytes(std::uint64_t offset, std::size_t size);
  void PatchWindow(std::uint64_t offset, const void* buffer, std::size_t size);
  void Forget();
  bool Reload(const std::uint8_t* image, std::size_t got);
  bool LoadIndex(std::uint64_t index_size);
  bool ReadIndexFile(std::vector<IndexRecord>& out, std::uint64_t expected);
  void DecodeIndex(std::vector<IndexRecord>& out);
  bool OpenFiles(bool create);
  bool ReadIndexUnderLock(std::int64_t& size);
  bool ReadHeaderUnderLock(bool withWindow);
  bool RewrittenInPlace(const FrameRef& ref, const std::uint8_t* image);
  bool CheckFrame(const FrameRef& ref, const std::uint8_t* image, SquishMessageHeader* stored);
  bool WriteHeader(const BaseHeader& header);
  bool WriteLink(std::uint32_t frame, std::size_t field, std::uint32_t value);
  bool TakeDataSize();
  bool FileHolds(std::uint64_t end);
  bool FrameInFile(std::uint32_t offset);
  bool CheckFrameHeader(std::uint32_t offset, std::uint16_t type, const std::uint8_t* image, FrameHeader& out);
  bool ReadFrame(std::uint32_t offset, std::uint16_t type, FrameHeader& out);
  bool ReadStoredHeader(std::uint32_t frame, SquishMessageHeader& out);
  bool RebuildView();
  bool RepairIndex();
  bool WalkFreeChain(std::vector<FrameRef>& out);
  enum class LockForm { kNone, kShared, kExclusive };
  bool TakeLock(bool exclusive);
  bool TryLock(bool exclusive);
  bool LockedElsewhere();
  bool LockForWriting();
  void ReleaseLock();
  void Step(int step);

  std::string name_;
  dosfs::File sqd_;
  dosfs::File sqi_;
  BaseHeader header_{};        // raw holds the header image the view was made from
  std::uint64_t sqd_size_ = 0;  // the data file's size as last taken; under the lock, at least that
  bool size_fresh_ = false;     // taken at the open, for the first reload
  bool current_ = false;        // the view matches header_.raw
  bool trusted_ = false;        // current, and under our own area lock since
  bool rebuilt_ = false;        // the view comes from the chain, not the index
  struct FileSizes {
    std::int64_t data = 0;
    std::int64_t index = 0;
    bool operator==(const FileSizes&) const = default;
  };
  FileSizes Sizes() const;
  FileSizes rebuilt_from_{};  // the sizes the view was rebuilt at
  std::vector<IndexRecord> view_;
  // window_length_ bytes of the data file from window_at_, for walks of
  // the chains and for reads under the lock; the buffer only grows.
  std::uint64_t window_at_ = 0;
  std::size_t window_length_ = 0;
  std::vector<std::uint8_t> window_;
  std::vector<std::uint8_t> scratch_;  // reused by every message read
  LockForm lock_ = LockForm::kNone;
  bool keep_files_ = false;
  bool read_under_lock_ = false;      // opened under the shared lock
  std::uint32_t first_located_ = 0;  // the frame of the first message located, 0 before
};

}  // namespace msgapi
