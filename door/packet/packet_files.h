// Writing the mail packet into the work directory: the sysop's reader
// files, <id>.FTI and <id>.DAT (one header and one text per message),
// <id>.MIX (one record per selected area) and <id>.INF (the header and one
// record for every area of the caller's list).
//
// The download session drives it: CopyReaderFiles, then BundleMessages,
// and when that succeeded, WriteInfFile. A PacketJob carries what the
// scan and the session know; the bundler keeps the packet's running state.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "door/bbs/area_node.h"
#include "door/bbs/area_record.h"
#include "door/msgbase/area_descriptor.h"
#include "door/msgbase/fti_record.h"
#include "door/packet/inf_header.h"
#include "door/packet/mix_record.h"
#include "platform/fs/dos_fs.h"

namespace door {

// Bundling choices of a scanned area (its flag word).
inline constexpr std::uint16_t kChoiceKeywords = 0x01;
inline constexpr std::uint16_t kChoiceFiltered = 0x02;
inline constexpr std::uint16_t kChoicePersonal = 0x04;
inline constexpr std::uint16_t kChoiceNoLastread = 0x08;
inline constexpr std::uint16_t kChoiceLast = 0x10;
inline constexpr std::uint16_t kChoiceNone = 0x20;
inline constexpr std::uint16_t kChoiceFirstNew = 0x40;
inline constexpr std::uint16_t kChoicePersonalAndAll = 0x80;

// Limit kinds: which limit stopped the bundling.
inline constexpr int kLimitNone = 0;
inline constexpr int kLimitCaller = 1;
inline constexpr int kLimitSysop = 2;

// Every packet is counted as this many bytes before its first message.
inline constexpr std::int64_t kPacketBaseSize = 6000;
// Below this much free space on the work drive the packet is abandoned.
inline constexpr std::uint64_t kMinimumWorkSpace = 75000;
// The free space is asked again after an area once the packet has grown by
// what was free above the minimum at the last answer, or by this much,
// whichever is less: other programs may fill the drive too.
inline constexpr std::int64_t kFreeSpaceRecheck = 4 * 1024 * 1024;
// FTI and DAT are written in pieces of this size, each at an offset that is
// a multiple of it: a packet of a hundred thousand messages then takes a
// few hundred writes, not ten thousand, and the page cache takes each piece
// in large aligned blocks rather than many small ones (a third cheaper in
// the kernel than pieces of arbitrary length).
inline constexpr std::size_t kPacketWriteBuffer = 256 * 1024;
// Once FTI or DAT outgrows one piece, disk blocks are set aside ahead of
// its writes, as much as it holds already, from 1 MiB up to 16 MiB at a
// time: writes into blocks set aside cost the kernel about a third less
// than writes that allocate as they go. What is left over goes at the close.
inline constexpr std::int64_t kReserveAheadLeast = 1 << 20;
inline constexpr std::int64_t kReserveAheadMost = 16 << 20;

// What the packet writer reads and changes of one selected area's scan
// node: the scan's counts and hit lists, the bundling choice and its n, the
// prepared count, and the new lastread (-1 until a message goes in).
struct PacketScanNode {
  ScanCounts counts;
  std::uint16_t choice = 0;
  std::uint16_t count = 0;
  std::int32_t prepared = 0;
  std::int32_t new_lastread = -1;
};

struct PacketLimit {
  std::int64_t bytes = 0;  // 0: none
  int kind = kLimitNone;
};

// Everything one packet is written from.
struct PacketJob {
  InfContext inf;
  std::string work_directory;  // DOS path with its trailing backslash
  std::vector<AreaNode>* nodes = nullptr;
  // Loads the area of node `index` (the session's LoadCurrentArea); false
  // when it cannot be read, the record then cleared.
  std::function<bool(std::size_t index, AreaRecord& area)> load_area;
  // One per selected node, in list order.
  std::vector<PacketScanNode>* scan = nullptr;
  std::int32_t prepared_total = 0;
  PacketLimit limit;
  std::uint8_t lastread_kind = kLastreadCaller;
  std::string echo_toss_path;
  PersonalMatchFn personal_match;
  // Free bytes on the drive of a path; unset: the file layer's answer.
  std::function<std::uint64_t(std::string_view)> free_space;
};

// What the descriptor needs of a loaded area.
AreaSource AreaSourceOf(const AreaRecord& area);

// <id>.<ext> in `directory`.
std::string PacketFilePath(const std::string& directory, const std::string& packet_id, const char* extension);

// Copies each configured reader file that the caller may have (its access
// string at the caller's level) from the door's directory into the work
// directory, line by line; a missing one is reported on the local screen
// and logged.
void CopyReaderFiles(const PacketJob& job);

// The packet's running state while the messages go in.
class PacketBundler {
 public:
  explicit PacketBundler(PacketJob& job) : job_(job) {}

