#include "door/packet/packet_files.h"

#include <algorithm>
#include <cstdio>

#include "common/support/text_helpers.h"
#include "door/bbs/area_ids.h"
#include "door/console/caller_console.h"
#include "door/log/door_log.h"
#include "door/msgbase/message_base.h"
#include "door/state/session_state.h"
#include "platform/os2/clock.h"

namespace door {

namespace {

constexpr std::size_t kBarLength = 41;
constexpr std::size_t kBarSteps = 40;
constexpr char kBarEmpty = '\xFE';
constexpr char kBarFull = '\xDB';
constexpr std::size_t kReaderLineMax = 254;
constexpr std::uint16_t kCountMax = 0xFFFF;

// A store to the shared value waits for every write in flight (a bundle
// notes the caller active for each message): it is made only when the
// second has moved on.
void TouchActivity() {
  const std::int64_t now = os2::NowSeconds();
  if (Session().last_activity.load() != now) Session().last_activity.store(now);
}

std::uint64_t FreeSpaceOf(const PacketJob& job, std::string_view path) {
  return job.free_space ? job.free_space(path) : dosfs::FreeSpace(path);
}

// A configured name is taken as a plain file name: whatever directory part
// it carries, the copy lands in the work directory.
std::string_view NamePart(std::string_view name) {
  const std::size_t cut = name.find_last_of("\\/:");
  return cut == std::string_view::npos ? name : name.substr(cut + 1);
}

// What cannot be removed stays; each packet file is created anew over it.
void EmptyDirectory(const std::string& directory) {
  for (const dosfs::DirEntry& entry : dosfs::FindFiles(directory + "*.*")) {
    static_cast<void>(dosfs::RemoveFile(directory + entry.name));
  }
}

// The *.MSG and Squish halves are the only bases that hold messages.
bool WalkableKind(const AreaDescriptor& area) {
  return area.baseKind == kBaseKindMsgDir || area.baseKind == kBaseKindSquish || area.baseKind == 5;
}

std::uint16_t Saturated(std::uint16_t value) { return value == kCountMax ? value : value + 1; }

bool IsPackedTail(char c) { return c == '\r' || c == '\n' || c == '\x8D'; }

// The bundle's log line of an area, built in a text kept from area to area
// and cut where a line of 160 bytes with its NUL has always cut it.
void LogBundledArea(std::uint16_t count, std::string_view tag, std::string_view name, std::string& text) {
  constexpr std::size_t kLogLineMost = 159;
  text.assign("Bundled ");
  support::AppendDecimal(text, count, 4);
  text.append(" messages in area ");
  text.append(tag);
  text.append("  [");
  text.append(name);
  text.append("]");
  if (text.size() > kLogLineMost) text.resize(kLogLineMost);
  LogLine(text, '+');
}

}  // namespace

AreaSource AreaSourceOf(const AreaRecord& area) {
  AreaSource source;
  source.path = area.path;
  source.tag = area.tag;
  source.base_type = area.base_type;
  source.attributes = area.attributes;
  source.address = area.address;
  return source;
}

std::string PacketFilePath(const std::string& directory, const std::string& packet_id, const char* extension) {
  return directory + packet_id + "." + extension;
}

void CopyReaderFiles(const PacketJob& job) {
  const records::DoorConfig& config = *job.inf.config;
  for (std::size_t n = 0; n < records::kBulletinCount; ++n) {
    const std::string& name = config.bulletin_files[n];
    if (name.empty()) continue;
    if (!job.inf.acs || !job.inf.acs(config.bulletin_acs[n], job.inf.caller_level)) continue;
    dosfs::TextReader reader;
    if (!reader.Open(name)) {
      ShowLocal(12, "SYSOP:  Reader file " + support::UpperCased(name) + " not found!\r\n");
      LogLine("SYSOP:  Reader file " + support::UpperCased(name) + " not found!", '!');
      continue;
    }
    std::string text;
    std::string line;
    while (reader.ReadLine(line, kReaderLineMax)) text += line + "\r\n";
    const std::string target = job.work_directory + std::string(NamePart(name));
    if (!dosfs::WriteWholeFile(target, text.data(), text.size())) LogLine("Cannot copy reader file " + name, '!');
  }
}

bool PacketBundler::OpenFiles() {
  const std::string& id = job_.inf.config->packet_id;
  const unsigned flags = dosfs::kWrite | dosfs::kCreate | dosfs::kTruncate;
  mix_ = dosfs::File::Open(PacketFilePath(job_.work_directory, id, "MIX"), flags);
  fti_ = dosfs::File::Open(PacketFilePath(job_.work_directory, id, "FTI"), flags | dosfs::kRead);
  dat_ = dosfs::File::Open(PacketFilePath(job_.work_directory, id, "DAT"), flags | dosfs::kRead);
  fti_buffer_.clear();
  dat_buffer_.clear();
  mix_buffer_.clear();
  // Room for a whole piece and the message that crosses its end: the
  // buffers never grow again in the usual case.
  fti_buffer_.reserve(kPacketWriteBuffer + kFtiRecordSize);
  dat_buffer_.reserve(2 * kPacketWriteBuffer);
  fti_length_ = dat_length_ = 0;
  write_failed_ = false;
  fti_reserved_ = dat_reserved_ = Reserved{};
  reserve_refused_ = false;
  size_ = kPacketBaseSize;
  next_space_check_ = 0;
  messages_ = 0;
  if (mix_.IsOpen() && fti_.IsOpen() && dat_.IsOpen()) return true;
  mix_.Close();
  fti_.Close();
  dat_.Close();
  return false;
}

bool PacketBundler::WriteWholePieces(dosfs::File& file, std::string& buffer) {
  const std::size_t whole = buffer.size() / kPacketWriteBuffer * kPacketWriteBuffer;
  if (whole == 0) return !write_failed_;
  ReserveAhead(file, whole);
  if (!file.Write(buffer.data(), whole)) write_failed_ = true;
  buffer.erase(0, whole);
  return !write_failed_;
}

bool PacketBundler::FlushBuffer(dosfs::File& file, std::string& buffer) {
  if (!buffer.empty() && !file.Write(buffer.data(), buffer.size())) write_failed_ = true;
  buffer.clear();
  return !write_failed_;
}

// Encoded in place: a record encoded field by field and then copied whole
// would be read back in other pieces than it was written in, which waits
// for those writes.
void PacketBundler::AppendFtiRecord() {
  const std::size_t at = fti_buffer_.size();
  fti_buffer_.resize(at + kFtiRecordSize);
  EncodeFtiRecord(fti_record_, reinterpret_cast<std::uint8_t*>(fti_buffer_.data() + at));
  fti_length_ += static_cast<std::int64_t>(kFtiRecordSize);
  if (fti_buffer_.size() >= kPacketWriteBuffer) WriteWholePieces(fti_, fti_buffer_);
}

// Only the whole pieces of FTI and DAT go through here, so a packet that
// never outgrows one piece sets nothing aside.
void PacketBundler::ReserveAhead(dosfs::File& file, std::size_t bytes) {
  Reserved& reserved = ReservedFor(file);
  const std::int64_t written = reserved.written;
  reserved.written += static_cast<std::int64_t>(bytes);
  if (reserve_refused_ || reserved.written <= reserved.end) return;
  const std::int64_t ahead =
      std::max(std::clamp(written, kReserveAheadLeast, kReserveAheadMost), static_cast<std::int64_t>(bytes));
  // The end moves on even when refused: a part of the range may be taken.
  reserved.end = written + ahead;
  if (!file.ReserveSpace(written, ahead)) reserve_refused_ = true;
}

std::int64_t PacketBundler::ReservedUnused() const {
  return std::max<std::int64_t>(fti_reserved_.end - fti_reserved_.written, 0) +
         std::max<std::int64_t>(dat_reserved_.end - dat_reserved_.written, 0);
}

// Cutting a file where its writes ended gives back the blocks set aside
// past them.
void PacketBundler::ReleaseReserved() {
  for (dosfs::File* file : {&fti_, &dat_}) {
    // Blocks set aside past the end do not change the file's size, so a
    // failed cut leaves the packet's contents as they are.
    if (ReservedFor(*file).end > 0) static_cast<void>(file->Truncate(file->Tell()));
  }
}

bool PacketBundler::CloseFiles() {
  FlushBuffer(fti_, fti_buffer_);
  FlushBuffer(dat_, dat_buffer_);
  FlushBuffer(mix_, mix_buffer_);
  ReleaseReserved();
  mix_.Close();
  fti_.Close();
  dat_.Close();
  return !write_failed_;
}

void PacketBundler::WriteMix(const MixRecord& record) {
  std::uint8_t bytes[kMixRecordSize];
  EncodeMixRecord(record, bytes);
  mix_buffer_.append(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// Whether the work drive has run short; asked only once the packet may
// have grown into the room the last answer left above the minimum.
bool PacketBundler::WorkDriveShort() {
  if (size_ < next_space_check_) return false;
  // The blocks set aside and not yet written are the packet's own room.
  const std::uint64_t free =
      FreeSpaceOf(job_, job_.work_directory) + static_cast<std::uint64_t>(ReservedUnused());
  if (free < kMinimumWorkSpace) return true;
  const std::uint64_t room = std::min<std::uint64_t>(free - kMinimumWorkSpace, kFreeSpaceRecheck);
  next_space_check_ = size_ + static_cast<std::int64_t>(room);
  return false;
}

bool PacketBundler::LimitReached() const { return job_.limit.bytes > 0 && size_ >= job_.limit.bytes; }

void PacketBundler::AppendMessageToPacket(std::int32_t number, const AreaDescriptor& area) {
  if (current_ == nullptr) return;
  if (LimitReached()) {
    current_->counts.highest = std::min(current_->counts.highest, number - 1);
    return;
  }
  // The text goes straight in after its blank and is taken out again when
  // the message stays out.
  const std::size_t start = dat_buffer_.size();
  dat_buffer_ += ' ';
  bool personal = false;
  if (!BaseReadMessage(number, area, fti_record_, personal, dat_buffer_)) {
    dat_buffer_.resize(start);
    return;
  }
  if ((current_->choice & kChoicePersonalAndAll) != 0 && !personal) {
    if (!support::EqualsNoCase(support::TrimmedBlanks(fti_record_.to), "ALL")) {
      dat_buffer_.resize(start);
      return;
    }
  }
  std::size_t length = dat_buffer_.size() - start - 1;
  const char* text = dat_buffer_.data() + start + 1;
  while (length > 1 && IsPackedTail(text[length - 1])) --length;
  dat_buffer_.resize(start + 1 + length);

  fti_record_.text_offset = static_cast<std::int32_t>(dat_length_);
  fti_record_.text_length = static_cast<std::int32_t>(length + 1);
  dat_length_ += static_cast<std::int64_t>(length) + 1;
  if (dat_buffer_.size() >= kPacketWriteBuffer) WriteWholePieces(dat_, dat_buffer_);
  AppendFtiRecord();

  ++messages_;
  mix_record_.count = Saturated(mix_record_.count);
  if (personal) mix_record_.personal = Saturated(mix_record_.personal);
  size_ += static_cast<std::int64_t>(length) + 1 + static_cast<std::int64_t>(kFtiRecordSize);
  current_->new_lastread = number;
  ProgressAdvance();
  TouchActivity();
}

void PacketBundler::BundleAllNew(const AreaDescriptor& area) {
  if (!WalkableKind(area) || current_ == nullptr || current_->counts.first_new < 0) return;
  for (std::int32_t n = current_->counts.first_new; n <= current_->counts.highest; ++n) AppendMessageToPacket(n, area);
}

void PacketBundler::BundleNewExceptFiltered(const AreaDescriptor& area) {
  if (!WalkableKind(area) || current_ == nullptr || current_->counts.first_new < 0) return;
  const std::vector<std::int32_t>& filtered = current_->counts.filter_list;
  for (std::int32_t n = current_->counts.first_new; n <= current_->counts.highest; ++n) {
    if (std::find(filtered.begin(), filtered.end(), n) != filtered.end()) continue;
    AppendMessageToPacket(n, area);
  }
}

void PacketBundler::BundleFirstNewMessages(const AreaDescriptor& area) {
  if (!WalkableKind(area) || current_ == nullptr || current_->counts.first_new < 0) return;
  const std::int64_t last = static_cast<std::int64_t>(current_->counts.first_new) + current_->count - 1;
  for (std::int32_t n = current_->counts.first_new; n <= current_->counts.highest && n <= last; ++n) {
    AppendMessageToPacket(n, area);
  }
}

void PacketBundler::BundleLastMessages(const AreaDescriptor& area) {
  if (!WalkableKind(area) || current_ == nullptr) return;
  const ScanCounts& c = current_->counts;
  std::int32_t first = current_->count == c.total ? 1 : c.highest - current_->count + 1;
  first = std::max(first, 1);
  for (std::int32_t n = first; n <= current_->counts.highest; ++n) AppendMessageToPacket(n, area);
}

void PacketBundler::BundleByChoice(PacketScanNode& node, const AreaDescriptor& descriptor) {
  const std::uint16_t choice = node.choice;
  if ((choice & kChoiceKeywords) != 0) {
    // A message on both lists goes in twice, as the reader has always
    // been given it.
    const std::vector<std::int32_t> personal = node.counts.personal_list;
    const std::vector<std::int32_t> keywords = node.counts.keyword_list;
    for (std::int32_t n : personal) AppendMessageToPacket(n, descriptor);
    for (std::int32_t n : keywords) AppendMessageToPacket(n, descriptor);
  } else if ((choice & kChoiceFiltered) != 0) {
    BundleNewExceptFiltered(descriptor);
  } else if ((choice & kChoicePersonal) != 0) {
    const std::vector<std::int32_t> personal = node.counts.personal_list;
    for (std::int32_t n : personal) AppendMessageToPacket(n, descriptor);
  } else if ((choice & kChoiceLast) != 0) {
    BundleLastMessages(descriptor);
  } else if ((choice & kChoiceFirstNew) != 0) {
    BundleFirstNewMessages(descriptor);
  } else if ((choice & kChoicePersonalAndAll) != 0 || (choice & kChoiceNone) == 0) {
    BundleAllNew(descriptor);
  }
}

void PacketBundler::BundleArea(PacketScanNode& node, const AreaDescriptor& descriptor) {
  if (node.prepared <= 0) {
    // Nothing goes in, yet a personal choice has seen every message it
    // left out: its lastread moves past them.
    if ((node.choice & (kChoicePersonal | kChoicePersonalAndAll)) != 0 &&
        node.counts.lastread != node.counts.highest) {
      node.new_lastread = node.counts.highest;
    }
    return;
  }
  // The scan's open of the area made sure of its lastread file.
  if (!BaseOpenArea(descriptor, kOpenForManyReadsAgain)) return;
  BundleByChoice(node, descriptor);
  BaseCloseArea(descriptor);
}

void PacketBundler::ProgressStart() {
  SetColor(13);
  PrintLine("Progress:");
  SetColor(11);
  PrintText(std::string(kBarLength, kBarEmpty) + "\r");
  SetColor(9);
  thresholds_.assign(kBarSteps, 0);
  const std::int32_t step = static_cast<std::int32_t>(static_cast<std::uint16_t>(job_.prepared_total) / kBarSteps);
  for (std::size_t i = 1; i < kBarSteps; ++i) thresholds_[i] = thresholds_[i - 1] + step;
  bar_ = 0;
}

void PacketBundler::ProgressAdvance() {
  if (bar_ >= thresholds_.size() || thresholds_[bar_] > messages_) return;  // most messages move no block
  std::string blocks;
  while (bar_ < thresholds_.size() && thresholds_[bar_] <= messages_) {
    blocks += kBarFull;
    ++bar_;
  }
  if (!blocks.empty()) PrintText(blocks);
}

void PacketBundler::ProgressFinish() {
  if (bar_ < kBarLength) PrintText(std::string(kBarLength - bar_, kBarFull));
  bar_ = kBarLength;
}

void PacketBundler::WriteLimitTail(std::size_t after_node) {
  std::vector<AreaNode>& nodes = *job_.nodes;
  for (std::size_t i = after_node + 1; i < nodes.size(); ++i) {
    if (!nodes[i].selected) continue;
    MixRecord empty;
    empty.id = PacketAreaId(nodes[i]);
    WriteMix(empty);
    AreaRecord area;
    if (job_.load_area && job_.load_area(i, area) && GatewayFollows(area.tag, job_.inf)) {
      MixRecord gateway;
      gateway.id = job_.inf.config->gateway_area_number;
      WriteMix(gateway);
    }
  }
}

int PacketBundler::BundleMessages() {
  if (!OpenFiles()) {
    SetColor(12);
    PrintText("\r\nError opening data files.  Insufficient disk space or file handles.\r\n");
    LogLine("Error opening packet files: Disk Space or Insufficient File Handles", '!');
    WaitForEnter();
    return 0;
  }
  ProgressStart();
  LogLine("BUNDLING MAIL PACKET", '=');
  char text[160];
  std::snprintf(text, sizeof text, "Requested bundling of %ld messages.", static_cast<long>(job_.prepared_total));
  LogLine(text, '*');

  std::vector<AreaNode>& nodes = *job_.nodes;
  std::vector<PacketScanNode>& scan = *job_.scan;
  std::size_t next_scan = 0;
  bool out_of_space = false;
  // One record and descriptor serve every area, refilled in place; the
  // caller's match is the same in all of them.
  AreaRecord area;
  AreaDescriptor descriptor;
  descriptor.personalMatch = job_.personal_match;
  std::string log_text;
  const bool logged = LogTakes('+');
  for (std::size_t i = 0; i < nodes.size() && next_scan < scan.size(); ++i) {
    if (!nodes[i].selected) continue;
    PacketScanNode& node = scan[next_scan++];
    current_ = &node;
    mix_record_ = MixRecord{};
    mix_record_.id = PacketAreaId(nodes[i]);
    mix_record_.fti_offset = static_cast<std::int32_t>(fti_length_);
    if (!job_.load_area || !job_.load_area(i, area)) area = AreaRecord{};
    TouchActivity();
    RefillAreaDescriptor(AreaSourceOf(area), job_.lastread_kind, job_.echo_toss_path, descriptor);
    descriptor.lastread = node.counts.lastread;
    BundleArea(node, descriptor);

    WriteMix(mix_record_);
    if (logged) LogBundledArea(mix_record_.count, area.tag, nodes[i].name, log_text);
    if (GatewayFollows(area.tag, job_.inf)) {
      MixRecord gateway;
      gateway.id = job_.inf.config->gateway_area_number;
      gateway.fti_offset = static_cast<std::int32_t>(fti_length_);
      WriteMix(gateway);
    }

    if (job_.limit.bytes > 0 && size_ > job_.limit.bytes) {
      SetColor(15);
      PrintText("\r\nNOTE: ");
      SetColor(12);
      const bool caller = job_.limit.kind == kLimitCaller;
      PrintText(caller ? "Your" : "Sysop");
      PrintLine(" specified maximum packet size reached.");
      LogLine(caller ? "User specified packet size reached." : "Sysop specified packet size reached.", '=');
      WriteLimitTail(i);
      current_ = nullptr;
      if (CloseFiles()) return 1;
      out_of_space = true;  // a failed write leaves no packet to send
      break;
    }
    // A write that failed is a full work drive as surely as a low count.
    if (write_failed_ || WorkDriveShort()) {
      out_of_space = true;
      break;
    }
  }
  current_ = nullptr;
  if (!out_of_space) {
    ProgressFinish();
    if (CloseFiles()) return 1;
  }
  CloseFiles();
  SetColor(12);
  PrintText("\r\n\r\nOut of disk space on work drive.  Please try later.");
  LogLine("OUT OF DISK SPACE!", '!');
  EmptyDirectory(job_.work_directory);
  WaitForEnter();
  return 0;
}

int WriteInfFile(const PacketJob& job) {
  const std::string path = PacketFilePath(job.work_directory, job.inf.config->packet_id, "INF");
  dosfs::File file = dosfs::File::Open(path, dosfs::kWrite | dosfs::kCreate | dosfs::kTruncate);
  std::vector<std::uint8_t> image(kInfHeaderSize);
  EncodeInfHeader(BuildInfHeader(job.inf), image.data());
  bool ok = file.IsOpen();
  if (ok) {
    const std::vector<AreaNode>& nodes = *job.nodes;
    image.reserve(kInfHeaderSize + nodes.size() * kInfAreaRecordSize);
    AreaRecord area;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      if (!job.load_area || !job.load_area(i, area)) area = AreaRecord{};
      std::uint8_t record[kInfAreaRecordSize];
      EncodeInfAreaRecord(BuildInfAreaRecord(nodes[i], area, job.inf), record);
      image.insert(image.end(), record, record + sizeof record);
      if (GatewayFollows(area.tag, job.inf)) {
        EncodeInfAreaRecord(GatewayInfAreaRecord(*job.inf.config), record);
        image.insert(image.end(), record, record + sizeof record);
      }
    }
    ok = file.Write(image.data(), image.size());
    file.Close();
  }
  if (ok) return 1;
  SetColor(12);
  PrintText("Error building data files.  Cannot continue with download.\r\n");
  LogLine("Error writing the packet's .INF file", '!');
  WaitForEnter();
  ClearScreen();
  return 0;
}

}  // namespace door
