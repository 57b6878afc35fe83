/*
 * Turns the fixed header and the string heap of the configuration file into a MaxPrm. LoadMaxPrm
 * reads and checks the header first, because only a recognised header can be asked where the heap
 * begins, then hands both parts to DecodeMaxPrm. That copies numbers from fixed positions and
 * resolves string words through a table. The path helpers work on a decoded MaxPrm and open
 * nothing.
 */
#include "common/maximus/max_prm.h"

#include <utility>

#include "common/maximus/record_io.h"
#include "platform/bytes/byte_field.h"
#include "platform/fs/dos_fs.h"

namespace maximus {

namespace {

// Pairs the header position of a 16-bit heap offset with the member that receives the string, so
// one loop in DecodeMaxPrm fills them all.
struct HeapStringField {
  std::size_t offset;
  std::string MaxPrm::*field;
};

// Which header word names which heap string.
constexpr HeapStringField kHeapStringFields[] = {
    {prm::kSysopName, &MaxPrm::sysop_name},
    {prm::kSystemName, &MaxPrm::system_name},
    {prm::kSystemPath, &MaxPrm::system_path},
    {prm::kNodelistPath, &MaxPrm::nodelist_path},
    {prm::kIpcPath, &MaxPrm::ipc_path},
    {prm::kUserFile, &MaxPrm::user_file},
    {prm::kAccessBase, &MaxPrm::access_base},
    {prm::kEchoTossLog, &MaxPrm::echotoss_log},
    {prm::kMessageAreaBase, &MaxPrm::message_area_base},
    {prm::kFileAreaBase, &MaxPrm::file_area_base},
};

}  // namespace

FidoAddress DecodeFidoAddress(const std::uint8_t* p) {
  return {bytes::GetU16(p), bytes::GetU16(p + 2), bytes::GetU16(p + 4), bytes::GetU16(p + 6)};
}

bool IsSupportedPrmHeader(const std::uint8_t* header) {
  return bytes::GetU8(header + prm::kSignature) == kPrmSignature &&
         bytes::GetU8(header + prm::kVersion) == kPrmVersion;
}

void DecodeMaxPrm(const std::uint8_t* header, std::vector<std::uint8_t> heap, MaxPrm& out) {
  // Clears what an earlier load left, so `header` must not point into out.header.
  out = MaxPrm{};
  out.task_number = bytes::GetU8(header + prm::kTaskNumber);
  out.com_handle = bytes::GetS16(header + prm::kComHandle);
  out.locked_rate = bytes::GetU16(header + prm::kLockedRate);
  out.nodelist_version = bytes::GetU8(header + prm::kNodelistVersion);
  out.ratio_threshold_kb = bytes::GetU16(header + prm::kRatioThresholdKb);
  for (std::size_t i = 0; i < kPrmAddressCount; ++i) {
    // Addresses lie back to back: the last, i = 14, starts at 137 + 14 * 8 = 249 and ends with
    // byte 256.
    out.addresses[i] = DecodeFidoAddress(header + prm::kAddresses + i * prm::kAddressSize);
  }
  out.flags = bytes::GetU16(header + prm::kFlags);
  for (const HeapStringField& f : kHeapStringFields) {
    out.*f.field = HeapString(heap, bytes::GetU16(header + f.offset));
  }
  out.header.assign(header, header + kPrmHeaderSize);
  // Moved last, because the loop above still reads its strings from the heap.
  out.heap = std::move(heap);
}

PrmStatus LoadMaxPrm(std::string_view dos_path, MaxPrm& out) {
  dosfs::File file = dosfs::File::Open(dos_path, dosfs::kRead);
  if (!file.IsOpen()) return PrmStatus::kOpenFailed;
  std::uint8_t header[kPrmHeaderSize];
  if (!ReadExact(file, header, sizeof header)) return PrmStatus::kShortHeader;
  if (!IsSupportedPrmHeader(header)) return PrmStatus::kWrongVersion;
  const std::int64_t size = file.Size();
  const std::int64_t heap_offset = bytes::GetU16(header + prm::kHeapOffset);
  // Keeps the subtraction below from going negative. With 1000 bytes and offset 829 the heap is
  // 171 bytes long; an offset equal to the size passes and gives an empty heap, so the strings
  // decode as empty.
  if (size < 0 || heap_offset > size) return PrmStatus::kBadHeapOffset;
  std::vector<std::uint8_t> heap;
  if (!ReadHeapAt(file, heap_offset, static_cast<std::size_t>(size - heap_offset), heap)) {
    return PrmStatus::kReadFailed;
  }
  DecodeMaxPrm(header, std::move(heap), out);
  return PrmStatus::kOk;
}

std::string MaxUserFilePath(const MaxPrm& prm) {
  std::string path = prm.user_file;
  if (path.find('.') == std::string::npos) path += ".BBS";
  return path;
}

std::vector<PrmNamedPath> DoorPathsOf(const MaxPrm& prm) {
  return {
      {"System directory", prm.system_path, true},
      {"User file", MaxUserFilePath(prm)},
      {"Message area data", prm.message_area_base + ".DAT"},
      {"Message area index", prm.message_area_base + ".IDX"},
      {"Privilege classes", prm.access_base + ".DAT"},
  };
}

}  // namespace maximus