  // Creates <id>.MIX, <id>.FTI and <id>.DAT and bundles every selected
  // area. 1 when done (also when the size limit stopped it), 0 when the
  // files cannot be created or written or the work drive runs short (the
  // work directory is then emptied).
  int BundleMessages();

  // Reads message `number` through the open area and appends it, unless the
  // size limit is reached (the area's highest then drops below it) or the
  // message cannot be read, is refused, or is neither personal nor to "ALL"
  // under the personal-and-All choice.
  void AppendMessageToPacket(std::int32_t number, const AreaDescriptor& area);

  // The walkers for the current scan node.
  void BundleAllNew(const AreaDescriptor& area);
  void BundleNewExceptFiltered(const AreaDescriptor& area);
  void BundleFirstNewMessages(const AreaDescriptor& area);
  void BundleLastMessages(const AreaDescriptor& area);

  // The running size count: 6000 plus each message's text, blank and
  // header.
  std::int64_t packet_size() const { return size_; }
  std::int32_t messages() const { return messages_; }

  // Opens the three files for a packet of the job's id (0 on failure) and
  // makes `node` the current scan node, for callers that walk themselves.
  bool OpenFiles();
  void SetCurrent(PacketScanNode* node) { current_ = node; }
  // Flushes and closes the three files; false when a write failed.
  bool CloseFiles();

 private:
  // Where the blocks set aside for one file end, and where its writes are.
  struct Reserved {
    std::int64_t end = 0;
    std::int64_t written = 0;
  };

  void WriteMix(const MixRecord& record);
  bool WorkDriveShort();
  void BundleArea(PacketScanNode& node, const AreaDescriptor& descriptor);
  void BundleByChoice(PacketScanNode& node, const AreaDescriptor& descriptor);
  bool WriteWholePieces(dosfs::File& file, std::string& buffer);
  bool FlushBuffer(dosfs::File& file, std::string& buffer);
  void ReserveAhead(dosfs::File& file, std::size_t bytes);
  Reserved& ReservedFor(const dosfs::File& file) { return &file == &fti_ ? fti_reserved_ : dat_reserved_; }
  std::int64_t ReservedUnused() const;
  void ReleaseReserved();
  void AppendFtiRecord();
  void WriteLimitTail(std::size_t after_node);
  void ProgressStart();
  void ProgressAdvance();
  void ProgressFinish();
  bool LimitReached() const;

  PacketJob& job_;
  dosfs::File mix_;
  dosfs::File fti_;
  dosfs::File dat_;
  // The FTI records and DAT texts not yet written. Message texts are shaped
  // straight into dat_buffer_; once a buffer holds a whole piece it is
  // written out, the rest kept at its front.
  std::string fti_buffer_;
  std::string dat_buffer_;
  std::string mix_buffer_;  // one record per area: all of them go at the close
  FtiRecord fti_record_;  // the message going in, reused from message to message
  std::int64_t fti_length_ = 0;
  std::int64_t dat_length_ = 0;
  bool write_failed_ = false;
  // No more is set aside once the drive has refused it.
  Reserved fti_reserved_, dat_reserved_;
  bool reserve_refused_ = false;
  std::int64_t size_ = kPacketBaseSize;
  std::int64_t next_space_check_ = 0;  // size_ at which the free space is asked again
  std::int32_t messages_ = 0;
  PacketScanNode* current_ = nullptr;
  MixRecord mix_record_;
  std::vector<std::int32_t> thresholds_;
  std::size_t bar_ = 0;
};

// Writes <id>.INF: the header, then one record per area-list node (the
// gateway record behind the gateway's NetMail area). 1, or 0 when the file
// cannot be created or written.
int WriteInfFile(const PacketJob& job);

}  // namespace door
