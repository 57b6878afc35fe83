/*
 * Builds the records of a reply packet as fixed-layout byte images, writes them with the message
 * texts into a directory and zips the result. The builders start from NUL-filled strings and set
 * fields at fixed offsets, numbers low byte first, so gaps stay NUL. WriteFiles chooses the record
 * format by old_format and returns the names it wrote. Pack hands exactly those names to zip, so a
 * file missing from that list would not reach the archive.
 */
#include "tests/support/reply/reply_packet.h"

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace qvtest {

namespace {

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Single quotes keep the shell from splitting or expanding a path that holds spaces or a dollar
// sign.
std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// From, to and subject lead every record format alike.
std::string RecordWithNames(std::size_t size, const ReplyFields& r) {
  // The three fields end at byte 144, so `size` must be at least that: PutField writes by index
  // and does not grow the image.
  std::string image(size, '\0');
  PutField(image, 0, 36, r.from);
  PutField(image, 36, 36, r.to);
  PutField(image, 72, 72, r.subject);
  return image;
}

}  // namespace

// A text of `size` bytes or more fills the field and leaves no terminating NUL. The image must
// already reach offset + size.
void PutField(std::string& image, std::size_t offset, std::size_t size, const std::string& text) {
  for (std::size_t i = 0; i < size; ++i) image[offset + i] = i < text.size() ? text[i] : '\0';
}

void PutWord(std::string& image, std::size_t offset, std::uint16_t value) {
  image[offset] = static_cast<char>(value & 0xFF);
  image[offset + 1] = static_cast<char>(value >> 8);
}

// The low word goes first, and each word low byte first: 0x11223344 is stored as 44 33 22 11.
void PutLong(std::string& image, std::size_t offset, std::uint32_t value) {
  PutWord(image, offset, static_cast<std::uint16_t>(value & 0xFFFF));
  PutWord(image, offset + 2, static_cast<std::uint16_t>(value >> 16));
}

std::string ShiftedVersion(const std::string& version) {
  std::string out;
  // With a shift of 10, "1.02" (49, 46, 48, 50) is stored as the bytes 39, 36, 38, 40.
  for (const char c : version) out += static_cast<char>(static_cast<unsigned char>(c) - kReplyVersionShift);
  return out;
}

std::string BuildUplHeader(const UplHeaderFields& h) {
  std::string image(256, '\0');
  PutField(image, 10, 20, ShiftedVersion(h.version));
  PutField(image, 32, 80, h.reader_name);
  // The length is stored as given. A value below 256 changes this word alone, because the image is
  // extended for longer headers but not cut for shorter ones.
  PutWord(image, 112, h.header_length);
  PutWord(image, 114, h.record_length);
  PutField(image, 204, 52, h.tear_name);
  // A header longer than 256 bytes has reader data of its own after it.
  if (h.header_length > image.size()) image.resize(h.header_length, '\x5A');
  return image;
}

std::string BuildUplRecord(const ReplyFields& r, std::size_t record_length) {
  std::string image = RecordWithNames(320, r);
  PutWord(image, 144, r.destination.zone);
  PutWord(image, 146, r.destination.net);
  PutWord(image, 148, r.destination.node);
  PutWord(image, 150, r.destination.point);
  PutWord(image, 152, r.message_attributes);
  PutWord(image, 154, r.netmail_attributes);
  PutLong(image, 156, r.written);
  PutField(image, 164, 13, r.text_file);
  PutField(image, 177, 21, r.area_tag);
  image[219] = static_cast<char>(r.network_type);
  PutField(image, 220, 100, r.internet_address);
  // A shorter length cuts fields off the end: at 220 bytes the internet address is gone while the
  // network type at 219 remains.
  image.resize(record_length, '\x77');  // a longer record's own bytes
  return image;
}

std::string BuildUpiHeader(const std::string& version) {
  std::string image(55, '\0');
  PutField(image, 9, 46, ShiftedVersion(version));
  return image;
}

std::string BuildUpiRecord(const ReplyFields& r) {
  std::string image = RecordWithNames(184, r);
  PutLong(image, 144, r.written);
  PutField(image, 148, 13, r.text_file);
  PutField(image, 161, 21, r.area_tag);
  // This format has a flag word of its own: private, 0x0002 in message_attributes, becomes 0x40,
  // and the other attributes are dropped. So 0x0012 is stored as 0x40.
  PutWord(image, 182, (r.message_attributes & 0x0002) ? 0x40 : 0);
  return image;
}

std::string BuildNetRecord(const ReplyFields& r) {
  std::string image = RecordWithNames(232, r);
  PutWord(image, 166, r.destination.node);
  PutWord(image, 174, r.destination.net);
  // message_attributes has no place in this record, so a private netmail needs its flag set in
  // netmail_attributes.
  PutWord(image, 186, r.netmail_attributes);
  PutField(image, 190, 13, r.text_file);
  PutField(image, 203, 21, r.area_tag);
  PutWord(image, 224, r.destination.zone);
  PutWord(image, 226, r.destination.point);
  PutLong(image, 228, r.written);
  return image;
}

std::vector<std::string> ReplyPacket::WriteFiles(const std::string& directory) const {
  std::filesystem::create_directories(directory);
  std::vector<std::string> names;
  const auto write = [&](const std::string& name, const std::string& bytes) {
    WriteBytes(directory + "/" + name, bytes);
    names.push_back(name);
  };
  const auto write_texts = [&](const std::vector<ReplyFields>& replies) {
    for (const ReplyFields& r : replies) {
      if (r.write_text) write(r.text_file, r.text);
    }
  };
  if (old_format) {
    std::string upi = BuildUpiHeader(header.version);
    for (const ReplyFields& r : replies) upi += BuildUpiRecord(r);
    write(packet_id + ".UPI", upi);
    if (!net_replies.empty()) {
      std::string net;
      for (const ReplyFields& r : net_replies) net += BuildNetRecord(r);
      write(packet_id + ".NET", net);
    }
    // Only the old format writes net_replies; in the new one their records and texts are both left
    // out.
    write_texts(net_replies);
  } else {
    std::string upl = BuildUplHeader(header);
    for (const ReplyFields& r : replies) upl += BuildUplRecord(r, header.record_length);
    write(packet_id + ".UPL", upl);
  }
  write_texts(replies);
  // Extra files come after the generated ones, so one with the same name replaces it: WriteBytes
  // truncates what is there.
  for (const auto& [name, bytes] : extra_files) write(name, bytes);
  for (const auto& [name, size] : zero_files) {
    WriteBytes(directory + "/" + name, "");
    std::filesystem::resize_file(directory + "/" + name, size);  // sparse: no disk used
    names.push_back(name);
  }
  return names;
}

bool ReplyPacket::Pack(const std::string& archive) const {
  const std::filesystem::path target(archive);
  std::filesystem::create_directories(target.parent_path());
  const std::string scratch = target.parent_path() / ("pack-" + target.filename().string());
  // Clears leftovers of an interrupted run, which could otherwise mix with the new files.
  std::filesystem::remove_all(scratch);
  const std::vector<std::string> names = WriteFiles(scratch);
  // zip adds to an archive that already exists, so an old target would keep its former entries.
  std::filesystem::remove(target);
  // The cd lets the bare names resolve inside the scratch directory. It applies to the archive
  // path too, so `archive` has to be absolute.
  std::string command = "cd " + Quoted(scratch) + " && zip -j -q -X " + Quoted(target.string());
  for (const std::string& name : names) command += " " + Quoted(name);
  const int status = std::system(command.c_str());
  std::filesystem::remove_all(scratch);
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace qvtest
