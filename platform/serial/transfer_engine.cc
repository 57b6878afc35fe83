/*
 * Holds the options, callbacks and interruption checks of one transfer, with helpers for file
 * offers, name lists and file CRCs. The record it works on belongs to the port and outlives the
 * engine, so the constructor sets it up and the destructor closes its file and removes the
 * functions placed in it. For each file a protocol engine resets the record with StartFile, keeps
 * the file opened by the hook in it, reports through Status, and ends with EndFile. StartFile
 * closes the file held in the record, so it must run before a newly opened one is moved there.
 */
#include "platform/serial/transfer_engine.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "platform/serial/line_crc.h"

namespace serial {

long SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

TransferEngine::TransferEngine(GreenleafPort& p, MessageCallback message, StatusCallback status,
                               EndOfFileCallback end_of_file, TransferOptions options,
                               TransferProtocol protocol, bool sending)
    : port(p),
      st(p.transfer),
      timing(p.timing),
      message_(std::move(message)),
      status_(std::move(status)),
      end_of_file_(std::move(end_of_file)) {
  // Nothing after kOptionEnd is read: the iterator jumps to the last element and the loop's own
  // ++it then ends the loop.
  for (auto it = options.begin(); it != options.end(); ++it) {
    switch (*it) {
      case kOptionEnd: it = options.end() - 1; break;
      case kOption1kBlocks: one_k = true; break;
      case kOptionCarrierAbort: carrier_abort = true; break;
      case kOptionChecksum: checksum = true; break;
      case kOptionStreaming: streaming = true; break;
      case kOptionResume: resume = true; break;
      case kOptionAbortKey:
        // The key is consumed here so that it is not taken for an option; a tag at the very end of
        // the list leaves -1, no abort key.
        if (it + 1 != options.end()) abort_key = *++it;
        break;
      default: break;
    }
  }
  st.protocol = protocol;
  st.sending = sending;
  st.status_code = 0;
  st.file_name = "<none>";
  // Captures `this`, so it must not stay in the port's record once the engine is gone.
  st.message = [this](const std::string& text) { Message(text); };
}

TransferEngine::~TransferEngine() {
  st.file.Close();
  st.peer_file_crc = nullptr;
  st.message = nullptr;
  port.Flush();
}

int TransferEngine::Interrupted(bool now) {
  long t = SteadyMs();
  if (!now && t < next_poll_ms_) return 0;
  next_poll_ms_ = t + timing.poll_ms;
  if (abort_key >= 0 && port.keyboard) {
    // Reads waiting keys until the abort key turns up and drops the others; only the low byte of a
    // key is compared.
    for (int key = port.keyboard(); key >= 0; key = port.keyboard())
      if ((key & 0xFF) == abort_key) {
        Message("Aborted from the keyboard");
        SendCancel();
        return kTransferAborted;
      }
  }
  // Bytes that arrived before the carrier dropped can still be read; the line counts as lost once
  // the input is empty.
  if (port.InputSize() == 0 && !port.Carrier()) {
    Message("Carrier lost");
    return kTransferLostCarrier;
  }
  return 0;
}

int TransferEngine::LineFailure(int line_result) {
  if (line_result == kLineLost) {
    Message("Carrier lost");
    return kTransferLostCarrier;
  }
  return kTransferTimeout;
}

void TransferEngine::Message(const std::string& text) {
  if (message_) message_(text);
}

void TransferEngine::Status() {
  if (status_) status_(st);
}

void TransferEngine::EndOfFile() {
  if (end_of_file_) end_of_file_(st);
}

void TransferEngine::StartFile(const std::string& name, std::int64_t size) {
  st.file.Close();
  st.file_name = name;
  st.file_size = size;
  st.bytes_done = 0;
  st.block_number = 0;
  st.status_code = 0;
  st.new_file = true;
}

void TransferEngine::EndFile() {
  st.file.Close();
  st.file_name = "<none>";
}

dosfs::File TransferEngine::OpenFile(std::string& name, std::string_view mode) {
  if (!port.open_hook) {
    Message("No file-open hook installed");
    return {};
  }
  return port.open_hook(st, name, mode);
}

void TransferEngine::NoteWritten() { st.written_this_run.insert(dosfs::ResolveDosPath(st.file_name)); }

void TransferEngine::SendCancel() {
  static const std::uint8_t kCancel[] = {0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18,
                                         0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08};
  // Purged first, so that the cancel does not queue behind the rest of a block.
  port.PurgeOutput();
  port.Write(kCancel, sizeof kCancel);
  port.Flush();
}

// "A.TXT", a NUL and "1100 0 0" give the name A.TXT and size 1100. The size stays -1 when the name
// fills the whole block or the number is missing, negative or out of range.
OfferedFile ParseFileOffer(const std::uint8_t* data, std::size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  OfferedFile offer;
  offer.name.assign(text, strnlen(text, size));
  if (offer.name.size() + 1 < size) {
    // Copied, so that a field without its NUL cannot run past the block.
    std::string rest(text + offer.name.size() + 1, size - offer.name.size() - 1);
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(rest.c_str(), &end, 10);
    if (end != rest.c_str() && v >= 0 && errno != ERANGE) offer.size = v;
  }
  return offer;
}

std::vector<std::string> SplitFileList(const std::string& list) {
  std::vector<std::string> names;
  // Runs of blanks and blanks at either end give no empty names; a name cannot itself contain a
  // blank.
  std::size_t i = 0;
  while (i < list.size()) {
    while (i < list.size() && list[i] == ' ') ++i;
    std::size_t end = list.find(' ', i);
    if (end == std::string::npos) end = list.size();
    if (end > i) names.push_back(list.substr(i, end - i));
    i = end;
  }
  return names;
}

std::string BaseName(const std::string& name) {
  // "C:\DL\A.ZIP" gives "A.ZIP"; a name that ends in a separator gives an empty string.
  std::size_t cut = name.find_last_of("\\/:");
  return cut == std::string::npos ? name : name.substr(cut + 1);
}

// Reads from the start in pieces of up to 256 KiB. A file shorter than `length` gives the CRC of
// what it has; a read error gives nothing, but the position is still put back.
std::optional<std::uint32_t> FileCrc32(dosfs::File& file, std::int64_t length) {
  std::int64_t keep = file.Tell();
  if (keep < 0 || file.Seek(0, SEEK_SET) != 0) return std::nullopt;
  std::vector<std::uint8_t> buffer(256 * 1024);
  std::uint32_t crc = 0xFFFFFFFFu;
  std::int64_t left = length > 0 ? length : INT64_MAX;
  bool ok = true;
  while (left > 0) {
    std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(left, buffer.size()));
    std::int64_t n = file.Read(buffer.data(), want);
    if (n < 0) ok = false;
    if (n <= 0) break;
    crc = UpdateCrc32(crc, buffer.data(), static_cast<std::size_t>(n));
    left -= n;
  }
  // A file that cannot be put back where it was would be sent from the wrong
  // place.
  if (file.Seek(keep, SEEK_SET) != keep) ok = false;
  if (!ok) return std::nullopt;
  return ~crc;
}

}  // namespace serial
