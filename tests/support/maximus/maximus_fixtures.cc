/*
 * Turns plain field structs into the bytes of the BBS's binary files and offers helpers to store,
 * patch or damage them. The builders start from zero-filled records and set numbers at the offsets
 * below, so what is not set reads as zero. Where a format has a string heap, the record holds just
 * an offset into it, and a stored heap length is filled in after the last string is added. The
 * area builders go through AppendAreaRecord, which keeps index, data file and recorded offsets in
 * step. No state outlives a call except the files written.
 */
#include "tests/support/maximus/maximus_fixtures.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/bytes/byte_field.h"

namespace qvtest {

namespace {

// Offsets of the fields written, kept here apart from the readers so that
// each test checks the readers against an independent layout.
namespace prm_at {
// Two-byte fields unless the builder stores a single byte. The last one, at 825, ends at 827 and
// so stays inside the 829-byte header; a new field must do the same, because the Put helpers do
// not check bounds.
constexpr std::size_t kSignature = 0, kVersion = 1, kHeapOffset = 2, kTask = 4, kComHandle = 5,
                      kLockedRate = 10, kNodelistVersion = 13, kRatioThreshold = 131,
                      kAddresses = 137, kFlags = 503, kSysopName = 547, kSystemName = 549,
                      kSystemPath = 553, kNodelistPath = 557, kIpcPath = 561, kUserFile = 563,
                      kAccessBase = 615, kEchoToss = 637, kMessageAreaBase = 823,
                      kFileAreaBase = 825;
// Fifteen addresses of 8 bytes fill offsets 137 to 256.
constexpr std::size_t kMaxAddresses = 15;
}  // namespace prm_at

namespace usr_at {
constexpr std::size_t kName = 0, kCity = 36, kAlias = 72, kTextSize = 36, kLastread = 108,
                      kTimeLimit = 110, kVideo = 133, kRecordLength = 161, kConnectRate = 164,
                      kScreenLength = 175, kCredit = 176, kDebit = 178, kKeys = 196,
                      kKbUp = 202, kKbDown = 206, kKbToday = 210, kPrivilege = 404;
}  // namespace usr_at

namespace acc_at {
// Offsets in the file header; those on the next line count from the start of a class record
// instead.
constexpr std::size_t kRecordOffset = 4, kCount = 6, kSize = 8, kHeapLength = 10;
constexpr std::size_t kLevel = 0, kName = 4, kAlias = 8, kRatio = 20, kDaily = 24, kFlags = 36;
}  // namespace acc_at

namespace marea_at {
constexpr std::size_t kEntryCount = 2, kHeapLength = 4, kName = 8, kAcs = 10, kPath = 12,
                      kTag = 14, kDescription = 16, kOrigin = 18, kAttributes = 24,
                      kAddress = 26, kBaseType = 44, kAccessFile = 52;
}  // namespace marea_at

namespace farea_at {
constexpr std::size_t kFixedLength = 0, kEntryCount = 2, kHeapLength = 4, kAcs = 8, kName = 10,
                      kDownload = 12, kFileList = 16, kDescription = 18, kAccessFile = 24,
                      kAttributes = 32;
// Room for the fields above whatever fixed length a test asks for: the last of them, the
// attributes at 32, ends at 34.
constexpr std::size_t kMinimumFixed = 64;
}  // namespace farea_at

namespace file_at {
constexpr std::size_t kSize = 64, kName = 0, kNameSize = 13, kFlags = 14, kAcs = 16,
                      kFileDate = 26, kUploadDate = 30, kUploadTime = 32, kBytes = 34,
                      kDescription = 42, kPath = 46;
}  // namespace file_at

constexpr std::size_t kIndexEntrySize = 24;
// The offset takes the last four bytes of the 24-byte entry; the 20 before it stay zero.
constexpr std::size_t kIndexDataOffset = 20;
constexpr std::size_t kAreaDataHeader = 4;
constexpr std::size_t kAreaEntrySize = 8;
constexpr std::size_t kMaxFilesEntrySize = 16;

// The buffer must already be long enough, and the pointer goes stale as soon as the string grows.
std::uint8_t* At(std::string& buffer, std::size_t offset) {
  return reinterpret_cast<std::uint8_t*>(buffer.data()) + offset;
}

void Put16(std::string& b, std::size_t at, std::uint16_t v) { bytes::PutU16(At(b, at), v); }
void Put32(std::string& b, std::size_t at, std::uint32_t v) { bytes::PutU32(At(b, at), v); }

// Copies a text into a field of `size` bytes, all of it when it fills the
// field (no NUL then), the rest NUL.
void PutField(std::string& b, std::size_t at, std::size_t size, const std::string& text) {
  // "ARCHIVER.EXE" has 12 characters: a 12-byte field holds it with no NUL, a 13-byte field adds
  // one. Longer text is cut without notice.
  const std::size_t n = std::min(size, text.size());
  std::memcpy(At(b, at), text.data(), n);
  std::memset(At(b, at + n), 0, size - n);
}

// A string heap whose first byte is a NUL, so offset 0 is the empty string.
class HeapWriter {
 public:
  HeapWriter() : heap_(1, '\0') {}
  // Returns where the text starts, counted from the heap's first byte. In a new heap "Ada Sysop"
  // gets 1 and brings the size to 11, so the next text gets 11. Equal texts are stored twice.
  // Offsets are 16 bits wide, so a text must start below 65536 for its offset to be true.
  std::uint16_t Add(const std::string& text) {
    if (text.empty()) return 0;
    const auto at = static_cast<std::uint16_t>(heap_.size());
    heap_ += text;
    heap_ += '\0';
    return at;
  }
  const std::string& bytes() const { return heap_; }

