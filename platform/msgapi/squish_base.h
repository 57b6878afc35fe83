// One open base: its data and index files, the view of its messages by
// number, and the ordered writes that change it.
//
// Numbering comes from the index, whose entries follow the frame chain in
// the order messages were added. When the index does not hold exactly as
// many entries as the header counts (a writer stopped between the two), the
// view is rebuilt from the frame chain, and the next change under the lock
// writes the rebuilt index back.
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

class SquishBase {
 public:
  // Opens "<basePath>.SQD" and "<basePath>.SQI"; with `create` a missing
  // base is made empty. A missing index is created (and rebuilt from the
  // frames). Null on failure, with the error set.
  static std::unique_ptr<SquishBase> Open(std::string_view basePath, bool create);
  ~SquishBase();

  // Re-reads the header and works out the view; false when the base is
  // damaged beyond reading.
  bool Refresh();
  // Messages in the view after the last Refresh.
  std::uint32_t Count() const { return count_; }

  // The index entry of message `number` (1..Count()); false when there is
  // none or it cannot be read.
  bool Entry(std::uint32_t number, IndexRecord& out);
  // Finds the frame of message `number` and checks that it holds a message
  // inside the file.
  bool Locate(std::uint32_t number, FrameRef& out);
  // True when the frame at ref.offset still holds the message `ref` found
  // (another process may have removed it and reused the frame).
  bool Unchanged(const FrameRef& ref);
  // The number of the message with `uid`, by a kUid* mode; 0 when none.
  std::uint32_t UidToNumber(std::uint32_t uid, int mode);

  bool ReadStoredHeader(const FrameRef& ref, SquishMessageHeader& out);
  // Reads `size` bytes at `offset` into the frame's data (after its header).
  bool ReadData(const FrameRef& ref, std::uint64_t offset, void* buffer, std::size_t size);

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

  // The area lock: exclusive across processes, held until Unlock.
  bool Lock();
  bool Unlock();
  bool Locked() const { return locked_; }

 private:
  class WriteGuard;

  SquishBase() = default;
  bool ReadAt(dosfs::File& file, std::uint64_t offset, void* buffer, std::size_t size);
  bool WriteAt(dosfs::File& file, std::uint64_t offset, const void* buffer, std::size_t size);
  bool WriteHeader(const BaseHeader& header);
  bool WriteLink(std::uint32_t frame, std::size_t field, std::uint32_t value);
  bool ReadFrame(std::uint32_t offset, std::uint16_t type, FrameHeader& out);
  bool RebuildView();
  bool RepairIndex();
  bool WalkFreeChain(std::vector<FrameRef>& out);
  bool TakeLock(bool exclusive);
  void ReleaseLock();
  void Step(int step);

  std::string name_;
  dosfs::File sqd_;
  dosfs::File sqi_;
  BaseHeader header_{};
  std::uint64_t sqd_size_ = 0;
  std::uint32_t count_ = 0;
  bool rebuilt_ = false;  // the view comes from the chain, not the index
  std::vector<IndexRecord> view_;
  struct ViewKey {
    std::array<std::uint8_t, kBaseHeaderSize> header{};
    std::uint64_t data_size = 0;
    std::uint64_t index_size = 0;
    bool operator==(const ViewKey&) const = default;
  };
  ViewKey view_key_{};  // what the rebuilt view was made from
  bool locked_ = false;
};

}  // namespace msgapi
