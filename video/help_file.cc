// Reading topics from the help file, bounded by the file's size.
#include "video/help_file.h"

#include <cstdio>
#include <new>

#include "platform/bytes/byte_field.h"

namespace video {
namespace {

// Reads exactly size bytes at offset; false past the end or on an error.
bool ReadAt(dosfs::File& file, std::int64_t file_size, std::int64_t offset, void* buffer, std::size_t size) {
  // Subtracting keeps the test free of overflow, and the earlier tests ensure that the difference
  // is not negative. In a file of 100 bytes, 4 bytes at offset 96 pass, while at 97 only 3 remain
  // and the read is refused.
  if (offset < 0 || offset > file_size || static_cast<std::int64_t>(size) > file_size - offset) return false;
  if (file.Seek(offset, SEEK_SET) != offset) return false;
  return file.Read(buffer, size) == static_cast<std::int64_t>(size);
}

}  // namespace

std::string HelpStatusMessage(HelpStatus status, const std::string& file_name) {
  switch (status) {
    case HelpStatus::kOk: return "";
    case HelpStatus::kNoHelp: return "Help for this item is not available.";
    case HelpStatus::kCannotOpen: return "Could not open help file: " + file_name;
    case HelpStatus::kCorrupted: return "Help file appears to be corrupted.";
    case HelpStatus::kWrongVersion: return "Help file version does not match required version.";
    case HelpStatus::kNoMemory: return "Not enough memory to process help.";
  }
  return "";
}

// The order of the tests decides the status: a topic above the highest number gives kCorrupted
// even when the version differs too. Each failure leaves *text untouched, since the body is moved
// there only at the end.
HelpStatus ReadHelpTopic(dosfs::File& file, std::int16_t topic, std::uint16_t version, std::string* text) {
  std::int64_t size = file.Size();
  std::uint8_t header[kHelpHeaderSize];
  if (size < 0 || !ReadAt(file, size, 0, header, sizeof header)) return HelpStatus::kCorrupted;
  if (bytes::GetU32(header + kHelpMagicOffset) != kHelpMagic) return HelpStatus::kCorrupted;
  std::int16_t highest = bytes::GetS16(header + kHelpHighestOffset);
  if (topic < 0 || topic > highest) return HelpStatus::kCorrupted;
  if (bytes::GetU16(header + kHelpVersionOffset) != version) return HelpStatus::kWrongVersion;

  std::uint8_t entry[4];
  // Each table entry is a 4-byte offset, so topic 3 has its entry at 88 + 12 = 100.
  if (!ReadAt(file, size, static_cast<std::int64_t>(kHelpTableOffset) + 4 * static_cast<std::int64_t>(topic), entry,
              sizeof entry)) {
    return HelpStatus::kCorrupted;
  }
  std::int32_t offset = bytes::GetS32(entry);
  // A negative offset marks a topic number without a record. Like a zero length below, it is
  // reported as missing help, not as damage.
  if (offset < 0) return HelpStatus::kNoHelp;
  std::uint8_t topic_header[kHelpTopicHeaderSize];
  if (!ReadAt(file, size, offset, topic_header, sizeof topic_header)) return HelpStatus::kCorrupted;
  if (bytes::GetU32(topic_header) != kHelpMagic) return HelpStatus::kCorrupted;
  std::uint16_t length = bytes::GetU16(topic_header + 4);
  if (length == 0) return HelpStatus::kNoHelp;
  std::string body;
  try {
    body.resize(length);
  } catch (const std::bad_alloc&) {
    return HelpStatus::kNoMemory;
  }
  // The offset is widened before the 6 is added, because a value near the 32-bit limit would
  // overflow before ReadAt could refuse it.
  if (!ReadAt(file, size, static_cast<std::int64_t>(offset) + kHelpTopicHeaderSize, body.data(), length)) {
    return HelpStatus::kCorrupted;
  }
  while (body.size() >= 2 && body[body.size() - 1] == '\n' && body[body.size() - 2] == '\n') body.pop_back();
  *text = std::move(body);
  return HelpStatus::kOk;
}

}  // namespace video