 private:
  std::string heap_;
};

// Adds each text to the heap and stores its offset in the field at `at`.
struct HeapField {
  std::size_t at;
  // A reference, not a copy: the string must live until PutHeapStrings returns, which holds for
  // the members of the builders' arguments.
  const std::string& text;
};
void PutHeapStrings(std::string& fixed, HeapWriter& heap, std::initializer_list<HeapField> fields) {
  for (const HeapField& f : fields) Put16(fixed, f.at, heap.Add(f.text));
}

// Takes 8 bytes at `at`, the step BuildMaxPrm uses between addresses.
void PutAddress(std::string& b, std::size_t at, const BbsAddress& a) {
  Put16(b, at, a.zone);
  Put16(b, at + 2, a.net);
  Put16(b, at + 4, a.node);
  Put16(b, at + 6, a.point);
}

std::string IndexEntry(std::size_t data_offset) {
  std::string entry(kIndexEntrySize, '\0');
  Put32(entry, kIndexDataOffset, static_cast<std::uint32_t>(data_offset));
  return entry;
}

// Appends one record (fixed part, entries, heap) to an area file pair.
void AppendAreaRecord(AreaFiles& files, const std::string& fixed, std::uint16_t extra_entries,
                      const std::string& heap) {
  // Both offsets are taken before the data file grows, so they point at the start of this record.
  // The first record of a file lands at 4, right after the data header.
  files.record_offsets.push_back(files.dat.size());
  files.idx += IndexEntry(files.dat.size());
  files.dat += fixed;
  // The filler is not zero, so a reader that forgets to skip the entries meets these bytes where
  // it expects the heap's leading NUL.
  files.dat += std::string(std::size_t{extra_entries} * kAreaEntrySize, '\x5A');
  files.dat += heap;
}

}  // namespace

std::string BuildMaxPrm(const PrmFields& prm) {
  std::string header(kPrmFixtureHeaderSize, '\0');
  header[prm_at::kSignature] = static_cast<char>(prm.signature);
  header[prm_at::kVersion] = static_cast<char>(prm.version);
  // The heap follows the header directly, so its offset is the header size. No heap length is
  // stored in this format.
  Put16(header, prm_at::kHeapOffset, kPrmFixtureHeaderSize);
  header[prm_at::kTask] = static_cast<char>(prm.task);
  Put16(header, prm_at::kComHandle, static_cast<std::uint16_t>(prm.com_handle));
  Put16(header, prm_at::kLockedRate, prm.locked_rate);
  header[prm_at::kNodelistVersion] = static_cast<char>(prm.nodelist_version);
  Put16(header, prm_at::kRatioThreshold, prm.ratio_threshold_kb);
  // Addresses past the fifteenth are dropped, since they would run on into bytes that belong to
  // other fields; unused slots stay zero. The second address goes to 137 + 8 = 145.
  for (std::size_t i = 0; i < prm.addresses.size() && i < prm_at::kMaxAddresses; ++i) {
    PutAddress(header, prm_at::kAddresses + i * 8, prm.addresses[i]);
  }
  Put16(header, prm_at::kFlags, prm.flags);
  HeapWriter heap;
  PutHeapStrings(header, heap,
                 {{prm_at::kSysopName, prm.sysop_name},
                  {prm_at::kSystemName, prm.system_name},
                  {prm_at::kSystemPath, prm.system_path},
                  {prm_at::kNodelistPath, prm.nodelist_path},
                  {prm_at::kIpcPath, prm.ipc_path},
                  {prm_at::kUserFile, prm.user_file},
                  {prm_at::kAccessBase, prm.access_base},
                  {prm_at::kEchoToss, prm.echotoss_log},
                  {prm_at::kMessageAreaBase, prm.message_area_base},
                  {prm_at::kFileAreaBase, prm.file_area_base}});
  return header + heap.bytes();
}

std::string BuildUserRecord(const UserFields& u, std::size_t size) {
  // Built at no less than 406 bytes so that each store below is in bounds even for a short record;
  // the resize at the end then cuts or pads it to `size`. At 180 bytes the debit word at 178 is
  // the last field kept, and the keys at 196 are lost.
  std::string r(std::max<std::size_t>(size, usr_at::kPrivilege + 2), '\0');
  PutField(r, usr_at::kName, usr_at::kTextSize, u.name);
  PutField(r, usr_at::kCity, usr_at::kTextSize, u.city);
  PutField(r, usr_at::kAlias, usr_at::kTextSize, u.alias);
  Put16(r, usr_at::kLastread, u.lastread_slot);
  Put16(r, usr_at::kTimeLimit, u.time_limit);
  r[usr_at::kVideo] = static_cast<char>(u.video_mode);
  // Stored as given, not worked out from `size`; a caller that changes the stride has to set it to
  // match.
  r[usr_at::kRecordLength] = static_cast<char>(u.record_length);
  Put16(r, usr_at::kConnectRate, u.connect_rate);
  r[usr_at::kScreenLength] = static_cast<char>(u.screen_length);
  Put16(r, usr_at::kCredit, u.credit);
  Put16(r, usr_at::kDebit, u.debit);
  Put32(r, usr_at::kKeys, u.keys);
  Put32(r, usr_at::kKbUp, u.kb_uploaded);
  Put32(r, usr_at::kKbDown, u.kb_downloaded);
  Put32(r, usr_at::kKbToday, u.kb_downloaded_today);
  Put16(r, usr_at::kPrivilege, u.privilege);
  r.resize(size);
  return r;
}

std::string BuildUserFile(const std::vector<UserFields>& users, std::size_t stride) {
  std::string file;
  for (const UserFields& u : users) file += BuildUserRecord(u, stride);
  return file;
}

// All classes share one heap, so records and heap grow side by side and are joined at the end.
// With two classes the heap starts at 12 + 2 * 46 = 104, a place the reader has to work out from
// the record offset, count and size in the header.
std::string BuildAccessDat(const std::vector<ClassFields>& classes) {
  std::string header(kAccessFixtureHeaderSize, '\0');
  std::string records;
  HeapWriter heap;
  for (const ClassFields& c : classes) {
    std::string r(kAccessFixtureRecordSize, '\0');
    Put16(r, acc_at::kLevel, c.level);
    Put16(r, acc_at::kName, heap.Add(c.name));
    Put16(r, acc_at::kAlias, heap.Add(c.alias));
    Put16(r, acc_at::kRatio, c.ratio);
    Put32(r, acc_at::kDaily, c.daily_limit_kb);
    Put32(r, acc_at::kFlags, c.flags);
    records += r;
  }
  Put16(header, acc_at::kRecordOffset, kAccessFixtureHeaderSize);
  Put16(header, acc_at::kCount, static_cast<std::uint16_t>(classes.size()));
  Put16(header, acc_at::kSize, kAccessFixtureRecordSize);
  Put16(header, acc_at::kHeapLength, static_cast<std::uint16_t>(heap.bytes().size()));
  return header + records + heap.bytes();
}

AreaFiles BuildMessageAreaFiles(const std::vector<MessageAreaFields>& areas) {
  AreaFiles files;
  files.dat.assign(kAreaDataHeader, '\0');
  for (const MessageAreaFields& a : areas) {
    std::string fixed(kMessageAreaFixtureFixedSize, '\0');
    // A fresh heap for each area: string offsets count from the heap of their own record, not from
    // the start of the file.
    HeapWriter heap;
    Put16(fixed, marea_at::kEntryCount, a.extra_entries);
    PutHeapStrings(fixed, heap,
                   {{marea_at::kName, a.name},
                    {marea_at::kAcs, a.acs},
                    {marea_at::kPath, a.path},
                    {marea_at::kTag, a.tag},
                    {marea_at::kDescription, a.description},
                    {marea_at::kOrigin, a.origin},
                    {marea_at::kAccessFile, a.access_file}});
    // Has to follow the strings, as the heap is complete only then. The heap itself starts after
    // the fixed part and the extra entries, at 66 + 2 * 8 = 82 in a record with two of them.
    Put16(fixed, marea_at::kHeapLength, static_cast<std::uint16_t>(heap.bytes().size()));
    Put16(fixed, marea_at::kAttributes, a.attributes);
    PutAddress(fixed, marea_at::kAddress, a.address);
    Put16(fixed, marea_at::kBaseType, a.base_type);
    AppendAreaRecord(files, fixed, a.extra_entries, heap.bytes());
  }
  return files;
}

FileListFiles BuildFileList(const std::vector<FileEntryFields>& files) {
  FileListFiles out;
  out.dmp.assign(2, '\0');  // the shared empty text at offset 0
  // These texts carry a 16-bit length in front and no NUL, and their offsets are 32 bits wide and
  // point at the length. If ">=10" is the first text it gets offset 2 and takes 6 bytes, so the
  // next one gets 8. Empty texts add nothing and share the zero length at offset 0.
  auto add_text = [&out](const std::string& text) -> std::uint32_t {
    if (text.empty()) return 0;
    const auto at = static_cast<std::uint32_t>(out.dmp.size());
    std::string length(2, '\0');
    Put16(length, 0, static_cast<std::uint16_t>(text.size()));
    out.dmp += length + text;
    return at;
  };
  for (const FileEntryFields& f : files) {
    std::string e(file_at::kSize, '\0');
    PutField(e, file_at::kName, file_at::kNameSize, f.name);
    Put16(e, file_at::kFlags, f.flags);
    Put32(e, file_at::kAcs, add_text(f.acs));
    Put16(e, file_at::kFileDate, f.file_date);
    Put16(e, file_at::kUploadDate, f.upload_date);
    Put16(e, file_at::kUploadTime, f.upload_time);
    Put32(e, file_at::kBytes, static_cast<std::uint32_t>(f.size));
    Put32(e, file_at::kDescription, add_text(f.description));
    Put32(e, file_at::kPath, add_text(f.path));
    out.dat += e;
  }
  return out;
}

AreaFiles BuildFileAreaFiles(const std::vector<FileAreaFields>& areas) {
  AreaFiles files;
  files.dat.assign(kAreaDataHeader, '\0');
  for (const FileAreaFields& a : areas) {
    // A length under 64 still gets 64 bytes here, while the length field below keeps the value
    // asked for. With 72 and one extra entry the heap starts at 72 + 8 = 80.
    std::string fixed(std::max<std::size_t>(a.fixed_length, farea_at::kMinimumFixed), '\0');
    HeapWriter heap;
    Put16(fixed, farea_at::kFixedLength, a.fixed_length);
    Put16(fixed, farea_at::kEntryCount, a.extra_entries);
    PutHeapStrings(fixed, heap,
                   {{farea_at::kAcs, a.acs},
                    {farea_at::kName, a.name},
                    {farea_at::kDownload, a.download_path},
                    {farea_at::kFileList, a.file_list},
                    {farea_at::kDescription, a.description},
                    {farea_at::kAccessFile, a.access_file}});
    Put16(fixed, farea_at::kHeapLength, static_cast<std::uint16_t>(heap.bytes().size()));
    Put16(fixed, farea_at::kAttributes, a.attributes);
    AppendAreaRecord(files, fixed, a.extra_entries, heap.bytes());
  }
  return files;
}

std::string BuildMaxFilesIndex(const std::vector<MaxFilesFields>& entries) {
  std::string out;
  for (const MaxFilesFields& m : entries) {
    std::string e(kMaxFilesEntrySize, '\0');
    // A name of 12 characters or more leaves no NUL before the area number. Entries are not sorted
    // here, so a caller that needs name order sorts first.
    PutField(e, 0, 12, m.name);
    Put16(e, 12, m.area);
    Put16(e, 14, m.entry);
    out += e;
  }
  return out;
}

std::uint16_t DosDate(int year, int month, int day) {
  // Seven bits of years since 1980, four of month, five of day, with no range check: 2 November
  // 2026 is 46 << 9 | 11 << 5 | 2 = 0x5D62.
  return static_cast<std::uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}

std::uint16_t DosTime(int hour, int minute, int second) {
  // Seconds are kept in steps of two, so an odd one rounds down. 10:30:00 gives 10 << 11 | 30 << 5
  // = 0x53C0.
  return static_cast<std::uint16_t>((hour << 11) | (minute << 5) | (second / 2));
}

void WriteFixtureFile(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Catches a failed open as well, because writing to a stream that did not open leaves it in a
  // failed state.
  if (!out) throw std::runtime_error("cannot write fixture " + path);
}

std::string ReadFixtureFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void PatchFixtureFile(const std::string& path, std::size_t offset, const std::string& bytes) {
  std::string data = ReadFixtureFile(path);
  // A patch that reaches past the end grows the file, with NULs in any gap. A missing file reads
  // as empty, so patching it creates one.
  if (offset + bytes.size() > data.size()) data.resize(offset + bytes.size(), '\0');
  data.replace(offset, bytes.size(), bytes);
  WriteFixtureFile(path, data);
}

std::string Damaged(std::string bytes, const Damage& damage) {
  // The cut comes first, so a patch beyond it makes the bytes longer again: length 10 with two
  // bytes at 12 gives 14, with NULs at 10 and 11. A length above the built size pads with NULs.
  if (damage.length != Damage::kKeep) bytes.resize(damage.length);
  if (damage.at + damage.patch.size() > bytes.size()) bytes.resize(damage.at + damage.patch.size());
  bytes.replace(damage.at, damage.patch.size(), damage.patch);
  return bytes;
}

std::string U16Bytes(std::uint16_t value) {
  std::string out(2, '\0');
  // Low byte first: 829 (0x033D) becomes 3D 03.
  Put16(out, 0, value);
  return out;
}

}  // namespace qvtest
