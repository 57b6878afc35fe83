/*
 * Decodes file-area records, the file lists that belong to them and the name index over all lists.
 * An area record yields a download path and perhaps a list name, from which FileListPathsFor
 * builds the pair of files to open; an entry of the first file then carries offsets that
 * ReadDmpText resolves in the second. MaxFilesIndexReader goes the other way, from a file name to
 * an area number and an entry number that suits ReadFileListEntry.
 */
#include "common/maximus/file_areas.h"

#include <cstdint>
#include <cstdio>
#include <vector>

#include "common/maximus/record_io.h"
#include "platform/bytes/byte_field.h"

namespace maximus {

namespace {

struct FileAreaStringField {
  std::size_t offset;
  std::string FileAreaRecord::*field;
};

constexpr FileAreaStringField kFileAreaStringFields[] = {
    {farea::kAcs, &FileAreaRecord::acs},
    {farea::kName, &FileAreaRecord::name},
    {farea::kDownloadPath, &FileAreaRecord::download_path},
    {farea::kFileList, &FileAreaRecord::file_list},
    {farea::kDescription, &FileAreaRecord::description},
    {farea::kAccessFile, &FileAreaRecord::access_file},
};

// `name` with the extension of its last component replaced by `extension`.
std::string WithExtension(std::string_view name, std::string_view extension) {
  const std::size_t last_separator = name.find_last_of("\\/:");
  const std::size_t base = last_separator == std::string_view::npos ? 0 : last_separator + 1;
  // The last dot counts only if it lies in the last component. In "C:\BBS.V3\NEW" the dot is at 6
  // and the component starts at 10, so the extension is appended and the directory name stays
  // whole.
  const std::size_t dot = name.rfind('.');
  std::string out(name.substr(0, dot != std::string_view::npos && dot >= base ? dot : name.size()));
  return out.append(extension);
}

}  // namespace

bool ReadFileAreaRecord(dosfs::File& data, std::int64_t offset, FileAreaRecord& out) {
  out = FileAreaRecord{};
  std::uint8_t fixed[kFileAreaFixedRead];
  if (!ReadExactAt(data, offset, fixed, sizeof fixed)) return false;
  out.fixed_length = bytes::GetU16(fixed + farea::kFixedLength);
  out.entry_count = bytes::GetU16(fixed + farea::kEntryCount);
  out.heap_length = bytes::GetU16(fixed + farea::kHeapLength);
  // A shorter fixed part would mean that some of the bytes just read belong to the entries or the
  // heap. A longer one is accepted, and its extra bytes are skipped because the heap position is
  // built from the stored length: 80 bytes and 2 entries put the heap 96 bytes into the record.
  if (out.fixed_length < kFileAreaFixedRead) return false;
  const std::int64_t heap_at = offset + out.fixed_length +
                               static_cast<std::int64_t>(out.entry_count) * kFileAreaEntrySize;
  out.next_offset = heap_at + out.heap_length;
  std::vector<std::uint8_t> heap;
  if (!ReadHeapAt(data, heap_at, out.heap_length, heap)) return false;
  if (out.heap_length == 0) return true;  // the area is ignored

  for (const FileAreaStringField& f : kFileAreaStringFields) {
    out.*f.field = HeapString(heap, bytes::GetU16(fixed + f.offset));
  }
  out.attributes = bytes::GetU16(fixed + farea::kAttributes);
  return true;
}

FileListPaths FileListPathsFor(std::string_view download_dir, std::string_view own_list) {
  if (own_list.empty()) {
    // The directory is joined as it stands; without its trailing separator the file name would run
    // into the last component.
    const std::string dir(download_dir);
    return {dir + "FILES.DAT", dir + "FILES.DMP"};
  }
  return {WithExtension(own_list, ".DAT"), WithExtension(own_list, ".DMP")};
}

FileListEntry DecodeFileListEntry(const std::uint8_t* p) {
  FileListEntry e;
  e.name = bytes::GetText(p + fentry::kName, fentry::kNameSize);
  e.flags = bytes::GetU16(p + fentry::kFlags);
  e.acs_offset = bytes::GetS32(p + fentry::kAcsOffset);
  e.file_date = bytes::GetU16(p + fentry::kFileDate);
  e.upload_date = bytes::GetU16(p + fentry::kUploadDate);
  e.upload_time = bytes::GetU16(p + fentry::kUploadTime);
  e.size = bytes::GetS32(p + fentry::kSize);
  e.description_offset = bytes::GetS32(p + fentry::kDescriptionOffset);
  e.path_offset = bytes::GetS32(p + fentry::kPathOffset);
  return e;
}

bool ReadFileListEntry(dosfs::File& list, std::int64_t number, FileListEntry& out) {
  // Entry numbers beyond any file's reach are refused before they overflow.
  if (number < 0 || number > INT32_MAX) return false;
  // Entry 3 starts at byte 192. Even the largest number allowed, times 64, fits easily in 64 bits.
  const std::int64_t at = number * static_cast<std::int64_t>(kFileListEntrySize);
  return list.Seek(at, SEEK_SET) == at && ReadNextFileListEntry(list, out);
}

// `out` is replaced only after a whole entry has been read, so at the end of the list it still
// holds the previous one.
bool ReadNextFileListEntry(dosfs::File& list, FileListEntry& out) {
  std::uint8_t entry[kFileListEntrySize];
  if (!ReadExact(list, entry, sizeof entry)) return false;
  out = DecodeFileListEntry(entry);
  return true;
}

bool ReadDmpText(dosfs::File& dmp, std::int32_t offset, std::string& out) {
  out.clear();
  std::uint8_t length[2];
  if (!ReadExactAt(dmp, offset, length, sizeof length)) return false;
  std::vector<std::uint8_t> text;
  // The sum is made in 64 bits, so an offset near the 32-bit limit cannot wrap. A length word of
  // 40 at offset 100 means text in bytes 102 to 141.
  if (!ReadHeapAt(dmp, offset + static_cast<std::int64_t>(sizeof length), bytes::GetU16(length),
                  text)) {
    return false;
  }
  // The stored length alone sets the size of the text; a zero byte inside it does not end it.
  out.assign(text.begin(), text.end());
  return true;
}

bool MaxFilesIndexReader::Open(std::string_view dos_path) {
  file_ = dosfs::File::Open(dos_path, dosfs::kRead);
  // Both set to 0 mark the block as used up, so the first Next reads from the new file and nothing
  // of an earlier one is returned.
  block_length_ = 0;
  position_ = 0;
  return file_.IsOpen();
}

bool MaxFilesIndexReader::Next(MaxFilesEntry& out) {
  // True once less than a whole entry is left. A full block serves 32 entries; a last block of 40
  // bytes serves two, and its remaining 8 bytes are dropped when the next read replaces them or
  // finds the end.
  if (position_ + kMaxFilesEntrySize > block_length_) {
    if (!file_.IsOpen()) return false;
    const std::int64_t got = file_.Read(block_, sizeof block_);
    if (got <= 0) return false;
    block_length_ = static_cast<std::size_t>(got);
    position_ = 0;
    // A block of the size read always holds whole entries except at the end.
    if (block_length_ < kMaxFilesEntrySize) return false;
  }
  const std::uint8_t* e = block_ + position_;
  position_ += kMaxFilesEntrySize;
  out.name = bytes::GetText(e, kMaxFilesNameSize);
  out.area = bytes::GetU16(e + kMaxFilesArea);
  out.entry = bytes::GetU16(e + kMaxFilesEntry);
  return true;
}

}  // namespace maximus
